/*
 * Keeps a word index of cards and phones in a table of its own and answers searches from it. Each
 * entry holds one word with its card's NAME_KEY, NAME and CARDID, so a search can walk the name
 * order from the index alone. SearchedWrite wraps each card or phone write in one statement that
 * also deletes, renames and inserts that row's entries, after locking the card row. findCards
 * counts each lookup's entries, lets the rarest word or the name order drive, and pages on the
 * last row's key. fillSearchIndex and checkSearchIndex build and audit the index in runs of ids.
 */
#include "PostgresSearch.h"
#include "PostgresConnection.h"
#include "PostgresStatement.h"
#include "data/CardFile.h"
#include "data/PhoneFile.h"
#include "data/Search.h"
#include "data/SortKey.h"

namespace norva {

using Purpose = StatementRequest::Purpose;

namespace PostgresSearch {

const QString Table = QStringLiteral("SearchWord");

// Every text column compares bytewise under COLLATE "C", so the BETWEEN ranges and the entries'
// name order match the key columns of the card table.
QString createTable()
{
    // PHONEID 0: the card's own texts.
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1 (WORD text COLLATE \"C\" NOT NULL, NAME_KEY text COLLATE \"C\" "
               "NOT NULL, NAME text COLLATE \"C\" NOT NULL, CARDID integer NOT NULL, PHONEID integer NOT "
               "NULL)")
        .arg(Table);
}

QStringList createIndexes()
{
    // The first index serves the word ranges and gives a word's entries already in name order; the
    // second serves the probes of one card's words and the deletes by CARDID.
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Word ON %1 (WORD, NAME_KEY, NAME, CARDID)").arg(Table),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Card ON %1 (CARDID, WORD)").arg(Table)};
}

QStringList dropIndexes()
{
    return {QStringLiteral("DROP INDEX IF EXISTS %1_Word").arg(Table),
            QStringLiteral("DROP INDEX IF EXISTS %1_Card").arg(Table)};
}

// Row values 1 to 6 are the card's texts. CARDID at 0 is skipped, and the phones are left empty
// because each phone's words are entries of their own.
QStringList cardWords(const QVariantList &row)
{
    // CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES
    return Search::indexWords({row.value(1).toString(),
                               row.value(2).toString(),
                               row.value(3).toString(),
                               row.value(4).toString(),
                               row.value(5).toString(),
                               row.value(6).toString(),
                               {}});
}

QStringList phoneWords(const QString &number, const QString &type)
{
    // A card holding only this phone, so the phone's words come out by the same rules as a card's.
    Search::CardText card;
    card.phones.append({number, type});
    return Search::indexWords(card);
}

