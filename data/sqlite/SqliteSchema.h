#pragma once

#include "data/Connection.h"
#include "data/TableDef.h"

#include <QStringList>

namespace norva::SqliteSchema {

// The SQL of a table as SQLite stores it.
QString createTable(const TableDef &table);
// CREATE INDEX of every key kept apart from the table, in key order.
QStringList createIndexes(const TableDef &table);
// The statement of a purpose (parameters and columns: StatementSpec).
QString statement(const TableDef &table, const StatementSpec &spec);
// Whitespace and case made alike, to compare SQL as stored with SQL as written.
QString normalized(QString sql);

} // namespace norva::SqliteSchema
