/*
 * Polls data_version on a timer and emits changed() when the value differs from the last one read.
 */
#include "SqliteChangeWatch.h"

#include "data/Connection.h"

namespace norva {

SqliteChangeWatch::SqliteChangeWatch(std::function<std::optional<qint64>()> dataVersion)
    : m_dataVersion(std::move(dataVersion))
{
    connect(&m_timer, &QTimer::timeout, this, &SqliteChangeWatch::checkNow);
}

void SqliteChangeWatch::startLooking()
{
    m_known = m_dataVersion();
    m_timer.start(stationWaits().changeCheckMs);
}

void SqliteChangeWatch::stopLooking()
{
    m_timer.stop();
}

void SqliteChangeWatch::checkNow()
{
    const std::optional<qint64> version = m_dataVersion();
    if (!version)
        return; // asked again at the next look
    // With no known version, the first read only sets a baseline and emits nothing.
    const bool changedSince = m_known && *m_known != *version;
    m_known = version;
    if (changedSince)
        emit changed();
}

} // namespace norva
