/*
 * Puts off a list's re-read until no modal window is open and busy() is false, trying again on a
 * single-shot timer.
 */
#include "QuietRefresh.h"

#include "data/Connection.h"

#include <QApplication>

namespace norva {

QuietRefresh::QuietRefresh(QObject *parent, std::function<bool()> busy, std::function<void()> refresh)
    : QObject(parent), m_busy(std::move(busy)), m_refresh(std::move(refresh))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &QuietRefresh::tryNow);
}

void QuietRefresh::notice()
{
    m_pending = true;
    tryNow();
}

void QuietRefresh::tryNow()
{
    if (!m_pending)
        return;
    if (QApplication::activeModalWidget() || (m_busy && m_busy())) {
        m_retry.start(stationWaits().changeCheckMs);
        return;
    }
    // Cleared before refresh runs, so a notice that comes during it is kept.
    m_pending = false;
    m_retry.stop();
    m_refresh();
}

} // namespace norva
