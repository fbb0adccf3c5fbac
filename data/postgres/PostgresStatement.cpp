/*
 * Runs one SQL statement on a PostgreSQL server through libpq. bind keeps each parameter as UTF-8
 * text or a null flag, and the first next() runs the statement, preparing it under its name if the
 * connection's session has changed since it was last prepared. The whole result is then held and
 * walked one row at a time, with value() turning integer and boolean columns into qint64.
 * execute() runs the statement, keeps the changed-row count and resets for the next binding.
 */
#include "PostgresStatement.h"
#include "PostgresConnection.h"
#include "PostgresErrors.h"

#include <QRegularExpression>
#include <libpq-fe.h>

namespace norva {

namespace {

constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid BoolOid = 16;

// The count is the highest $n in the text, not the number of matches: "a = $2 OR b = $1 OR c = $2"
// gives 2.
int parameterCount(const QByteArray &sql)
{
    static const QRegularExpression parameter(QStringLiteral("\\$(\\d+)"));
    int count = 0;
    for (const QRegularExpressionMatch &match : parameter.globalMatch(QString::fromUtf8(sql)))
        count = qMax(count, match.captured(1).toInt());
    return count;
}

} // namespace

// Every parameter starts out null, so one never bound is sent as SQL NULL.
PostgresStatement::PostgresStatement(PostgresConnection &connection, QByteArray name, QByteArray sql, bool writes)
    : m_connection(connection), m_name(std::move(name)), m_sql(std::move(sql)), m_params(parameterCount(m_sql)),
      m_writes(writes), m_values(m_params), m_null(m_params, true)
{
}

PostgresStatement::~PostgresStatement()
{
    PQclear(m_result);
}

// Only the result and the bound values are dropped; the server keeps the prepared statement and
// m_preparedIn, so the next run does not prepare it again.
void PostgresStatement::reset()
{
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_ran = false;
    m_error = {};
    for (int i = 0; i < m_params; ++i) {
        m_null[i] = true;
        m_values[i].clear();
    }
}

void PostgresStatement::bind(int index, const QVariant &value)
{
    // Parameters count from 1, as $1 does; an index outside 1..m_params is ignored.
    if (index < 1 || index > m_params)
        return;
    switch (value.typeId()) {
    case QMetaType::UnknownType: m_null[index - 1] = true; return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: m_values[index - 1] = QByteArray::number(value.toLongLong()); break;
    default: m_values[index - 1] = value.toString().toUtf8(); break;
    }
    m_null[index - 1] = false;
}

DriverError PostgresStatement::run()
{
    // Set before anything can fail, so a failed run is not tried again by later calls to next().
    m_ran = true;
    if (DriverError error = m_connection.ready())
        return error;
    pg_conn *db = m_connection.handle();
    // A new session means a reconnection, where the server has forgotten the statement.
    if (m_preparedIn != m_connection.session()) {
        PGresult *prepared = PQprepare(db, m_name.constData(), m_sql.constData(), m_params, nullptr);
        const bool ok = prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK;
        const DriverError error = ok ? DriverError{} : postgresError(db, prepared);
        PQclear(prepared);
        if (error)
            return error;
        m_preparedIn = m_connection.session();
    }
    QList<const char *> values(m_params);
    for (int i = 0; i < m_params; ++i)
        values[i] = m_null.at(i) ? nullptr : m_values.at(i).constData();
    // A failed write inside a transaction takes only itself back, as it would on the file, so
    // the caller may try another number or report and roll back as it chooses.
    const bool guarded = m_writes && m_connection.inTransaction();
    if (guarded) {
        if (DriverError error = m_connection.command("SAVEPOINT norva_write"))
            return error;
    }
    m_result = PQexecPrepared(db, m_name.constData(), m_params, values.constData(), nullptr, nullptr, 0);
    m_connection.changeWatchOf().collect();
    const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        // PQcmdTuples gives an empty string when the command reports no count, which parses as 0.
        m_changed = QByteArray(PQcmdTuples(m_result)).toLongLong();
        if (guarded) {
            if (DriverError error = m_connection.command("RELEASE SAVEPOINT norva_write"))
                return error;
        }
        if (m_announced && m_changed > 0)
            m_connection.wrote();
        return {};
    }
    const DriverError error = postgresError(db, m_result);
    PQclear(m_result);
    m_result = nullptr;
    // With the connection gone there is no server to take the rollback.
    if (guarded && !connectionLost(db))
        m_connection.command("ROLLBACK TO SAVEPOINT norva_write");
    return error;
}

Statement::Step PostgresStatement::next()
{
    // The statement runs on the first call only; later calls walk the rows already held.
    if (!m_ran) {
        if ((m_error = run()))
            return Step::Failed;
    }
    if (!m_result)
        return Step::End;
    if (m_row + 1 < PQntuples(m_result)) {
        ++m_row;
        return Step::Row;
    }
    return Step::End;
}

QVariant PostgresStatement::value(int column) const
{
    if (!m_result || m_row < 0 || column >= PQnfields(m_result) || PQgetisnull(m_result, m_row, column))
        return {};
    const char *text = PQgetvalue(m_result, m_row, column);
    // Integer types become qint64 and a boolean's "t" or "f" becomes 1 or 0; every other type
    // comes back as its text.
    switch (PQftype(m_result, column)) {
    case Int8Oid:
    case Int4Oid:
    case Int2Oid: return QVariant(qint64(std::strtoll(text, nullptr, 10)));
    case BoolOid: return QVariant(qint64(text[0] == 't' ? 1 : 0));
    default: return QVariant(QString::fromUtf8(text, PQgetlength(m_result, m_row, column)));
    }
}

QVariantList PostgresStatement::row() const
{
    QVariantList values;
    const int count = m_result ? PQnfields(m_result) : 0;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(value(i));
    return values;
}

DriverError PostgresStatement::execute(int unchanged)
{
    const Step step = next();
    if (step == Step::Failed)
        return m_error;
    // The count survives reset(), so changed() still answers after execute().
    const qint64 changedRows = m_changed;
    reset();
    m_changed = changedRows;
    // The caller names the error to report when no row changed, such as an update that found
    // nothing.
    if (unchanged != DriverCode::None && changedRows == 0)
        return DriverError::of(unchanged);
    return {};
}

} // namespace norva
