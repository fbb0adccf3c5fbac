#pragma once

#include "data/Connection.h"
#include "data/TableDef.h"

#include <QHash>
#include <QStringList>

namespace norva {

namespace Search {
struct Query;
}

class PostgresConnection;
class PostgresStatement;

// The search index of a phone book on a server: a table of the words each card and each phone
// can be found by, one row a word (Search::indexWords, made by the program itself, so that the
// server's locale and extensions play no part and a search finds what the file's would), each
// with its card's place in the name order. Two keys: by word and name order, so the first cards
// of a word few cards hold are read from the key alone; and by card, to ask whether a card
// holds a word, and to write its words again. Every write of a card or a phone writes its words in the
// same statement (SearchedWrite), whichever station writes. Earlier versions of the program
// would write without them: a server with the index records it in its sort rule, above the
// rule's own bits, which they read as a newer rule, and never write it.
namespace PostgresSearch {

constexpr int IndexedFlag = 1 << 16;
constexpr int RuleMask = IndexedFlag - 1;

extern const QString Table;
QString createTable();
QStringList createIndexes();
QStringList dropIndexes();
// The words of a card's own texts (record columns as the card table orders them), or of a phone's.
QStringList cardWords(const QVariantList &row);
QStringList phoneWords(const QString &number, const QString &type);
// A text[] of the server's, written as text.
QString arrayText(const QStringList &words);

// A search as the server runs it: a range of words for each term, looked up by one word of it
// (the longest); the range of a phone's digits last, when they are an alternative to the terms.
// Exact when the ranges say all: every card found holds what the query asks; otherwise at least
// those are found, and each is tested with Search::matches.
struct Lookup {
    QString from, to;
    bool alternative = false;
};
QList<Lookup> lookups(const Search::Query &query, bool *exact);
// How many entries each range holds, counted up to countLimit() (tests lower it): $1, $2 the
// first range... A range of fewer drives a search; of more, the name order does.
int &countLimit();
QString countSql(qsizetype lookups);
// The cards of a page: $1 the limit, $2..$4 the name key values to read on from (bounded), then
// the ranges. Driven by the entries of the range `driving` (one few cards hold), or by the
// name order (-1: every range is one most cards hold). The card table's columns and the version
// (null for an entry whose card is not complete), then the name key values the page reached.
QString findSql(const QList<Lookup> &lookups, qsizetype driving, bool bounded);

} // namespace PostgresSearch

// A write of a card or a phone that writes the row's words with it: the row's statement with the
// index's changes in the same SQL, so they go together or not at all. The words are made from the
// values bound. A phone's entries carry its card's name, which a change of the card moves: both
// lock the card's row first, in a statement of its own, so that the write that waited reads
// what the other wrote (one outside a transaction runs in one of its own).
class SearchedWrite : public Statement {
public:
    SearchedWrite(PostgresConnection &connection, PostgresStatement *write, const TableDef &table,
                  StatementRequest::Purpose purpose);
    // The SQL of the row's write sql (the driver's statement of the purpose) with its words.
    static QString sql(const TableDef &table, StatementRequest::Purpose purpose, const QString &rowSql);
    static bool indexes(const TableDef &table);

    void reset() override;
    void bind(int index, const QVariant &value) override;
    Step next() override;
    QVariant value(int column) const override;
    QVariantList row() const override;
    DriverError error() const override;
    DriverError execute(int unchanged = DriverCode::None) override;

private:
    void bindWords();
    DriverError lockCard();

    PostgresConnection &m_connection;
    PostgresStatement *m_write;
    QString m_lockSql;       // none: nothing to lock
    int m_lockParameter = 0; // the card's number among the values bound
    DriverError m_error;
    TableDef m_table;
    int m_wordsParameter = 0; // none for a delete
    QHash<int, QVariant> m_values;
};

} // namespace norva
