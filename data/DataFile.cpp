#include "DataFile.h"
#include "CardFile.h"
#include "DamagedFile.h"
#include "PhoneFile.h"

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

QList<const TableDef *> tables()
{
    return {&CardFile::tableDef(), &PhoneFile::tableDef()};
}

QString folder()
{
    if (fixedFolder().isEmpty())
        fixFolder(QDir::currentPath());
    return fixedFolder();
}

} // namespace norva::DataFile
