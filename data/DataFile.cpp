/*
 * Keeps the data file's folder and chosen store in function-local statics; changing either clears
 * the damage flag, which belonged to the previous file.
 */
#include "DataFile.h"
#include "CardFile.h"
#include "DamagedFile.h"
#include "PhoneFile.h"

#include <QDir>
#include <QFileInfo>

namespace norva::DataFile {

namespace {
QString &fixedFolder()
{
    static QString folder;
    return folder;
}
QString &chosenLocation()
{
    static QString location;
    return location;
}
} // namespace

void setLocation(const QString &location)
{
    // A file path is made absolute against the working directory of this call; a server URI and an
    // empty location are kept as given.
    chosenLocation() = location.isEmpty() || isServer(location) ? location : QFileInfo(location).absoluteFilePath();
    DamagedFile::forget();
}

bool onServer()
{
    return isServer(chosenLocation());
}

QString location()
{
    return chosenLocation();
}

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
