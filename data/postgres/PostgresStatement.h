#pragma once

#include "data/Connection.h"

#include <QByteArray>
#include <QList>

struct pg_result;

namespace norva {

class PostgresConnection;

// A statement prepared on the server once per session (prepared again after a reconnection),
// run with its parameters as text. A statement's rows are few (a page, a count), so each run
// takes its whole result at once.
class PostgresStatement : public Statement {
public:
    PostgresStatement(PostgresConnection &connection, QByteArray name, QByteArray sql, bool writes);
    ~PostgresStatement() override;
    PostgresStatement(const PostgresStatement &) = delete;
    PostgresStatement &operator=(const PostgresStatement &) = delete;

    void reset() override;
    void bind(int index, const QVariant &value) override;
    Step next() override;
    QVariant value(int column) const override;
    QVariantList row() const override;
    DriverError error() const override { return m_error; }
    DriverError execute(int unchanged = DriverCode::None) override;
    bool writes() const { return m_writes; }
    // Its writes change cards or phones, which other stations hear of.
    void setAnnounced(bool announced) { m_announced = announced; }
    // The rows the last run changed.
    qint64 changed() const { return m_changed; }

private:
    DriverError run();

    PostgresConnection &m_connection;
    QByteArray m_name;
    QByteArray m_sql;
    int m_params = 0;
    bool m_writes = false;
    bool m_announced = false;
    int m_preparedIn = -1; // the session it was prepared in
    QList<QByteArray> m_values;
    QList<bool> m_null;
    pg_result *m_result = nullptr;
    int m_row = -1;
    bool m_ran = false;
    qint64 m_changed = 0;
    DriverError m_error;
};

} // namespace norva
