#pragma once

#include "data/DataFile.h"
#include "data/sqlite/SqliteConnection.h"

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
        const QString answer = statement && statement->next() == Statement::Step::Row ? statement->value(0).toString() : QString();
        if (statement)
            statement->reset();
        return answer;
    }
    SqliteConnection &connection() { return m_connection; }

private:
    SqliteConnection m_connection;
};

} // namespace norva::test
