/*
 * Builds the SQL that creates, keeps in step, searches and checks two contentless FTS5 indexes,
 * and registers the two SQL functions their values are made with. Every generator walks the same
 * indexes() list, so each returns its statements in card-then-phone order. Writes are noted in a
 * pending table beside each index by the TEMP triggers, and flush() later swaps the noted rows'
 * old entries for their current values. registerFunctions must run on the connection before any
 * statement that fills an index.
 */
#include "SqliteSearch.h"
#include "SqliteCollation.h"
#include "data/Search.h"

#include <sqlite3.h>

namespace norva::SqliteSearch {

namespace {

// Word characters as Search::words has them; the texts come folded already. No prefix indexes:
// each would add about as much again as the index itself, and a word's start is found quickly
// enough among the index's sorted terms.
const QString Options = QStringLiteral("content='', columnsize=0, "
                                       "tokenize=\"unicode61 remove_diacritics 2 categories 'L* N* Co M* So'\"");

// One index's names and expressions; the n-th value fills the n-th FTS5 column and the n-th
// pending column.
struct Index {
    QString table;   // the FTS5 table
    QString pending; // rows changed since it was last brought up to date, with what it holds of them
    QString source;  // the table it indexes
    QString primary; // its rowid
    // The Added trigger leaves these NULL in a pending row, marking a row the index holds nothing
    // of; flush() and freshIndex() test the first one for that.
    QStringList columns;
    QStringList values; // made from new. / old. columns: %1 stands for the row
};

const QList<Index> &indexes()
{
    // Built once, on first call; its order is the order of every list returned here, which
    // indexRowsAbove relies on.
    static const QList<Index> list{
        {QStringLiteral("CardSearch"),
         QStringLiteral("CardSearchPending"),
         QStringLiteral("Name"),
         QStringLiteral("CARDID"),
         {QStringLiteral("NAME"), QStringLiteral("CONTACT"), QStringLiteral("ADDRESS"), QStringLiteral("ADDRESS2"),
          QStringLiteral("ADDRESS3"), QStringLiteral("NOTES")},
         {QStringLiteral("norva_index_text(%1NAME)"), QStringLiteral("norva_index_text(%1CONTACT)"),
          QStringLiteral("norva_index_text(%1ADDRESS)"), QStringLiteral("norva_index_text(%1ADDRESS2)"),
          QStringLiteral("norva_index_text(%1ADDRESS3)"), QStringLiteral("norva_index_text(%1NOTES)")}},
        {QStringLiteral("PhoneSearch"),
         QStringLiteral("PhoneSearchPending"),
         QStringLiteral("Phone"),
         QStringLiteral("PHONEID"),
         {QStringLiteral("PHONE"), QStringLiteral("PHONETYPE"), QStringLiteral("DIGITS")},
         {QStringLiteral("norva_index_text(%1PHONE)"), QStringLiteral("norva_index_text(%1PHONETYPE)"),
          QStringLiteral("norva_phone_digits(%1PHONE)")}},
    };
    return list;
}

// The name is a parameter so freshIndex can make a temp copy with the same columns and tokenizer.
QString create(const Index &index, const QString &name)
{
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, %3)")
        .arg(name, index.columns.join(QStringLiteral(", ")), Options);
}

// With "old." the first card value becomes norva_index_text(old.NAME); with an empty prefix,
// norva_index_text(NAME), for a SELECT from the source.
QString valuesOf(const Index &index, const QString &row)
{
    QStringList list;
    for (const QString &value : index.values)
        list << value.arg(row);
    return list.join(QStringLiteral(", "));
}

// Doubling quotes keeps a quote inside a token part of the string: tokens ann and o"k give "ann
// o""k".
QString ftsString(const QStringList &tokens)
{
    return QLatin1Char('"') + tokens.join(QLatin1Char(' ')).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

} // namespace

QStringList indexTables()
{
    QStringList list;
    for (const Index &index : indexes())
        list << index.table;
    return list;
}

QStringList indexContents()
{
    QStringList queries;
    for (const Index &index : indexes())
        queries << QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                       .arg(index.primary, valuesOf(index, QString()), index.source);
    return queries;
}

QStringList build()
{
    QStringList statements;
    for (const Index &index : indexes()) {
        const QString columns = index.columns.join(QStringLiteral(", "));
        statements
            << QStringLiteral("DROP TABLE IF EXISTS %1").arg(index.table) << create(index, index.table)
            << QStringLiteral("DROP TABLE IF EXISTS %1").arg(index.pending)
            << QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3)").arg(index.pending, index.primary, columns)
            << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5")
                   .arg(index.table, columns, index.primary, valuesOf(index, QString()), index.source)
            // One segment: smaller, and a search reads one list for each word.
            << QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(index.table);
    }
    return statements;
}

