#pragma once

#include "data/CardFile.h"
#include "data/Collation.h"
#include "data/DataFile.h"
#include "data/PhoneFile.h"
#include "data/sqlite/SqliteConnection.h"
#include "data/sqlite/SqliteSchema.h"

#include <QFile>

#include <QString>

namespace norva::test {

// Another program's SQL on the data file, beside the file-access layer: for tests that alter
// or damage a file by hand.
class RawSql {
public:
    explicit RawSql(const QString &path = DataFile::path()) : m_connection(path)
    {
        m_connection.acquire(OpenMode::ReadWrite);
    }
    bool exec(const QString &sql) { return m_connection.exec(sql).ok(); }
    // The first column of the first row, empty when there is none.
    QString value(const QString &sql)
    {
        SqliteStatement *statement = m_connection.prepare(sql);
        const QString answer =
            statement && statement->next() == Statement::Step::Row ? statement->value(0).toString() : QString();
        if (statement)
            statement->reset();
        return answer;
    }
    SqliteConnection &connection() { return m_connection; }

private:
    SqliteConnection m_connection;
};

// A data file as a program of the first sort rule wrote it, before sort keys: its tables (with
// or without the phones' link to their card) and these cards, numbered from 1.
inline bool writeFirstRuleFile(const QStringList &names, bool withLinks = true)
{
    QFile::remove(DataFile::path());
    QFile file(DataFile::path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    RawSql sql;
    bool ok = sql.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    for (const TableDef *table : DataFile::tables()) {
        const TableDef first = table->firstRuleLayout();
        ok = ok && sql.exec(SqliteSchema::createTable(first, withLinks));
        for (const QString &index : SqliteSchema::createIndexes(first))
            ok = ok && sql.exec(index);
    }
    for (int i = 0; i < names.size(); ++i)
        ok = ok
            && sql.exec(
                QStringLiteral("INSERT INTO Name (CARDID, NAME) VALUES (%1, '%2')").arg(i + 1).arg(names.at(i)));
    return ok && sql.exec(QStringLiteral("PRAGMA user_version = %1").arg(NoCaseCollationVersion));
}

} // namespace norva::test
