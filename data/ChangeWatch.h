#pragma once

#include <QObject>

namespace norva {

// Tells that the stored cards or phones changed through another connection: another station,
// or another logical thread of this one. A connection's own writes are never announced to it;
// the window that made them already knows.
//
// Each Connection owns one (Connection::changeWatch()). It looks only while someone watches:
// the first watch() starts the driver's way of knowing, the last unwatch() stops it. A driver
// whose store tells its connections of commits (a server's LISTEN/NOTIFY) passes each notice on
// as it comes; one that must ask (SQLite's data_version) asks every
// stationWaits().changeCheckMs. Notices come on the thread the connection is used on, never
// while the connection is inside a transaction or a read scope: then the notice waits for the
// next look. Several commits between two looks make one notice.
class ChangeWatch : public QObject {
    Q_OBJECT
public:
    // What a server driver listens on and notifies, the same name on every station.
    static constexpr const char *Channel = "norva_changes";

    void watch();
    void unwatch();
    bool isWatching() const { return m_watchers > 0; }

    // Looks now rather than at the driver's next look: changed() is emitted when something was
    // committed elsewhere since the last look. For tests, and for a driver's own rhythm.
    virtual void checkNow() = 0;

signals:
    void changed();

protected:
    // The driver's way of knowing, started with the first watcher and stopped after the last.
    virtual void startLooking() = 0;
    virtual void stopLooking() = 0;

private:
    int m_watchers = 0;
};

} // namespace norva