QStringList triggers()
{
    // Writing the index itself with every write costs more than the write: a row changed is
    // noted with what the index holds of it (nothing, for a new row) the first time it changes,
    // and the index catches up a batch at a time (flush()). Searches read the noted rows as
    // they are now.
    QStringList statements;
    for (const Index &index : indexes()) {
        const QString columns = index.columns.join(QStringLiteral(", "));
        const QString added =
            QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (new.%2);").arg(index.pending, index.primary);
        // OR IGNORE keeps a row's first note, which still matches what the index holds since it
        // last caught up, including an added row's empty note.
        const QString changed =
            QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (old.%2, %4);")
                .arg(index.pending, index.primary, columns, valuesOf(index, QStringLiteral("old.")));
        // The column each value reads is cut from its expression, so norva_index_text(%1NAME)
        // gives NAME; the digits value is skipped as it comes from PHONE, already compared. An
        // update touching no indexed column notes nothing.
        QStringList differ{QStringLiteral("old.%1 IS NOT new.%1").arg(index.primary)};
        for (const QString &value : index.values)
            if (!value.startsWith(QLatin1String("norva_phone_digits")))
                differ << QStringLiteral("old.%1 IS NOT new.%1")
                              .arg(value.section(QLatin1Char('('), 1).chopped(1).arg(QString()));
        // TEMP triggers live only in this connection, so each writer creates its own; IF NOT
        // EXISTS lets it run the list again.
        const QString prefix = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1_%2 AFTER %3 ON main.%4 ");
        statements << prefix.arg(index.table, QStringLiteral("Added"), QStringLiteral("INSERT"), index.source)
                + QStringLiteral("BEGIN ") + added + QStringLiteral(" END")
                   << prefix.arg(index.table, QStringLiteral("Changed"), QStringLiteral("UPDATE"), index.source)
                + QStringLiteral("WHEN ") + differ.join(QStringLiteral(" OR ")) + QStringLiteral(" BEGIN ") + changed
                + QStringLiteral(" END")
                   << prefix.arg(index.table, QStringLiteral("Deleted"), QStringLiteral("DELETE"), index.source)
                + QStringLiteral("BEGIN ") + changed + QStringLiteral(" END");
    }
    return statements;
}

int &pendingLimit()
{
    static int limit = 256;
    return limit;
}

QString pendingCount()
{
    QStringList counts;
    for (const Index &index : indexes())
        counts << QStringLiteral("(SELECT count(*) FROM %1)").arg(index.pending);
    return QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + "));
}

// The order matters: FTS5's 'delete' command needs the exact values a row was indexed with, which
// only the pending rows hold, so they are cleared last; rows noted as added are skipped, having no
// entry, and deleted rows are not re-indexed since they are gone from the source.
QStringList flush()
{
    QStringList statements;
    for (const Index &index : indexes()) {
        const QString columns = index.columns.join(QStringLiteral(", "));
        statements << QStringLiteral(
                          "INSERT INTO %1 (%1, rowid, %2) SELECT 'delete', %3, %2 FROM %4 WHERE %5 IS NOT NULL")
                          .arg(index.table, columns, index.primary, index.pending, index.columns.first())
                   << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5 WHERE %3 IN (SELECT %3 FROM %6)")
                          .arg(index.table, columns, index.primary, valuesOf(index, QString()), index.source,
                               index.pending)
                   << QStringLiteral("DELETE FROM %1").arg(index.pending);
    }
    return statements;
}

