// What both floors of the start share: the browse's first page read as the program reads it,
// and the end after its first paint. Each floor includes it once.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QStandardItemModel>
#include <QTimer>

#include <sqlite3.h>

namespace bare {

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

inline QString text(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The page the browse shows first, as the program reads it.
inline void readFirstPage(QStandardItemModel &model, int rows)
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

} // namespace bare
