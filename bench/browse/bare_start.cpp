// The floor of the program's start: a bare QMainWindow with a QTableView over the browse's first
// page (the cards in name order, each with its first phone), read from NorvaPBK.db in the
// working folder with the program's settings; it ends once the table has painted that page.
// Run by time_start.sh: build-dir/bench/browse/bare_start

#include "bare_page.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableView>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto *view = new QTableView(&window);
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Contact"), QStringLiteral("Phone"), QStringLiteral("Type")});
    window.setCentralWidget(view);
    window.resize(800, 600);
    bare::readFirstPage(model, 600 / qMax(1, view->verticalHeader()->defaultSectionSize()));
    view->setModel(&model);
    bare::EndAfterPaint end;
    view->viewport()->installEventFilter(&end);
    window.show();
    return app.exec();
}
