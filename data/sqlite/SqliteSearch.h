#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace norva {
namespace Search {
struct Query;
}

// The search index of a data file: two FTS5 tables without content of their own, one of the
// cards' texts and one of the phones', each holding SortKey::fold of the texts (so a search
// finds what the name order treats alike) and, for phones, their digit forms. Writes keep it
// in step through triggers each writing connection adds for itself (TEMP: a file holding
// triggers is another program's to earlier versions). An earlier version would write without
// them, so a file with the index records it in its user_version above the sort rule, which
// earlier versions read as a newer rule: they read the file and never write it.
namespace SqliteSearch {

// In PRAGMA user_version, beside the sort rule in the low bits.
constexpr int IndexedFlag = 1 << 16;
constexpr int RuleMask = IndexedFlag - 1;

// Dropping what an earlier index left, creating the tables and filling them from the rows.
QStringList build();
// The triggers that keep the index in step with this connection's writes: they note each row
// changed, with what the index holds of it, in a table beside the index.
QStringList triggers();
// How many noted rows a writer lets stand before it brings the index up to date at the start of
// its next write (tests lower it); the SQL counting them; the statements catching up.
int &pendingLimit();
QString pendingCount();
QStringList flush();
// An adding transaction (SqliteConnection::beginAdding): the triggers noting added rows,
// dropped for it; a SELECT of each index's highest row number, a column each; and the rows
// above those numbers indexed at once, a statement an index.
QStringList stopNotingAdded();
QString highestRows();
QStringList indexRowsAbove(const QList<qint64> &highest);
// The cards changed since the index caught up (by their card or a phone): a search tests them
// as they are now.
QString pendingCards();
// The statement of a search with this many terms, a digits alternative or not, from the start
// or after the three key values. ?1 the limit, ?2..?4 the key values, then one parameter for
// each term and the digits, then the changed cards that match as a JSON array of numbers.
QString findSql(int terms, bool digits);
// The FTS5 queries of the terms (each a string, never the user's text raw), then of the digits.
QStringList matchTexts(const Search::Query &query);
// The index built afresh in the temp schema and compared, entry by entry: SQL giving the count
// of entries each way that are in one and not the other.
QStringList freshIndex();
QString disagreements(const QString &table);
QStringList indexTables();
// For each index table, in the same order, a SELECT of what it holds of each row: the rowid, then
// its columns' values (needs registerFunctions on the connection).
QStringList indexContents();

// norva_phone_digits(text): Search::phoneDigits joined by spaces; norva_index_text(text): what
// the index is given of a text, which its tokenizer makes the text's fold.
int registerFunctions(sqlite3 *db);

} // namespace SqliteSearch
} // namespace norva
