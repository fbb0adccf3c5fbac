/*
 * Decides whether a file lies on network storage by asking about its folder. The folder can be
 * asked about before the file exists. A probe installed by tests answers in place of the platform.
 * Otherwise, Windows treats UNC paths and remote drive letters as shares, Linux matches the file
 * system type against a list of network types, and macOS and the BSDs look for a missing
 * local-mount flag.
 */
#include "NetworkShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/vfs.h>
#elif defined(Q_OS_DARWIN) || defined(Q_OS_FREEBSD) || defined(Q_OS_OPENBSD)
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace norva::NetworkShare {

namespace {

Probe &probe()
{
    static Probe installed;
    return installed;
}

bool platformAnswer(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(folder);
    if (native.startsWith(QLatin1String("\\\\")))
        return true;                                         // \\server\share
    const std::wstring root = native.left(3).toStdWString(); // "X:\"
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
#elif defined(Q_OS_LINUX)
    struct statfs info {};
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false; // the open reports what is wrong with the folder
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and friends)
    case 0x5346414FUL: // AFS
    case 0x00C36400UL: // Ceph
    case 0x01021997UL: // 9P
    case 0x73757245UL: // Coda
        return true;
    default: return false;
    }
#elif defined(Q_OS_DARWIN) || defined(Q_OS_FREEBSD) || defined(Q_OS_OPENBSD)
    struct statfs info {};
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return (info.f_flags & MNT_LOCAL) == 0;
#else
    Q_UNUSED(folder);
    // Unknown platforms answer true.
    return true;
#endif
}

} // namespace

bool contains(const QString &filePath)
{
    // An empty probe converts to false, so the platform answer is used.
    return probe() ? probe()(filePath) : platformAnswer(filePath);
}

void setProbe(Probe answer)
{
    probe() = std::move(answer);
}

} // namespace norva::NetworkShare
