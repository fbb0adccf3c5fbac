#pragma once

#include "data/Connection.h"

#include <QByteArray>
#include <QStringEncoder>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace norva {

// A prepared SQLite statement; finalized with its owner.
class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void reset() override;
    void bind(int index, const QVariant &value) override;
    Step next() override;
    QVariant value(int column) const override;
    QVariantList row() const override;
    DriverError error() const override { return m_error; }
    DriverError execute(int unchanged = DriverCode::None) override;
    bool isReadOnly() const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    DriverError m_error;
    // The UTF-8 of the texts bound, by parameter: SQLite reads them where they lie rather than
    // copying each.
    std::vector<QByteArray> m_texts;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace norva
