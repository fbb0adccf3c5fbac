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

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTimer>

#include <sqlite3.h>

namespace {

// Ends the program after the first paint of the table's rows.
class EndAfterPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_ended) {
            m_ended = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_ended = false;
};

QString text(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The page the browse shows first, as bare_start reads it.
void readFirstPage(QStandardItemModel &model, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2("NorvaPBK.db", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return;
    sqlite3_exec(db,
                 "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                 "PRAGMA cache_size=-16384; PRAGMA mmap_size=268435456",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *cards = nullptr, *phone = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT CARDID, NAME, CONTACT FROM Name WHERE rtrim(NAME) <> '' "
                       "ORDER BY NAME_KEY, NAME, CARDID LIMIT ?1",
                       -1, &cards, nullptr);
    sqlite3_prepare_v2(
        db,
        "SELECT PHONE, PHONETYPE, CARDID FROM Phone WHERE (CARDID, PRIORITY_KEY, PHONEID) >= (?1, '', -1) "
        "ORDER BY CARDID, PRIORITY_KEY, PHONEID LIMIT 1",
        -1, &phone, nullptr);
    if (cards && phone) {
        sqlite3_bind_int(cards, 1, rows);
        while (sqlite3_step(cards) == SQLITE_ROW) {
            const sqlite3_int64 id = sqlite3_column_int64(cards, 0);
            QList<QStandardItem *> row{new QStandardItem(text(cards, 1)), new QStandardItem(text(cards, 2))};
            sqlite3_bind_int64(phone, 1, id);
            if (sqlite3_step(phone) == SQLITE_ROW && sqlite3_column_int64(phone, 2) == id)
                row << new QStandardItem(text(phone, 0)) << new QStandardItem(text(phone, 1));
            sqlite3_reset(phone);
            model.appendRow(row);
        }
    }
    sqlite3_finalize(cards);
    sqlite3_finalize(phone);
    sqlite3_close(db);
}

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
    readFirstPage(model, 40);                                             // more than the list shows
    table->setModel(&model);
    const int widths[] = {130, 110, 90, 40};
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, widths[column] * unit / 4);
    QMdiSubWindow *child = frameUi.DOCUMENTS->addSubWindow(browse);
    child->resize(410 * unit / 4, 220 * metrics.height() / 8);

    EndAfterPaint end;
    if (qEnvironmentVariableIsSet("NORVAPBK_EXIT_AFTER_FIRST_PAINT"))
        table->viewport()->installEventFilter(&end);
    frame.show();
    child->show();
    return app.exec();
}