// Builds a PostgreSQL text array literal. Each word, taken by value so the replaces change a copy,
// is double-quoted with backslash and quote escaped. Backslashes go first so the added escapes are
// not doubled. For example, the words ab and c"d give {"ab","c\"d"}, and no words give {}.
QString arrayText(const QStringList &words)
{
    QStringList quoted;
    for (QString word : words)
        quoted << QLatin1Char('"')
                + word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                      .replace(QLatin1Char('"'), QStringLiteral("\\\""))
                + QLatin1Char('"');
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Makes one BETWEEN range per term plus one for the digits. exact stays true only when every term
// is a single token and no digit range is added; findCards then lets the index alone decide a
// card.
QList<Lookup> lookups(const Search::Query &query, bool *exact)
{
    // Every word of a range: the word itself, or (a prefix) every word that starts with it, up to
    // the last code point, which no word holds.
    const auto range = [](const QString &word, bool prefix) {
        return Lookup{word, prefix ? word + QString::fromUcs4(U"\U0010FFFF") : word};
    };
    QList<Lookup> list;
    *exact = true;
    for (const Search::Term &term : query.terms) {
        // One word of each term looks it up, the longest: a term of several words is tested whole
        // with Search::matches.
        qsizetype longest = 0;
        // On a tie the earliest token stays. For example, tokens {"jo", "smith"} pick "smith" at
        // index 1.
        for (qsizetype i = 1; i < term.tokens.size(); ++i)
            if (term.tokens.at(i).size() > term.tokens.at(longest).size())
                longest = i;
        // Only a non-phrase term's last token is a prefix. For example, {"jo", "smi"} looks up
        // from "smi" up to "smi" followed by the last code point. A phrase, or a longest token
        // that is not the last, looks up the word alone.
        list << range(term.tokens.at(longest), !term.phrase && longest == term.tokens.size() - 1);
        *exact = *exact && term.tokens.size() == 1;
    }
    // Phone digits of one group are a word the index holds: the term finds them already. Of
    // several, any word that starts with them, the digit forms among them: tested whole.
    if (!query.digits.isEmpty()
        && !(query.terms.size() == 1 && query.terms.first().tokens == QStringList{query.digits})) {
        // The digits range is marked alternative: findSql takes cards matching it OR all the other
        // lookups. exact is dropped, so Search::matches tests every card.
        list << range(query.digits, true);
        list.last().alternative = true;
        *exact = false;
    }
    return list;
}

// Returned by reference so the cap can be changed. Each count stops at it, and it is the bound a
// driving lookup must stay under.
int &countLimit()
{
    static int limit = 20000;
    return limit;
}

// One scalar subquery per lookup, each counting at most countLimit() entries, so a common word
// costs no more than that. Lookup i binds $2i+1 and $2i+2; for example, lookup 1 binds $3 and $4,
// in the order findCards binds its ranges.
QString countSql(qsizetype lookups)
{
    QStringList counts;
    for (qsizetype i = 0; i < lookups; ++i)
        counts << QStringLiteral("(SELECT count(*) FROM (SELECT 1 FROM %1 WHERE WORD BETWEEN $%2 AND $%3 LIMIT %4) c)")
                      .arg(Table)
                      .arg(2 * i + 1)
                      .arg(2 * i + 2)
                      .arg(countLimit());
    return QStringLiteral("SELECT ") + counts.join(QStringLiteral(", "));
}

QString findSql(const QList<Lookup> &lookups, qsizetype driving, bool bounded)
{
    // Parameter numbering: $1 is the row limit, and when bounded $2..$4 are the last row's
    // NAME_KEY, NAME and CARDID. The ranges follow. So with first = 5, lookup 0 takes $5 and $6
    // and lookup 1 takes $7 and $8; unbounded, they take $2 to $5.
    const int first = bounded ? 5 : 2;
    const auto lo = [&](qsizetype i) { return QStringLiteral("$%1").arg(first + 2 * i); };
    const auto hi = [&](qsizetype i) { return QStringLiteral("$%1").arg(first + 2 * i + 1); };
    // A probe of one card's words: a subquery the planner cannot turn into a join, so it is asked
    // card by card, in the order the outer rows come.
    const auto probe = [&](const QString &card, qsizetype i) {
        return QStringLiteral("(SELECT true FROM %1 s WHERE s.CARDID = %2 AND s.WORD BETWEEN %3 AND %4 LIMIT 1)")
            .arg(Table, card, lo(i), hi(i));
    };
    // A row-value comparison, so a page resumes strictly after the last row in the (NAME_KEY,
    // NAME, CARDID) order. %1 takes the table alias.
    const QString after = QStringLiteral(" AND (%1NAME_KEY, %1NAME, %1CARDID) > ($2, $3, $4::integer)");
    QStringList columns;
    for (const QString &column : CardFile::tableDef().columnNames())
        columns << QStringLiteral("n.") + column;
    // The card's columns, then VERSION, then the three order columns. findCards keeps everything
    // up to VERSION as the card and the rest as the next page's start.
    const QString card = columns.join(QStringLiteral(", ")) + QStringLiteral(", n.VERSION");
    if (driving < 0) {
        // Words most cards hold: the cards in name order, each asked whether it holds them.
        QStringList all, alternative;
        for (qsizetype i = 0; i < lookups.size(); ++i)
            (lookups.at(i).alternative ? alternative : all) << probe(QStringLiteral("n.CARDID"), i);
        QString match = QLatin1Char('(') + all.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        // Only the first alternative is used; lookups adds at most one.
        if (!alternative.isEmpty())
            match = QStringLiteral("(%1 OR %2)").arg(match, alternative.first());
        return QStringLiteral("SELECT %1, n.NAME_KEY, n.NAME, n.CARDID FROM Name n WHERE rtrim(n.NAME) <> '' AND "
                              "n.VERSION > 0%2 AND %3 ORDER BY n.NAME_KEY, n.NAME, n.CARDID LIMIT $1")
            .arg(card, bounded ? after.arg(QStringLiteral("n.")) : QString(), match);
    }
    // A word few cards hold: its entries, which carry their card's place in the name order, the
    // first of them in that order, each card asked for the other words.
    const auto entries = [&](qsizetype i, const QStringList &probes) {
        // One lookup's entries, each filtered by the other lookups' probes. They carry the order
        // columns themselves, so sorting and paging need no join.
        QString sql = QStringLiteral("SELECT w.NAME_KEY, w.NAME, w.CARDID FROM %1 w WHERE w.WORD BETWEEN %2 AND %3 AND "
                                     "rtrim(w.NAME) <> ''%4")
                          .arg(Table, lo(i), hi(i), bounded ? after.arg(QStringLiteral("w.")) : QString());
        for (const QString &other : probes)
            sql += QStringLiteral(" AND ") + other;
        return sql;
    };
    QStringList others;
    qsizetype alternative = -1;
    for (qsizetype i = 0; i < lookups.size(); ++i) {
        if (lookups.at(i).alternative)
            alternative = i;
        else if (i != driving)
            others << probe(QStringLiteral("w.CARDID"), i);
    }
    QString hits = entries(driving, others);
    // With no alternative, a card with two entries in one range would come back twice, so DISTINCT
    // is spliced in after the leading "SELECT " (mid(7) drops those seven characters). With the
    // digits, UNION removes duplicates itself.
    hits = alternative < 0 ? QStringLiteral("SELECT DISTINCT ") + hits.mid(7)
                           : hits + QStringLiteral(" UNION ") + entries(alternative, {});
    // The page is limited on the index before the join. The LEFT JOIN keeps an entry whose Name
    // row is absent or has VERSION of 0 or less, with null card columns, and findCards skips such
    // rows.
    return QStringLiteral("SELECT %1, h.NAME_KEY, h.NAME, h.CARDID FROM (%2 ORDER BY 1, 2, 3 LIMIT $1) h LEFT JOIN "
                          "Name n ON n.CARDID = h.CARDID AND n.VERSION > 0 ORDER BY h.NAME_KEY, h.NAME, h.CARDID")
        .arg(card, hits);
}

} // namespace PostgresSearch

