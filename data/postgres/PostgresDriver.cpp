#include "PostgresConnection.h"
#include "data/DataFile.h"

// A server's database is named by its connection URI.
namespace norva::DataFile {

bool isServer(const QString &location)
{
    return PostgresConnection::isServerUri(location);
}

QString locationRefusal(const QString &location)
{
    return isServer(location) ? PostgresConnection::refusal(location) : QString();
}

std::unique_ptr<Connection> connectServer(const QString &uri)
{
    return std::make_unique<PostgresConnection>(uri);
}

} // namespace norva::DataFile
