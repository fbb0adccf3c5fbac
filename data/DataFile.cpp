#include "DataFile.h"
#include "DamagedFile.h"

#include <QDir>

namespace norva::DataFile {

namespace {
QString &fixedFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void fixFolder(const QString &folder)
{
    fixedFolder() = QDir(folder).absolutePath();
    DamagedFile::forget();
}

QString folder()
{
    if (fixedFolder().isEmpty())
        fixFolder(QDir::currentPath());
    return fixedFolder();
}

} // namespace norva::DataFile
