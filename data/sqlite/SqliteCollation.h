#pragma once

struct sqlite3;

namespace norva {

// Registers compareNoCase on a connection as the collation "NORVA_NOCASE".
int registerNoCaseCollation(sqlite3 *db);
// Registers SortKey::fold on a connection as the function norva_fold(text), with which the
// driver fills sort keys in bulk. Keys are stored and compared as plain text: nothing in the
// file depends on the function.
int registerFoldFunction(sqlite3 *db);

} // namespace norva
