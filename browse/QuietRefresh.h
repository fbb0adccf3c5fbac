#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace norva {

// A list's re-read after cards changed elsewhere, run once the user is not in the middle of
// something: never under a question (the code that asked may be half way through a run of
// reads on the same files) nor while busy() says the list must hold still. Notices that come
// meanwhile make one re-read, tried again every stationWaits().changeCheckMs.
class QuietRefresh : public QObject {
    Q_OBJECT
public:
    QuietRefresh(QObject *parent, std::function<bool()> busy, std::function<void()> refresh);

    // Cards changed: re-read now, or as soon as it is quiet.
    void notice();
    // The list may re-read now if a notice is waiting (the thumb was let go).
    void tryNow();
    bool isPending() const { return m_pending; }

private:
    std::function<bool()> m_busy;
    std::function<void()> m_refresh;
    QTimer m_retry;
    bool m_pending = false;
};

} // namespace norva
