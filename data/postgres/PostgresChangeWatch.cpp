#include "PostgresChangeWatch.h"

#include <QTimer>
#include <libpq-fe.h>

namespace norva {

PostgresChangeWatch::PostgresChangeWatch(std::function<pg_conn *()> connection, std::function<bool()> inside)
    : m_connection(std::move(connection)), m_inside(std::move(inside))
{
}

void PostgresChangeWatch::startLooking()
{
    attach();
}

void PostgresChangeWatch::stopLooking()
{
    m_notifier.reset();
}

void PostgresChangeWatch::attach()
{
    m_notifier.reset();
    pg_conn *db = m_connection();
    if (!isWatching() || !db || PQstatus(db) != CONNECTION_OK || PQsocket(db) < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(db), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PostgresChangeWatch::readSocket);
}

void PostgresChangeWatch::detach()
{
    m_notifier.reset();
}

void PostgresChangeWatch::collect()
{
    pg_conn *db = m_connection();
    if (!db)
        return;
    const int own = PQbackendPID(db);
    while (PGnotify *notice = PQnotifies(db)) {
        if (notice->be_pid != own)
            ++m_pending;
        PQfreemem(notice);
    }
    // Read during a command, the socket has nothing left to tell: pass them on from the event loop.
    if (m_pending > 0 && isWatching() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            readSocket();
        });
    }
}

void PostgresChangeWatch::checkNow()
{
    pg_conn *db = m_connection();
    if (!db || PQstatus(db) != CONNECTION_OK || m_inside())
        return; // looked at again after the transaction or the read scope
    // A round trip: the server sends every notice committed before it ahead of its answer.
    PQclear(PQexec(db, "SELECT 1"));
    readSocket();
}

void PostgresChangeWatch::readSocket()
{
    pg_conn *db = m_connection();
    if (!db || PQstatus(db) != CONNECTION_OK || m_inside())
        return;
    PQconsumeInput(db);
    const int own = PQbackendPID(db);
    while (PGnotify *notice = PQnotifies(db)) {
        if (notice->be_pid != own)
            ++m_pending;
        PQfreemem(notice);
    }
    if (m_pending == 0)
        return;
    m_pending = 0;
    emit changed();
}

} // namespace norva
