#pragma once

struct sqlite3;
struct sqlite3_context;

namespace norva {

// Registers compareNoCase on a connection as the collation "NORVA_NOCASE".
int registerNoCaseCollation(sqlite3 *db);
// Registers SortKey::fold on a connection as the function norva_fold(text), with which the
// driver fills sort keys in bulk. Keys are stored and compared as plain text: nothing in the
// file depends on the function.
int registerFoldFunction(sqlite3 *db);
// Whether UTF-8 text from the engine is ASCII throughout.
bool isAsciiText(const char *text, int bytes);
// SortKey::fold of UTF-8 text from the engine, set as a SQL function's result.
void resultFold(sqlite3_context *context, const char *text, int bytes);

} // namespace norva
