#pragma once

#include "data/ChangeWatch.h"

#include <QSocketNotifier>
#include <memory>

struct pg_conn;

namespace norva {

// A server tells its listening sessions of every committed NOTIFY: each connection listens on
// ChangeWatch::Channel from the moment it connects, and while watched, libpq's socket is
// watched through a QSocketNotifier, so a notice is read when it arrives, with no polling.
// Notices of the connection's own session are left out; the server holds back notices for a
// session inside a transaction (a read scope too) until it ends.
class PostgresChangeWatch : public ChangeWatch {
    Q_OBJECT
public:
    // inside: whether the connection is in a transaction or a read scope now.
    PostgresChangeWatch(std::function<pg_conn *()> connection, std::function<bool()> inside);

    void checkNow() override;
    // The connection (re)connected, or closed: the socket to watch changed.
    void attach();
    void detach();
    // Notices libpq read meanwhile while running a command: kept, and passed on at the next
    // chance.
    void collect();

protected:
    void startLooking() override;
    void stopLooking() override;

private:
    // What has come on the socket, without asking the server.
    void readSocket();

    std::function<pg_conn *()> m_connection;
    std::function<bool()> m_inside;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_pending = 0;
    bool m_scheduled = false;
};

} // namespace norva