// ---- writes --------------------------------------------------------------------------------

bool SearchedWrite::indexes(const TableDef &table)
{
    // Only writes to the card and phone tables touch the search index.
    return table.table == CardFile::tableDef().table || table.table == PhoneFile::tableDef().table;
}

namespace {

// The parameter after the row's own: its columns, the version, and for an update the new one.
int wordsParameter(const TableDef &table, Purpose purpose)
{
    // With the row's columns bound as $1..$n, the word array comes after them and the version. For
    // example, 7 columns give $9 for Add or WriteOver and $10 for Update, whose new version takes
    // one more. Any other purpose gets 0, meaning no words.
    const int columns = int(table.columns.size());
    switch (purpose) {
    case Purpose::Add:
    case Purpose::WriteOver: return columns + 2;
    case Purpose::Update: return columns + 3;
    default: return 0;
    }
}

} // namespace

// Wraps the row's statement in data-modifying WITH clauses, so the row and its index entries
// change in one statement. For a card, its own entries are remade from the word array, and its
// phones' entries take the new NAME_KEY and NAME where these differ. For a phone, the entries
// under its old card go and new ones are made under its current card. Every form returns the
// written id. If rowSql writes no row, written is empty, so the clauses that use it change
// nothing.
QString SearchedWrite::sql(const TableDef &table, Purpose purpose, const QString &rowSql)
{
    const QString &index = PostgresSearch::Table;
    const bool card = table.table == CardFile::tableDef().table;
    // A card deletion removes all of that card's entries, its phones' included; a phone deletion
    // removes only that phone's entries.
    if (purpose == Purpose::Delete) {
        // A card's phones go with it, and so do their words.
        return card ? QStringLiteral("WITH written AS (%1 RETURNING CARDID), gone AS (DELETE FROM %2 WHERE CARDID IN "
                                     "(SELECT CARDID FROM written)) SELECT CARDID FROM written")
                          .arg(rowSql, index)
                    : QStringLiteral("WITH written AS (%1 RETURNING PHONEID, CARDID), gone AS (DELETE FROM %2 s USING "
                                     "written w WHERE s.CARDID = w.CARDID AND s.PHONEID = w.PHONEID) "
                                     "SELECT PHONEID FROM written")
                          .arg(rowSql, index);
    }
    // The words the row had go only when it is written (an update of a version since changed
    // writes nothing); every part of the statement sees the rows as they were before it.
    const int words = wordsParameter(table, purpose);
    // The words of its phones follow a card's name.
    if (card)
        return QStringLiteral("WITH written AS (%1 RETURNING CARDID, NAME_KEY, NAME), gone AS (DELETE FROM %2 WHERE "
                              "PHONEID = 0 AND CARDID IN (SELECT CARDID FROM written)), renamed AS (UPDATE %2 s SET "
                              "NAME_KEY = w.NAME_KEY, NAME = w.NAME FROM written w WHERE s.CARDID = w.CARDID AND "
                              "s.PHONEID <> 0 AND (s.NAME_KEY <> w.NAME_KEY OR s.NAME <> w.NAME)), added AS (INSERT "
                              "INTO %2 (WORD, NAME_KEY, NAME, CARDID, PHONEID) SELECT word, NAME_KEY, NAME, CARDID, 0 "
                              "FROM written, unnest($%3::text[]) AS word) SELECT CARDID FROM written")
            .arg(rowSql, index)
            .arg(words);
    // A phone moved to another card leaves the words it had under the card it was on.
    return QStringLiteral("WITH written AS (%1 RETURNING PHONEID, CARDID), gone AS (DELETE FROM %2 s USING Phone p "
                          "WHERE p.PHONEID = $1 AND s.CARDID = p.CARDID AND s.PHONEID = p.PHONEID AND EXISTS "
                          "(SELECT 1 FROM written)), added AS (INSERT INTO %2 (WORD, NAME_KEY, NAME, CARDID, PHONEID) "
                          "SELECT word, n.NAME_KEY, n.NAME, w.CARDID, w.PHONEID FROM written w JOIN Name n ON "
                          "n.CARDID = w.CARDID, unnest($%3::text[]) AS word) SELECT PHONEID FROM written")
        .arg(rowSql, index)
        .arg(words);
}

