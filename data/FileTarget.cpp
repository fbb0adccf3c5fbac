/*
 * Tells whether a path is a regular file or an absent name that is not a link, using stat on Unix,
 * which follows links, and QFileInfo elsewhere.
 */
#include "FileTarget.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace norva {

bool isRegularOrAbsent(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return false; // writing would create whatever the link names
    if (!info.exists())
        return true;
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode);
#else
    return info.isFile();
#endif
}

} // namespace norva
