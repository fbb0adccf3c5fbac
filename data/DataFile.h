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
// The data file's absolute path: "NorvaPBK" with the driver's extension in folder().
QString path();

// The tables of the data file, cards first.
QList<const TableDef *> tables();

// A new connection of the data file's driver on path(); nothing opens until it is acquired.
std::unique_ptr<Connection> connect();
// The same on another file of the driver's kind (the check command's).
std::unique_ptr<Connection> connect(const QString &filePath);

} // namespace norva::DataFile