// Chooses the lock taken before the write. A phone write holds its card's Name row FOR SHARE, so
// the name copied into its entries cannot change under it. A card update or overwrite holds its
// own row FOR NO KEY UPDATE, by the id at $1. An Add takes no lock.
SearchedWrite::SearchedWrite(PostgresConnection &connection, PostgresStatement *write, const TableDef &table,
                             Purpose purpose)
    : m_connection(connection), m_write(write), m_table(table), m_wordsParameter(wordsParameter(table, purpose))
{
    // A new card has no phones yet, and a deletion writes no entries.
    if (m_wordsParameter == 0)
        return;
    if (table.table == PhoneFile::tableDef().table) {
        m_lockSql = QStringLiteral("SELECT 1 FROM Name WHERE CARDID = $1 FOR SHARE");
        // The parameter number of the phone's CARDID: its column index plus one, since parameters
        // count from $1.
        m_lockParameter = int(table.columnNames().indexOf(QStringLiteral("CARDID"))) + 1;
    } else if (purpose != Purpose::Add) {
        m_lockSql = QStringLiteral("SELECT 1 FROM Name WHERE CARDID = $1 FOR NO KEY UPDATE");
        m_lockParameter = 1;
    }
}

DriverError SearchedWrite::lockCard()
{
    DriverError error;
    // Prepared through the connection, which keeps it while open. It runs in the transaction
    // execute holds, so the lock lasts until that transaction ends.
    PostgresStatement *lock = m_connection.prepare(m_lockSql, true, &error);
    if (!lock)
        return error;
    lock->bind(1, m_values.value(m_lockParameter));
    return lock->execute();
}

