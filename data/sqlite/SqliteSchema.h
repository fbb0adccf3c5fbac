#pragma once

#include "data/Connection.h"
#include "data/TableDef.h"

#include <QStringList>

namespace norva::SqliteSchema {

// The SQL of a table as SQLite stores it; without links, as files made before the file itself
// enforced them hold it.
QString createTable(const TableDef &table, bool withLinks = true);
// CREATE INDEX of every key kept apart from the table, in key order, then of the primed rows.
QStringList createIndexes(const TableDef &table);
QString primedIndexName(const TableDef &table);
// A row when the table holds a primed row: every leftover is one.
QString anyPrimed(const TableDef &table);
// Deletes the primed rows primed before ?1 (a primed version) that nobody filled in or linked
// anything to.
QString removeLeftovers(const TableDef &table);
// A running station: its tag and when it joined (see Stations).
struct LiveStation {
    int tag;
    qint64 since;
};
// Deletes the rows primed by a station that no longer runs (no running station has their tag,
// or it joined after them), first what belongs to them, then the rows.
QStringList removeAbandoned(const TableDef &table, const QList<LiveStation> &running);
// The statement of a purpose (parameters and columns: StatementRequest).
QString statement(const TableDef &table, const StatementRequest &request);
// Whitespace and case made alike, to compare SQL as stored with SQL as written.
QString normalized(QString sql);

} // namespace norva::SqliteSchema
