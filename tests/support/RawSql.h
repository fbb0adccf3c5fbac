#pragma once

#include "data/CardFile.h"
#include "data/Collation.h"
#include "data/DataFile.h"
#include "data/PhoneFile.h"
#include "data/sqlite/SqliteConnection.h"
#include "data/postgres/PostgresConnection.h"
#include "data/sqlite/SqliteSchema.h"

#include <QFile>

#include <QString>

namespace norva::test {

// Another program's SQL on the store, beside the file-access layer: for tests that alter or
// damage a file (or a server's database) by hand.
class RawSql {
public:
    explicit RawSql(const QString &path = DataFile::path())
    {
        if (DataFile::isServer(path)) {
            m_server = std::make_unique<PostgresConnection>(path);
            m_server->acquire(OpenMode::ReadWrite);
        } else {
            m_file = std::make_unique<SqliteConnection>(path);
            m_file->acquire(OpenMode::ReadWrite);
        }
    }
    bool exec(const QString &sql) { return m_server ? m_server->exec(sql).ok() : m_file->exec(sql).ok(); }
    // The first column of the first row, empty when there is none.
    QString value(const QString &sql)
    {
        if (m_server)
            return m_server->value(sql).toString();
        SqliteStatement *statement = m_file->prepare(sql);
        const QString answer =
            statement && statement->next() == Statement::Step::Row ? statement->value(0).toString() : QString();
        if (statement)
            statement->reset();
        return answer;
    }
    // The data file's own connection (tests of the file alone).
    SqliteConnection &connection() { return *m_file; }
    Connection &store() { return m_server ? static_cast<Connection &>(*m_server) : *m_file; }

private:
    std::unique_ptr<SqliteConnection> m_file;
    std::unique_ptr<PostgresConnection> m_server;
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