void SearchedWrite::reset()
{
    m_write->reset();
    m_values.clear();
    m_error = {};
}

void SearchedWrite::bind(int index, const QVariant &value)
{
    m_write->bind(index, value);
    // Each value is also kept by number, since bindWords and lockCard read the row's texts and
    // CARDID back. execute clears them after each run.
    m_values.insert(index, value);
}

void SearchedWrite::bindWords()
{
    // Deletions and other purposes bind no words.
    if (m_wordsParameter == 0)
        return;
    const auto text = [&](const char *column) {
        // A column never bound reads as an empty text, because a missing entry gives an empty
        // QVariant.
        return m_values.value(int(m_table.columnNames().indexOf(QLatin1String(column))) + 1).toString();
    };
    const QStringList words = m_table.table == CardFile::tableDef().table
        ? Search::indexWords(
            {text("NAME"), text("ADDRESS"), text("ADDRESS2"), text("ADDRESS3"), text("CONTACT"), text("NOTES"), {}})
        : PostgresSearch::phoneWords(text("PHONE"), text("PHONETYPE"));
    m_write->bind(m_wordsParameter, PostgresSearch::arrayText(words));
}

Statement::Step SearchedWrite::next()
{
    // A write gives no rows: one step runs it and either ends or fails, keeping the error for
    // error().
    m_error = execute();
    return m_error ? Step::Failed : Step::End;
}

QVariant SearchedWrite::value(int column) const
{
    return m_write->value(column);
}

QVariantList SearchedWrite::row() const
{
    return m_write->row();
}

DriverError SearchedWrite::error() const
{
    return m_error;
}

DriverError SearchedWrite::execute(int unchanged)
{
    bindWords();
    // With a lock to take and no transaction open, the write opens its own, so lock and write
    // commit together and a failure rolls both back. Inside a caller's transaction, the caller
    // ends it.
    const bool own = !m_lockSql.isEmpty() && !m_connection.inTransaction();
    DriverError error = own ? m_connection.begin() : DriverError{};
    if (!error && !m_lockSql.isEmpty())
        error = lockCard();
    if (!error)
        error = m_write->execute(unchanged);
    else
        m_write->reset();
    if (own && error)
        m_connection.rollback();
    else if (own)
        error = m_connection.commit();
    // Cleared even on failure, so the next row starts from an empty set.
    m_values.clear();
    return error;
}

// ---- the connection's search ---------------------------------------------------------------

bool PostgresConnection::hasSearchIndex()
{
    // The index is used only while open, when the server held it, and when the stored sort rule is
    // SortKey::RuleVersion. Otherwise findCards falls back to the base class's search.
    return m_db && m_searchIndex && m_sortRule == SortKey::RuleVersion;
}

namespace {

// The rows a statement gives.
DriverError readAll(PostgresStatement *statement, QList<QVariantList> *rows)
{
    Statement::Step step;
    // Rows read before a failure stay in rows. The reset runs either way, so the statement can be
    // bound again.
    while ((step = statement->next()) == Statement::Step::Row)
        rows->append(statement->row());
    const DriverError error = step == Statement::Step::Failed ? statement->error() : DriverError{};
    statement->reset();
    return error;
}

} // namespace