QStringList stopNotingAdded()
{
    QStringList statements;
    for (const Index &index : indexes())
        statements << QStringLiteral("DROP TRIGGER IF EXISTS temp.%1_Added").arg(index.table);
    return statements;
}

// One row, a column per index; coalesce makes an empty table's highest 0.
QString highestRows()
{
    QStringList columns;
    for (const Index &index : indexes())
        columns << QStringLiteral("(SELECT coalesce(max(%1), 0) FROM %2)").arg(index.primary, index.source);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
}

// highest[i] goes with the i-th index, up to the shorter list: with {120, 340}, cards above CARDID
// 120 and phones above PHONEID 340 are indexed at once.
QStringList indexRowsAbove(const QList<qint64> &highest)
{
    QStringList statements;
    for (qsizetype i = 0; i < indexes().size() && i < highest.size(); ++i) {
        const Index &index = indexes().at(i);
        statements << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5 WHERE %3 > %6")
                          .arg(index.table, index.columns.join(QStringLiteral(", ")), index.primary,
                               valuesOf(index, QString()), index.source)
                          .arg(highest.at(i));
    }
    return statements;
}

// A card counts when it is noted itself or owns a noted phone still in Phone.
QString pendingCards()
{
    return QStringLiteral("SELECT CARDID FROM CardSearchPending UNION SELECT CARDID FROM Phone WHERE PHONEID IN "
                          "(SELECT PHONEID FROM PhoneSearchPending)");
}

// Every term must match the card's text or one of its phones. SQLite evaluates compound SELECTs
// left to right, so with two terms and digits the hits are ((?5 INTERSECT ?6) UNION ?7), less the
// changed cards, plus the JSON array in ?8.
QString findSql(int terms, bool digits)
{
    const auto termSql = [](int parameter) {
        return QStringLiteral("SELECT id FROM (SELECT rowid AS id FROM CardSearch WHERE CardSearch MATCH ?%1 "
                              "UNION SELECT CARDID AS id FROM Phone WHERE PHONEID IN "
                              "(SELECT rowid FROM PhoneSearch WHERE PhoneSearch MATCH ?%1))")
            .arg(parameter);
    };
    QStringList parts;
    for (int i = 0; i < terms; ++i)
        parts << termSql(5 + i);
    QString hits = parts.join(QStringLiteral(" INTERSECT "));
    if (digits)
        hits += QStringLiteral(" UNION SELECT CARDID FROM Phone WHERE PHONEID IN "
                               "(SELECT rowid FROM PhoneSearch WHERE PhoneSearch MATCH ?%1)")
                    .arg(5 + terms);
    // ?2 null: from the start. The cards changed since the index caught up are left to the
    // caller, who tests them as they are now: those that match come in ?(last) (a JSON array).
    return QStringLiteral("WITH hits(id) AS (%1 EXCEPT SELECT CARDID FROM (%2) UNION SELECT value FROM json_each(?%3)) "
                          "SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES, "
                          "NAME_KEY, CONTACT_KEY, VERSION FROM Name WHERE CARDID IN hits AND VERSION > 0 "
                          "AND rtrim(NAME) <> '' AND (?2 IS NULL OR (NAME_KEY, NAME, CARDID) > (?2, ?3, ?4)) "
                          "ORDER BY NAME_KEY, NAME, CARDID LIMIT ?1")
        .arg(hits, pendingCards())
        .arg(5 + terms + (digits ? 1 : 0));
}

