#include "SqliteConnection.h"
#include "data/DataFile.h"

#include <QDir>

// The data file's driver is SQLite: its extension and its connection.
namespace norva::DataFile {

QString path()
{
    if (!location().isEmpty())
        return location();
    return QDir(folder()).filePath(QStringLiteral("NorvaPBK") + QLatin1String(SqliteConnection::Extension));
}

std::unique_ptr<Connection> connect()
{
    return connect(path());
}

std::unique_ptr<Connection> connect(const QString &filePath)
{
    if (isServer(filePath))
        return connectServer(filePath);
    return std::make_unique<SqliteConnection>(filePath);
}

} // namespace norva::DataFile
