#pragma once

#include "Connection.h"

#include <QString>
#include <memory>

namespace norva::DataFile {

// The data file lives in the working directory the program started in, and stays there for
// the whole run whatever later changes the working directory: every connection opens the
// same absolute path.

// Fixes the folder; the program calls it once at start-up (tests, for each temporary folder).
void fixFolder(const QString &folder);
// The fixed folder; fixed from the working directory of the moment on first use when nobody
// fixed it before.
QString folder();
// The data file's absolute path: "NorvaPBK" with the driver's extension in folder(); or, when a
// store was chosen (setLocation), that store: a file's absolute path or a server's URI.
QString path();

// The store chosen by --data, NORVAPBK_DATA or the settings: a data file's path, or a server's
// connection URI (postgresql://...). Empty goes back to the data file in folder().
void setLocation(const QString &location);
// The store chosen, empty when it is the data file in folder().
QString location();
// Whether the store is a database server's, and whether a location names one.
bool onServer();
bool isServer(const QString &location);
// Why a location cannot name a store (a malformed URI, a password in it); empty when it can.
QString locationRefusal(const QString &location);

// The tables of the data file, cards first.
QList<const TableDef *> tables();

// A new connection of the data file's driver on path(); nothing opens until it is acquired.
std::unique_ptr<Connection> connect();
// The same on another file of the driver's kind (the check command's).
std::unique_ptr<Connection> connect(const QString &filePath);
// A connection to a server's database (the server driver's).
std::unique_ptr<Connection> connectServer(const QString &uri);

} // namespace norva::DataFile