// The order matches findSql's parameters. A term not marked phrase matches as a prefix: {ann}
// gives "ann"*; digits 555 give DIGITS : "555"*, limited to that column.
QStringList matchTexts(const Search::Query &query)
{
    QStringList texts;
    for (const Search::Term &term : query.terms)
        texts << ftsString(term.tokens) + (term.phrase ? QString() : QStringLiteral("*"));
    if (!query.digits.isEmpty())
        texts << QStringLiteral("DIGITS : ") + ftsString({query.digits}) + QLatin1Char('*');
    return texts;
}

// The fresh copy holds what the index should: current values of rows not noted, and the noted
// rows' old values where there are any, so pending changes show no disagreement. fts5vocab
// instance tables then list each entry of both.
QStringList freshIndex()
{
    QStringList statements;
    for (const Index &index : indexes()) {
        const QString fresh = QStringLiteral("temp.%1_Fresh").arg(index.table);
        statements
            << QStringLiteral("DROP TABLE IF EXISTS %1").arg(fresh)
            << create(index, fresh)
            // The rows noted since the index caught up, as it holds them.
            << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM main.%5 WHERE %3 NOT IN "
                              "(SELECT %3 FROM main.%6) UNION ALL SELECT %3, %2 FROM main.%6 WHERE %7 IS NOT NULL")
                   .arg(fresh, index.columns.join(QStringLiteral(", ")), index.primary, valuesOf(index, QString()),
                        index.source, index.pending, index.columns.first())
            << QStringLiteral("DROP TABLE IF EXISTS temp.%1_Held").arg(index.table)
            << QStringLiteral("DROP TABLE IF EXISTS temp.%1_Made").arg(index.table)
            << QStringLiteral("CREATE VIRTUAL TABLE temp.%1_Held USING fts5vocab(main, %1, instance)").arg(index.table)
            << QStringLiteral("CREATE VIRTUAL TABLE temp.%1_Made USING fts5vocab(temp, %1_Fresh, instance)")
                   .arg(index.table);
    }
    return statements;
}

// Both counts are 0 when the index agrees with its rows; freshIndex() must have run first.
QString disagreements(const QString &table)
{
    return QStringLiteral(
               "SELECT (SELECT count(*) FROM (SELECT * FROM temp.%1_Held EXCEPT SELECT * FROM temp.%1_Made)), "
               "(SELECT count(*) FROM (SELECT * FROM temp.%1_Made EXCEPT SELECT * FROM temp.%1_Held))")
        .arg(table);
}

// norva_index_text is registered only if norva_phone_digits was; the result is the first failing
// code, or SQLITE_OK.
int registerFunctions(sqlite3 *db)
{
    const auto digits = [](sqlite3_context *context, int, sqlite3_value **values) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
        const QByteArray forms = Search::phoneDigitsJoined(QByteArrayView(text, sqlite3_value_bytes(values[0])));
        // SQLITE_TRANSIENT makes SQLite copy the text, as forms goes when the function returns.
        sqlite3_result_text(context, forms.constData(), int(forms.size()), SQLITE_TRANSIENT);
    };
    // The tokenizer lowercases ASCII letters, all the fold does to ASCII: such a text goes in as
    // it is, and only the others are folded (by the rule the search folds what it looks for by).
    const auto indexText = [](sqlite3_context *context, int, sqlite3_value **values) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
        const int bytes = sqlite3_value_bytes(values[0]);
        if (isAsciiText(text, bytes))
            sqlite3_result_value(context, values[0]);
        else
            resultFold(context, text, bytes);
    };
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const int result =
        sqlite3_create_function_v2(db, "norva_phone_digits", 1, flags, nullptr, digits, nullptr, nullptr, nullptr);
    return result != SQLITE_OK
        ? result
        : sqlite3_create_function_v2(db, "norva_index_text", 1, flags, nullptr, indexText, nullptr, nullptr, nullptr);
}

} // namespace norva::SqliteSearch
