/*
 * Eats mouse presses on a closed window's former area for one double-click interval: an
 * application-wide event filter swallows presses there and their releases, a single-shot timer
 * marks the guard expired, and the guard deletes itself once expired with no press held.
 */
#include "ClickThroughGuard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

namespace norva {

void ClickThroughGuard::guard(const QRect &area, QObject *owner)
{
    // An invalid area installs nothing; with no owner the application owns the guard, so only its
    // timer ends it.
    if (area.isValid())
        new ClickThroughGuard(area, owner ? owner : QCoreApplication::instance());
}

ClickThroughGuard::ClickThroughGuard(const QRect &area, QObject *owner)
    : QObject(owner), m_area(area), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QLatin1String(TimerName));
    m_timer->setSingleShot(true);
    m_timer->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(m_timer, &QTimer::timeout, this, &ClickThroughGuard::expire);
    m_timer->start();
    QCoreApplication::instance()->installEventFilter(this);
}

void ClickThroughGuard::expire()
{
    m_expired = true;
    if (!m_holding)
        deleteLater();
}

bool ClickThroughGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_expired || !m_area.contains(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))
            break;
        m_holding = true;
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_holding)
            break;
        // Releases are swallowed until no button stays down; if the timer expired meanwhile,
        // deletion waited for this one.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
            m_holding = false;
            if (m_expired)
                deleteLater();
        }
        return true;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norva
