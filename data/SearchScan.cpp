// The search without an index: every card in name order, tested with Search::matches. Any
// driver has it through the statements every driver prepares.

#include "CardFile.h"
#include "Connection.h"
#include "PhoneFile.h"
#include "Search.h"
#include "SortKey.h"

namespace norva {

namespace {

// Rows asked for per page, for cards and for phones alike; a page shorter than this is the last
// one.
constexpr int Batch = 256;

// The column's position is looked up by name in the table's column list; a name not in the list
// gives -1, and row.value(-1) is an empty QVariant.
QVariant columnOf(const TableDef &table, const QVariantList &row, const QString &name)
{
    return row.value(table.columnNames().indexOf(name));
}

// The table as the file holds it: a file of the first sort rule is read in its own layout.
TableDef layoutOf(Connection &connection, const TableDef &table)
{
    return connection.sortRule() < SortKey::RuleVersion ? table.firstRuleLayout() : table;
}

// The row's values for the key's columns in key order: bound after the page limit as the bound of
// the next page.
QVariantList keyValues(const TableDef &table, int key, const QVariantList &row)
{
    QVariantList values;
    for (const QString &column : table.keys.at(key).columns)
        values << columnOf(table, row, column);
    return values;
}

// The card's phones as the search reads them.
DriverError readPhones(Connection &connection, qint32 cardId, QList<Search::CardText::Phone> *phones)
{
    // Pages through the phones in CardKey order, starting after a bound that sorts before any
    // phone of the card. Each page starts after the last row read and ends at the first row of
    // another card.
    const TableDef table = layoutOf(connection, PhoneFile::tableDef());
    StatementRequest request;
    request.purpose = StatementRequest::Purpose::Page;
    request.key = PhoneFile::CardKey;
    request.bounded = true;
    request.inclusive = false;
    QVariantList from{cardId, QString(), 0}; // before the card's first phone
    for (;;) {
        DriverError error;
        Statement *page = connection.statement(table, request, &error);
        if (!page)
            return error;
        page->bind(1, Batch);
        page->bindAll(from, 2);
        int read = 0;
        Statement::Step step;
        while ((step = page->next()) == Statement::Step::Row) {
            const QVariantList row = page->row();
            // A row of another card means every phone of this card has been read; the statement is
            // reset before returning.
            if (columnOf(table, row, QStringLiteral("CARDID")).toInt() != cardId) {
                page->reset();
                return {};
            }
            phones->append({columnOf(table, row, QStringLiteral("PHONE")).toString(),
                            columnOf(table, row, QStringLiteral("PHONETYPE")).toString()});
            // The next page starts after this row, as the request is not inclusive.
            from = keyValues(table, PhoneFile::CardKey, row);
            ++read;
        }
        const DriverError failed = step == Statement::Step::Failed ? page->error() : DriverError{};
        page->reset();
        // A failed step returns its error; a short page means no more phones.
        if (failed || read < Batch)
            return failed;
    }
}

} // namespace

DriverError Connection::findCards(const Search::Query &query, const QVariantList &after, int limit,
                                  QList<QVariantList> *rows)
{
    const TableDef table = layoutOf(*this, CardFile::tableDef());
    // The row holds one value past the table's columns, read below as the record's version.
    const qsizetype version = table.columns.size();
    StatementRequest request;
    request.purpose = StatementRequest::Purpose::Page;
    request.key = CardFile::NameKey;
    request.bounded = !after.isEmpty();
    QVariantList from = after.isEmpty() ? QVariantList() : keyValues(table, CardFile::NameKey, after);
    ReadScope reads(*this);
    while (rows->size() < limit) {
        DriverError error;
        Statement *page = statement(table, request, &error);
        if (!page)
            return error;
        page->bind(1, Batch);
        if (request.bounded)
            page->bindAll(from, 2);
        // The whole page is collected and its statement reset before readPhones runs its own
        // statements for each card.
        QList<QVariantList> batch;
        Statement::Step step;
        while ((step = page->next()) == Statement::Step::Row)
            batch << page->row();
        const DriverError failed = step == Statement::Step::Failed ? page->error() : DriverError{};
        page->reset();
        if (failed)
            return failed;
        for (const QVariantList &row : std::as_const(batch)) {
            // The bound moves past every row, primed or not matching alike, so the next page never
            // reads a row twice.
            from = keyValues(table, CardFile::NameKey, row);
            if (row.value(version).toLongLong() <= 0)
                continue; // primed: on a form, not a card yet
            Search::CardText card{columnOf(table, row, QStringLiteral("NAME")).toString(),
                                  columnOf(table, row, QStringLiteral("ADDRESS")).toString(),
                                  columnOf(table, row, QStringLiteral("ADDRESS2")).toString(),
                                  columnOf(table, row, QStringLiteral("ADDRESS3")).toString(),
                                  columnOf(table, row, QStringLiteral("CONTACT")).toString(),
                                  columnOf(table, row, QStringLiteral("NOTES")).toString(),
                                  {}};
            if (DriverError error =
                    readPhones(*this, columnOf(table, row, QStringLiteral("CARDID")).toInt(), &card.phones))
                return error;
            if (Search::matches(query, card)) {
                rows->append(row);
                // At the limit the rest of the batch is left unread; a caller goes on by passing
                // the last row returned as after.
                if (rows->size() == limit)
                    return {};
            }
        }
        if (batch.size() < Batch)
            return {};
        // Every page after the first starts after the last row read, even when the first started
        // from the beginning.
        request.bounded = true;
    }
    return {};
}

} // namespace norva
