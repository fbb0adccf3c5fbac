#pragma once

#include "data/ChangeWatch.h"

#include <QTimer>
#include <functional>
#include <optional>

namespace norva {

// SQLite tells nobody of a commit: a watching connection asks, every
// stationWaits().changeCheckMs, for the file's data_version, which changes when another
// connection has committed since and never for the connection's own writes.
class SqliteChangeWatch : public ChangeWatch {
    Q_OBJECT
public:
    // dataVersion: the connection's data_version now, none when it cannot be asked (closed, or
    // inside a transaction or a read scope, which see the file as it was when they began).
    explicit SqliteChangeWatch(std::function<std::optional<qint64>()> dataVersion);

    void checkNow() override;
    // The connection closed, and opened again: the numbers of one opening are not comparable
    // with another's, so the count starts afresh from what the new opening sees.
    void forget() { m_known.reset(); }
    void opened() { m_known = m_dataVersion(); }

protected:
    void startLooking() override;
    void stopLooking() override;

private:
    std::function<std::optional<qint64>()> m_dataVersion;
    std::optional<qint64> m_known;
    QTimer m_timer;
};

} // namespace norva
