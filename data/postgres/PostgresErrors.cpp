/*
 * Turns a failed libpq command into a DriverError. A broken or absent connection is reported
 * first, as one the next operation makes again. Otherwise the result's SQLSTATE picks a driver
 * code, and a code with no match carries the server's first message line as its text.
 */
#include "PostgresErrors.h"

#include <QString>
#include <cerrno>
#include <libpq-fe.h>

namespace norva {

namespace {

QString firstLine(const char *text)
{
    // Only the first line is kept, trimmed, so a message of several lines fits a one-line report.
    return QString::fromUtf8(text).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

bool connectionLost(pg_conn *connection)
{
    // A null connection counts as lost, so a caller that never connected takes the same reconnect
    // path.
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}

DriverError postgresError(pg_conn *connection, const pg_result *result)
{
    if (connectionLost(connection)) {
        // With no connection at all, the server's name in the message is left empty.
        const QString server = connection ? QString::fromUtf8(PQhost(connection)) : QString();
        return DriverError::system(QStringLiteral("the connection to the server %1 was lost; the next operation "
                                                  "connects again")
                                       .arg(server),
                                   0);
    }
    // With no result there is no SQLSTATE, so every code test below fails and the connection's own
    // error message becomes the text.
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    const QString said =
        firstLine(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : PQerrorMessage(connection));
    if (code == "23505")
        return DriverError::of(DriverCode::CreatesDuplicateKey);
    if (code == "23503")
        return DriverError::of(DriverCode::RecordChangedByAnotherStation); // its card is gone
    if (code == "55P03" || code == "40001" || code == "40P01")
        return DriverError::of(DriverCode::RecordIsAlreadyHeld);
    if (code == "42501" || code == "25006")
        return DriverError::of(DriverCode::AccessDenied);
    if (code == "42P01")
        return DriverError::of(DriverCode::FileNotFound);
    if (code == "53100")
        return DriverError::system(QStringLiteral("The disk is full"), ENOSPC);
    if (code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03")
        return DriverError::system(QStringLiteral("the server broke the connection: %1").arg(said), 0);
    return DriverError::system(said.isEmpty() ? QStringLiteral("the server refused the command") : said, 0);
}

} // namespace norva
