#pragma once

#include <QObject>
#include <QRect>

class QTimer;

namespace norva {

// A window that goes away under the mouse leaves the clicks aimed at it to whatever it
// uncovers: the second click of a double click on its OK, or a click that reached it just as its
// timer closed it. For the double-click time after it closed, presses on the place it covered
// (and their releases) end here instead.
class ClickThroughGuard : public QObject {
    Q_OBJECT
public:
    // Guards area (global coordinates); the guard goes with owner, or ends by itself.
    static void guard(const QRect &area, QObject *owner);

    static constexpr const char *TimerName = "clickThroughGuard";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickThroughGuard(const QRect &area, QObject *owner);
    void expire();

    QRect m_area;
    QTimer *m_timer;
    bool m_expired = false;
    bool m_holding = false; // a press was swallowed: its release goes too
};

} // namespace norva
