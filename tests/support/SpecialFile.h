#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace norva::test {

// Files that are no regular file, made at `path` inside a test's own temporary folder: the
// device node is a private copy of the null device, so a fault that wrote through it would
// only replace the test's own node.
enum class SpecialFile { Fifo, DeviceNode, LinkToDevice, DanglingLink, Folder };

// False when this system or user cannot make it (a device node needs root).
inline bool makeSpecialFile(const QString &path, SpecialFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray node = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/device"));
    switch (kind) {
    case SpecialFile::Fifo: return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::DeviceNode: return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case SpecialFile::LinkToDevice:
        return ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
            && ::symlink(node.constData(), name.constData()) == 0;
    case SpecialFile::DanglingLink:
        return ::symlink(QFile::encodeName(path + QStringLiteral(".nowhere")).constData(), name.constData()) == 0;
    case SpecialFile::Folder: return QDir().mkdir(path);
    }
    return false;
}

// Whether the special file is still what the test made (nothing replaced it by a regular file).
inline bool stillSpecial(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode);
}

} // namespace norva::test
