#include "Stations.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norva::Stations {

namespace {

// A slot: the time its station joined (8 bytes, little-endian), its process number (4), and
// how many stations took the slot before it (1, modulo 256).
constexpr qint64 SlotSize = 16;
constexpr qint64 MaxSlots = qint64(1) << SlotBits;
// A station that may not write the side file (another user's, say) holds a shared lock here
// instead: while any does, nobody can tell which rows are its, and none is removed.
constexpr qint64 UnlistedAt = MaxSlots * SlotSize;

struct Joined {
    int fd = -1;
    qint64 slot = -1; // -1: unlisted
    qint64 since = 0;
    int tag = 0;
};

int tagOf(qint64 slot, quint8 generation)
{
    return int(slot) | (int(generation) << SlotBits);
}

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

// By the data file's absolute path. The side file stays open until the process ends: closing
// any descriptor of it would drop the process's lock.
QHash<QString, Joined> &joined()
{
    static QHash<QString, Joined> map;
    return map;
}

QString key(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

#ifdef Q_OS_UNIX
struct flock regionLock(short type, qint64 at, qint64 length)
{
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = off_t(at);
    l.l_len = off_t(length);
    return l;
}

struct flock slotLock(short type, qint64 slot)
{
    return regionLock(type, slot * SlotSize, SlotSize);
}

// Held by another process: a running station.
bool heldElsewhere(int fd, struct flock l, bool *failed)
{
    l.l_type = F_WRLCK;
    if (fcntl(fd, F_GETLK, &l) != 0) {
        *failed = true;
        return false;
    }
    return l.l_type != F_UNLCK;
}

// The slot's time and generation; 0 and 0 where it was never written.
QPair<qint64, quint8> readSlot(int fd, qint64 slot)
{
    unsigned char bytes[SlotSize] = {};
    if (pread(fd, bytes, sizeof bytes, off_t(slot * SlotSize)) != qint64(sizeof bytes))
        return {0, 0};
    qint64 since = 0;
    for (int i = 7; i >= 0; --i)
        since = (since << 8) | bytes[i];
    return {since, bytes[12]};
}

Joined take(const QString &path)
{
    Joined station;
    const QByteArray side = QFile::encodeName(path + QStringLiteral("-stations"));
    const int fd = ::open(side.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int reader = ::open(side.constData(), O_RDONLY | O_CLOEXEC);
        struct flock l = regionLock(F_RDLCK, UnlistedAt, 1);
        if (reader >= 0 && fcntl(reader, F_SETLK, &l) == 0)
            station.fd = reader; // unlisted, but seen
        else if (reader >= 0)
            ::close(reader);
        return station;
    }
    fchmod(fd, 0666); // every user's station must be able to join; only the owner may set it
    for (qint64 slot = 0; slot < MaxSlots; ++slot) {
        struct flock l = slotLock(F_WRLCK, slot);
        if (fcntl(fd, F_SETLK, &l) != 0)
            continue; // a running station's
        station.since = QDateTime::currentSecsSinceEpoch();
        const quint8 generation = quint8(readSlot(fd, slot).second + 1);
        unsigned char bytes[SlotSize] = {};
        for (int i = 0; i < 8; ++i)
            bytes[i] = (quint64(station.since) >> (8 * i)) & 0xFF;
        const quint32 pid = quint32(getpid());
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = (pid >> (8 * i)) & 0xFF;
        bytes[12] = generation;
        station.tag = tagOf(slot, generation);
        if (pwrite(fd, bytes, sizeof bytes, off_t(slot * SlotSize)) != qint64(sizeof bytes))
            break;
        station.fd = fd;
        station.slot = slot;
        return station;
    }
    ::close(fd);
    return {};
}
#endif

} // namespace

std::optional<int> join(const QString &path)
{
#ifdef Q_OS_UNIX
    const QMutexLocker locker(&lock());
    const QString name = key(path);
    auto found = joined().find(name);
    if (found == joined().end())
        found = joined().insert(name, take(name));
    return found->slot >= 0 ? std::optional<int>(found->tag) : std::nullopt;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

std::optional<QList<Running>> running(const QString &path)
{
#ifdef Q_OS_UNIX
    const QMutexLocker locker(&lock());
    const Joined station = joined().value(key(path));
    if (station.slot < 0)
        return std::nullopt;
    bool failed = false;
    if (heldElsewhere(station.fd, regionLock(F_WRLCK, UnlistedAt, 1), &failed) || failed)
        return std::nullopt;
    const off_t size = lseek(station.fd, 0, SEEK_END);
    if (size < 0)
        return std::nullopt;
    QList<Running> stations{{station.tag, station.since}};
    for (qint64 slot = 0; slot < qMin<qint64>(MaxSlots, (size + SlotSize - 1) / SlotSize); ++slot) {
        if (slot == station.slot)
            continue;
        if (!heldElsewhere(station.fd, slotLock(F_WRLCK, slot), &failed)) {
            if (failed)
                return std::nullopt;
            continue; // nobody's, or a station that is gone
        }
        // A station that has only just taken its slot may not have written it yet; it has
        // primed nothing yet either, and what the slot said before keeps the rows of its tag.
        const auto [since, generation] = readSlot(station.fd, slot);
        stations.append({tagOf(slot, generation), since});
    }
    return stations;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

} // namespace norva::Stations
