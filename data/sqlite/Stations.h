#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace norva::Stations {

// The stations at work on a data file. Each process that opens the file for writing holds a
// lock on a slot of the side file "<data file>-stations" for as long as it runs, with the time
// it joined written in the slot. The system drops a lock with its process however the process
// ends (a kill too), so a slot whose lock is free belongs to no running station: nothing has to
// be refreshed, and a dead station is known at once. A row a station primes carries its tag:
// its slot, and how many stations had the slot before it (modulo 256), so that a row of a dead
// station is not taken for one of the station that took its slot in the same second.

constexpr int SlotBits = 12; // at most 4096 stations at once
constexpr int TagBits = SlotBits + 8;

// Joins the stations of the data file at path, once per process: this station's tag, or
// nothing when its side file cannot be used (a read-only folder, a system without such locks).
std::optional<int> join(const QString &path);

struct Running {
    int tag = 0;
    qint64 since = 0; // when it joined, seconds since 1970
};
// The running stations, this one included. Nothing when that cannot be told: this process has
// not joined, or a station runs that could not take a slot.
std::optional<QList<Running>> running(const QString &path);

} // namespace norva::Stations
