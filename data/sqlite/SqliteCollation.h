#pragma once

struct sqlite3;

namespace norva {

// Registers compareNoCase on a connection as the collation "NORVA_NOCASE".
int registerNoCaseCollation(sqlite3 *db);

} // namespace norva