DriverError PostgresConnection::findCards(const Search::Query &query, const QVariantList &after, int limit,
                                          QList<QVariantList> *rows)
{
    // Runs in pages: the counts choose the plan once, then each pass runs findSql from the last
    // row reached and keeps the cards the query matches. It stops at limit rows, or when a pass
    // returns fewer rows than it asked for.
    if (!hasSearchIndex())
        return Connection::findCards(query, after, limit, rows);
    const int nameKey = int(CardFile::tableDef().columnNames().indexOf(QStringLiteral("NAME_KEY")));
    // In findSql's rows VERSION follows the card's own columns, so its index equals their count.
    const int version = int(CardFile::tableDef().columns.size());
    bool exact = true;
    const QList<PostgresSearch::Lookup> lookups = PostgresSearch::lookups(query, &exact);
    QVariantList ranges;
    for (const PostgresSearch::Lookup &lookup : lookups)
        ranges << lookup.from << lookup.to;
    ReadScope reads(*this);

    // Driven by the word fewest cards hold, when few enough hold it (and the digits); else by
    // the name order.
    DriverError error;
    PostgresStatement *count = prepare(PostgresSearch::countSql(lookups.size()), false, &error);
    if (!count)
        return error;
    count->bindAll(ranges);
    QList<QVariantList> counts;
    if ((error = readAll(count, &counts)))
        return error;
    // The rarest non-alternative lookup drives. For example, counts 150 and 20000 pick the first.
    qsizetype driving = -1;
    bool few = true;
    for (qsizetype i = 0; i < lookups.size(); ++i) {
        const qint64 entries = counts.value(0).value(i).toLongLong();
        if (lookups.at(i).alternative)
            few = entries < PostgresSearch::countLimit();
        else if (driving < 0 || entries < counts.value(0).value(driving).toLongLong())
            driving = i;
    }
    // Name order drives instead when even the rarest reaches the cap, or when the digits do, since
    // the UNION takes all the digits' entries.
    if (!few || counts.value(0).value(driving).toLongLong() >= PostgresSearch::countLimit())
        driving = -1;

    // after is a card row, with its id at 0 and name at 1. The start key is put in findSql's
    // order: NAME_KEY, NAME, CARDID.
    QVariantList from =
        after.isEmpty() ? QVariantList() : QVariantList{after.value(nameKey), after.value(1), after.value(0)};
    while (rows->size() < limit) {
        PostgresStatement *find = prepare(PostgresSearch::findSql(lookups, driving, !from.isEmpty()), false, &error);
        if (!find)
            return error;
        // When the index alone decides, a pass asks only for the rows still needed. Otherwise
        // Search::matches may drop rows, so a pass asks for at least 32; for example, a limit of
        // 10 asks for 32.
        const int wanted = exact ? limit - int(rows->size()) : qMax(limit, 32);
        find->bind(1, wanted);
        if (!from.isEmpty())
            find->bindAll(from, 2);
        // Ranges start after $1, or after the three key values when paging, matching findSql's
        // numbering.
        find->bindAll(ranges, from.isEmpty() ? 2 : 5);
        QList<QVariantList> batch;
        if ((error = readAll(find, &batch)))
            return error;
        QList<QVariantList> cards;
        // Only columns up to VERSION are kept as the card.
        for (const QVariantList &row : std::as_const(batch))
            if (!row.value(0).isNull()) // an entry of a card being entered, not complete yet
                cards << row.mid(0, version + 1);
        QHash<qint64, QList<Search::CardText::Phone>> phones;
        // Phones are read only when Search::matches will test the cards. One query reads them for
        // the whole page, using an integer array literal.
        if (!exact && !cards.isEmpty()) {
            QStringList ids;
            for (const QVariantList &row : std::as_const(cards))
                ids << row.value(0).toString();
            PostgresStatement *read =
                prepare(QStringLiteral("SELECT CARDID, PHONE, PHONETYPE FROM Phone WHERE CARDID = ANY ($1::integer[])"),
                        false, &error);
            if (!read)
                return error;
            read->bind(1, QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
            QList<QVariantList> found;
            if ((error = readAll(read, &found)))
                return error;
            for (const QVariantList &phone : std::as_const(found))
                phones[phone.value(0).toLongLong()].append({phone.value(1).toString(), phone.value(2).toString()});
        }
        for (const QVariantList &row : std::as_const(cards)) {
            const Search::CardText card{row.value(1).toString(),
                                        row.value(2).toString(),
                                        row.value(3).toString(),
                                        row.value(4).toString(),
                                        row.value(5).toString(),
                                        row.value(6).toString(),
                                        phones.value(row.value(0).toLongLong())};
            if (exact || Search::matches(query, card)) {
                rows->append(row);
                if (rows->size() == limit)
                    return {};
            }
        }
        // A short pass means nothing is left.
        if (batch.size() < wanted)
            return {};
        // The next pass starts after this pass's last row, matched or not, so dropped rows are not
        // read again.
        from = batch.constLast().mid(version + 1);
    }
    return {};
}

DriverError PostgresConnection::fillSearchIndex()
{
    // A batch of rows read, then their words sent: a connection copying in can ask nothing.
    constexpr int Batch = 20000;
    const QStringList columns{QStringLiteral("WORD"), QStringLiteral("NAME_KEY"), QStringLiteral("NAME"),
                              QStringLiteral("CARDID"), QStringLiteral("PHONEID")};
    // Cards first, then phones. Each run of up to Batch rows is read in full before its COPY
    // opens, ordered by id so the next run starts after the last one.
    for (const bool cards : {true, false}) {
        DriverError error;
        PostgresStatement *read = prepare(
            cards
                ? QStringLiteral("SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES, NAME_KEY, 0 FROM "
                                 "Name WHERE CARDID > $1 ORDER BY CARDID LIMIT %1")
                      .arg(Batch)
                : QStringLiteral("SELECT p.PHONEID, p.CARDID, p.PHONE, p.PHONETYPE, n.NAME_KEY, n.NAME FROM Phone p "
                                 "JOIN Name n ON n.CARDID = p.CARDID WHERE p.PHONEID > $1 ORDER BY p.PHONEID LIMIT %1")
                      .arg(Batch),
            false, &error);
        if (!read)
            return error;
        // Starts below every 32-bit id, so the first run begins at the lowest.
        qint64 after = std::numeric_limits<qint32>::min();
        for (;;) {
            read->bind(1, after);
            QList<QVariantList> rows;
            if ((error = readAll(read, &rows)))
                return error;
            if (rows.isEmpty())
                break;
            if ((error = copyStart(PostgresSearch::Table, columns)))
                return error;
            for (const QVariantList &row : std::as_const(rows)) {
                const QStringList words = cards
                    ? PostgresSearch::cardWords(row)
                    : PostgresSearch::phoneWords(row.value(2).toString(), row.value(3).toString());
                // Columns go in the order WORD, NAME_KEY, NAME, CARDID, PHONEID. A card's entries
                // get PHONEID 0; a phone's take its card's name key and name from the join.
                const QVariantList entry = cards ? QVariantList{row.value(7), row.value(1), row.value(0), 0}
                                                 : QVariantList{row.value(4), row.value(5), row.value(1), row.value(0)};
                for (const QString &word : words)
                    if ((error = copyRow(QVariantList{word} + entry)))
                        return error;
            }
            if ((error = copyEnd()))
                return error;
            after = rows.constLast().value(0).toLongLong();
            // Progress is reported once per run.
            keyRebuildProgress(false);
        }
    }
    return {};
}

// Compares, run by run, the entries the rows would give against the entries held. For each kind,
// card or phone, it counts held entries with no counterpart (stale) and made ones not held
// (missing). Only the counts are reported, one line per kind that disagrees.
DriverError PostgresConnection::checkSearchIndex(QStringList *problems)
{
    if (!hasSearchIndex())
        return {};
    // The words the rows give against the words held, a run of cards at a time; a word held
    // for a card or phone that is not there is one of texts no longer there.
    constexpr int Batch = 5000;
    DriverError error;
    // Gives the highest CARDID among the next Batch cards. Each run is then the id range (after,
    // upto] that the other three queries share, with phones and entries taken by their CARDID.
    PostgresStatement *bound = prepare(
        QStringLiteral("SELECT max(CARDID) FROM (SELECT CARDID FROM Name WHERE CARDID > $1 ORDER BY CARDID LIMIT %1) r")
            .arg(Batch),
        false, &error);
    PostgresStatement *cards =
        prepare(QStringLiteral("SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES, "
                               "NAME_KEY FROM Name WHERE CARDID > $1 AND CARDID <= $2"),
                false, &error);
    PostgresStatement *phones =
        prepare(QStringLiteral("SELECT p.PHONEID, p.CARDID, p.PHONE, p.PHONETYPE, n.NAME_KEY, n.NAME FROM Phone p JOIN "
                               "Name n ON n.CARDID = p.CARDID WHERE p.CARDID > $1 AND p.CARDID <= $2"),
                false, &error);
    PostgresStatement *held = prepare(
        QStringLiteral("SELECT CARDID, PHONEID, WORD, NAME_KEY, NAME FROM %1 WHERE CARDID > $1 AND CARDID <= $2")
            .arg(PostgresSearch::Table),
        false, &error);
    if (!bound || !cards || !phones || !held)
        return error;
    // An entry with its card's place in the name order: one of a card renamed is stale too.
    const auto entry = [](const QVariant &card, const QVariant &phone, const QString &word, const QVariant &nameKey,
                          const QVariant &name) {
        // The card and phone ids are separated by spaces, so the phone id is the second field,
        // which is how missing entries are told apart by kind. The texts are separated by \x1f, so
        // spaces inside them cause no clash.
        return QStringLiteral("%1 %2 %3\x1f%4\x1f%5")
            .arg(card.toLongLong())
            .arg(phone.toLongLong())
            .arg(word, nameKey.toString(), name.toString());
    };
    const auto run = [](PostgresStatement *statement, const QVariantList &values,
                        const std::function<void(PostgresStatement *)> &each) {
        // Reset before binding and again after, so each statement, prepared once, runs again for
        // every run.
        statement->reset();
        statement->bindAll(values);
        Statement::Step step;
        while ((step = statement->next()) == Statement::Step::Row)
            each(statement);
        const DriverError failed = step == Statement::Step::Failed ? statement->error() : DriverError{};
        statement->reset();
        return failed;
    };
    ReadScope reads(*this);
    qint64 stale[2] = {0, 0}, missing[2] = {0, 0}; // of cards, of phones
    qint64 after = std::numeric_limits<qint32>::min();
    for (bool last = false; !last;) {
        // upto stays at the largest 32-bit value when no card is past after. That last run then
        // also compares entries whose CARDID lies beyond the last card, and the loop ends.
        qint64 upto = std::numeric_limits<qint32>::max();
        if ((error = run(bound, {after}, [&](PostgresStatement *s) {
                 if (!s->value(0).isNull())
                     upto = s->value(0).toLongLong();
             })))
            return error;
        last = upto == std::numeric_limits<qint32>::max();
        // Each key is counted, so equal keys on both sides are matched one to one.
        QHash<QString, int> made;
        error = run(cards, {after, upto}, [&](PostgresStatement *s) {
            for (const QString &word : PostgresSearch::cardWords(s->row()))
                ++made[entry(s->value(0), 0, word, s->value(7), s->value(1))];
        });
        if (!error)
            error = run(phones, {after, upto}, [&](PostgresStatement *s) {
                for (const QString &word : PostgresSearch::phoneWords(s->value(2).toString(), s->value(3).toString()))
                    ++made[entry(s->value(1), s->value(0), word, s->value(4), s->value(5))];
            });
        if (!error)
            error = run(held, {after, upto}, [&](PostgresStatement *s) {
                const QString key = entry(s->value(0), s->value(1), s->value(2).toString(), s->value(3), s->value(4));
                auto found = made.find(key);
                // Each held entry uses up one made entry; an extra copy, or an entry with no
                // counterpart, is stale.
                if (found != made.end() && found.value() > 0)
                    --found.value();
                else
                    ++stale[s->value(1).toLongLong() == 0 ? 0 : 1];
            });
        if (error)
            return error;
        // Whatever made entries remain unmatched are missing from the index.
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            missing[it.key().section(QLatin1Char(' '), 1, 1) == QLatin1String("0") ? 0 : 1] += it.value();
        after = upto;
    }
    for (int i = 0; i < 2; ++i)
        if (stale[i] || missing[i])
            problems->append(QStringLiteral("the search index of the %1 disagrees with them: %2 entries of "
                                            "texts no longer there, %3 of texts missing from it")
                                 .arg(i == 0 ? QStringLiteral("cards") : QStringLiteral("phones"))
                                 .arg(stale[i])
                                 .arg(missing[i]));
    return {};
}

} // namespace norva
