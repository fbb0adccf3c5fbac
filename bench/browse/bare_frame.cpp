// The start's second floor: the window the program shows at its start, built by plain Qt from the
// same forms and fonts with none of the program's own work: the frame with its menus and its
// status bar of four panes (the date and the time in two), the document area, and in it the
// browse, its tabs, table and buttons over the same first page, with the program's icon. It
// ends once the table has painted that page when NORVAPBK_EXIT_AFTER_FIRST_PAINT is set (as
// time_start.sh sets it), and stays otherwise, to be looked at. What the program costs above this floor is its
// own (files, window definitions, procedures); what this floor costs above bare_start is Qt's
// for what the window shows. Run by time_start.sh: build-dir/bench/browse/bare_frame

#include "ui_BrowsePhonebook.h"
#include "ui_Main.h"
#include "bare_page.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMdiSubWindow>

namespace {

// The program's window font: Liberation Sans at 8 points.
QFont windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    return font;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(NORVA_ICON_FILE)));

    QMainWindow frame;
    Ui::MainFrame frameUi;
    frameUi.setupUi(&frame);
    frame.menuBar()->setFont(QApplication::font("QMenuBar"));
    frameUi.STATUSBAR->setFont(QApplication::font("QStatusBar"));
    frame.setFont(windowFont());
    const QFontMetrics metrics(windowFont());
    const int unit = qMax(1, metrics.averageCharWidth()); // four dialog units across, near enough
    frameUi.STATUSBAR->setSizeGripEnabled(true);
    frameUi.ZONE1->setText(QStringLiteral("Browsing Records"));
    frameUi.ZONE3->setText(QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MM/dd/yyyy")));
    frameUi.ZONE4->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    frameUi.ZONE2->setFixedWidth(80 * unit / 4);
    frameUi.ZONE3->setFixedWidth(120 * unit / 4);
    frameUi.ZONE4->setFixedWidth(45 * unit / 4);
    frameUi.STATUSBAR->addWidget(frameUi.ZONE1, 1);
    frameUi.STATUSBAR->addPermanentWidget(frameUi.ZONE2);
    frameUi.STATUSBAR->addPermanentWidget(frameUi.ZONE3);
    frameUi.STATUSBAR->addPermanentWidget(frameUi.ZONE4);
    // The document area at its designed size, with the menu bar and the status bar around it.
    frame.resize(420 * unit / 4,
                 244 * metrics.height() / 8 + frame.menuBar()->sizeHint().height()
                     + frameUi.STATUSBAR->sizeHint().height());

    auto *browse = new QWidget;
    Ui::BrowsePhonebook browseUi;
    browseUi.setupUi(browse);
    browse->setFont(windowFont());
    browseUi.SEARCH_RESULTS->hide();
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Contact"), QStringLiteral("Phone"), QStringLiteral("Type")});
    QTableView *table = browseUi.BROWSE_1;
    table->verticalHeader()->setDefaultSectionSize(metrics.height() + 4); // as the window definition has it
    bare::readFirstPage(model, 40);                                       // more than the list shows
    table->setModel(&model);
    const int widths[] = {130, 110, 90, 40};
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, widths[column] * unit / 4);
    QMdiSubWindow *child = frameUi.DOCUMENTS->addSubWindow(browse);
    child->resize(410 * unit / 4, 220 * metrics.height() / 8);

    bare::EndAfterPaint end;
    if (qEnvironmentVariableIsSet("NORVAPBK_EXIT_AFTER_FIRST_PAINT"))
        table->viewport()->installEventFilter(&end);
    frame.show();
    child->show();
    return app.exec();
}
