/*
 * Runs the copy subcommand, which copies every complete card and phone from one phone book into an
 * empty one, file or server, inside one adding transaction. Both stores are opened with their
 * tables checked, and a missing target or target table is created. The source must use this
 * program's sort rule, and the target must hold no card. Cards are copied first, collecting the
 * numbers of primed cards so that their phones are left out, and sort keys are remade from their
 * texts. A server target takes rows through COPY, with keys dropped beforehand and remade
 * afterwards. Any failure rolls back, releases and removes a target file made for the copy.
 */
#include "CopyCommand.h"
#include "CardFile.h"
#include "CommandContext.h"
#include "DataFile.h"
#include "FileTarget.h"
#include "PhoneFile.h"
#include "SortKey.h"
#include "postgres/PostgresConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace norva {

namespace {

using Purpose = StatementRequest::Purpose;

// Rows are read and written this many at a time: memory stays the same whatever the size.
constexpr int BatchRows = 2000;

// Server locations stay as given and file paths are made absolute, so the check for copying onto
// itself also catches one file named relatively and absolutely.
QString display(const QString &location)
{
    return DataFile::isServer(location) ? location : QFileInfo(location).absoluteFilePath();
}

// Where rows go: the server's COPY protocol, or the driver's own add statement.
class RowSink {
public:
    RowSink(Connection &target, PostgresConnection *server) : m_target(target), m_server(server) {}
    // Must run before add for each table: a server starts COPY with the table's columns plus
    // VERSION, and any other store prepares its Add statement.
    DriverError start(const TableDef &table)
    {
        m_table = &table;
        if (m_server)
            return m_server->copyStart(table.table, table.columnNames() + QStringList{QStringLiteral("VERSION")});
        DriverError error;
        m_add = m_target.statement(table, StatementRequest{Purpose::Add}, &error);
        return error;
    }
    DriverError add(const QVariantList &row)
    {
        if (m_server)
            return m_server->copyRow(row);
        // The one Add statement is reused for every row, so it is reset before each row's values
        // are bound.
        m_add->reset();
        m_add->bindAll(row);
        return m_add->execute();
    }
    // Only COPY has an end; for the other sink, rows are already written by each execute.
    DriverError end() { return m_server ? m_server->copyEnd() : DriverError{}; }

private:
    Connection &m_target;
    PostgresConnection *m_server;
    const TableDef *m_table = nullptr;
    Statement *m_add = nullptr;
};

// Copies the complete rows of a table in the order of its number; skip tells rows to leave
// out (their parent is a primed card). Primed rows are on somebody's form: not copied.
DriverError copyTable(Connection &source, const TableDef &table, int idKey, RowSink &sink, CommandContext &command,
                      QSet<qint64> *primed, const QSet<qint64> &skipParents, int parentColumn, qint64 *copied)
{
    if (DriverError error = sink.start(table))
        return error;
    // The first page reads from the start of the number key; later pages are bounded and
    // exclusive, continuing strictly after the last number read.
    StatementRequest first{Purpose::Page};
    first.key = idKey;
    StatementRequest onward = first;
    onward.bounded = true;
    qint64 last = 0;
    bool started = false;
    const int columns = int(table.columns.size());
    // Each pair holds a SortKey column and the position of its source text: a key column at 3
    // whose source is at 1 gives {3, 1}.
    QList<std::pair<int, int>> keys; // a sort key's column and its text's
    for (int i = 0; i < columns; ++i)
        if (table.columns.at(i).type == ColumnType::SortKey)
            keys.append({i, int(table.columnNames().indexOf(table.columns.at(i).source))});
    for (;;) {
        DriverError error;
        Statement *page = source.statement(table, started ? onward : first, &error);
        if (!page)
            return error;
        // ?1 is the page limit and ?2 the last number read.
        page->bind(1, BatchRows);
        if (started)
            page->bind(2, last);
        int rows = 0;
        Statement::Step step;
        while ((step = page->next()) == Statement::Step::Row) {
            ++rows;
            QVariantList row = page->row();
            // The last number is taken before any row is skipped, so the next page continues past
            // primed and skipped rows too.
            last = row.at(0).toLongLong();
            const qint64 version = row.at(columns).toLongLong();
            // A version below FirstVersion marks a primed row; its number is recorded only when a
            // set is passed, which is for cards.
            if (version < FirstVersion) {
                if (primed)
                    primed->insert(last);
                continue;
            }
            if (parentColumn >= 0 && skipParents.contains(row.at(parentColumn).toLongLong()))
                continue;
            // Keys made again by this program's rule, whatever the source holds.
            for (const auto &[key, text] : keys)
                row[key] = SortKey::fold(row.at(text).toString());
            if (DriverError error = sink.add(row))
                return error;
            ++*copied;
        }
        if (step == Statement::Step::Failed)
            return page->error();
        page->reset();
        started = true;
        // Reported after each page: the table and the running count of rows copied.
        command.progress(QStringLiteral("copying %1: %2").arg(table.table).arg(*copied));
        // A short page is the last one. For example, 4500 rows read as 2000, 2000 and 500; exactly
        // 4000 needs a fourth, empty page before stopping.
        if (rows < BatchRows)
            break;
    }
    return sink.end();
}

// Opens a store for the copy with its tables checked; a target without them gets them.
DriverError openStore(Connection &store, bool target)
{
    DriverError error = store.acquire(target ? OpenMode::ReadWrite : OpenMode::ReadOnly);
    // Only for the target: createTable makes the missing file, and then the connection is acquired
    // again.
    if (error.code == DriverCode::FileNotFound && target) {
        error = store.createTable(CardFile::tableDef());
        if (!error)
            error = store.acquire(OpenMode::ReadWrite);
    }
    if (error)
        return error;
    // A table missing from the target is created and checked again; in the source, FileNotFound
    // stays an error.
    for (const TableDef *table : DataFile::tables()) {
        error = store.checkTable(*table);
        if (error.code == DriverCode::FileNotFound && target) {
            error = store.createTable(*table);
            if (!error)
                error = store.checkTable(*table);
        }
        if (error)
            return error;
    }
    return {};
}

} // namespace

int runCopy(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    // Exactly two locations are accepted, and neither may begin with '-'.
    if (args.size() != 2 || args.first().startsWith(QLatin1Char('-')) || args.last().startsWith(QLatin1Char('-')))
        return command.usage(QStringLiteral("copy"), QStringLiteral("FROM TO"));
    const QString from = display(args.first()), to = display(args.last());
    for (const QString &location : {from, to}) {
        if (const QString refusal = DataFile::locationRefusal(location); !refusal.isEmpty())
            return command.refuse(refusal);
        if (!DataFile::isServer(location) && !isRegularOrAbsent(location))
            return command.refuse(location + QStringLiteral(": not a regular file"));
    }
    if (from == to)
        return command.refuse(QStringLiteral("cannot copy %1 onto itself").arg(from));
    if (!DataFile::isServer(from) && !QFileInfo::exists(from))
        return command.refuse(from + QStringLiteral(": no such file"));

    const std::unique_ptr<Connection> source = DataFile::connect(from);
    if (DriverError error = openStore(*source, false))
        return command.refuse(QStringLiteral("%1: cannot be read as a phone book: %2").arg(from, error.errorText()));
    // A source whose keys were made by another rule is refused rather than copied.
    if (source->sortRule() != SortKey::RuleVersion)
        return command.refuse(QStringLiteral("%1 is sorted by another program's rule: open it with this program "
                                             "first")
                                  .arg(from));

    // Decided before openStore creates the file, so that fail removes only a file this command
    // made.
    const bool newFile = !DataFile::isServer(to) && !QFileInfo::exists(to);
    const std::unique_ptr<Connection> target = DataFile::connect(to);
    // Connections are acquired once for each table, so release runs until the connection is closed
    // before the file can be removed.
    const auto fail = [&](const QString &reason) {
        target->rollback();
        while (target->isOpen())
            target->release();
        if (newFile)
            QFile::remove(to); // made for the copy: nothing half made stays
        return command.refuse(reason);
    };
    if (DriverError error = openStore(*target, true))
        return fail(QStringLiteral("%1: cannot be written: %2").arg(to, error.errorText()));
    DriverError error;
    // A row here means the target already holds cards, End means it is empty, and Failed refuses
    // with the statement's or the preparation's error.
    Statement *any = target->statement(CardFile::tableDef(), StatementRequest{Purpose::Any}, &error);
    const Statement::Step held = any ? any->next() : Statement::Step::Failed;
    if (any)
        any->reset();
    if (held == Statement::Step::Failed)
        return fail(
            QStringLiteral("%1: cannot be read: %2").arg(to, any ? any->error().errorText() : error.errorText()));
    if (held == Statement::Step::Row) {
        // The target is only released: no transaction has begun, and the file holds cards, so
        // nothing is removed.
        while (target->isOpen())
            target->release();
        return command.refuse(
            QStringLiteral("%1 already holds cards: copy into an empty phone book, nothing was changed").arg(to));
    }

    // Non-null only for a server target, which selects the COPY path and the key handling below.
    auto *server = dynamic_cast<PostgresConnection *>(target.get());
    RowSink sink(*target, server);
    qint64 cards = 0, phones = 0;
    QSet<qint64> primed;
    // The source reads stay in one state across both tables, so the phones match the cards read.
    ReadScope together(*source); // one state of the source throughout
    // An adding transaction, because rows only go into empty tables.
    if ((error = target->beginAdding()))
        return fail(QStringLiteral("%1: cannot be written: %2").arg(to, error.errorText()));
    QList<TableDef> tables;
    for (const TableDef *table : DataFile::tables())
        tables << *table;
    // Into a server's empty tables, keys and links are made once after the rows, not row by row.
    if (server)
        error = server->dropKeys(tables);
    if (!error)
        error = copyTable(*source, CardFile::tableDef(), CardFile::IdKey, sink, command, &primed, {}, -1, &cards);
    // Phones whose CARDID is a primed card are skipped; phones' own primed rows are not collected.
    if (!error)
        error = copyTable(*source, PhoneFile::tableDef(), PhoneFile::IdKey, sink, command, nullptr, primed,
                          int(PhoneFile::tableDef().columnNames().indexOf(QStringLiteral("CARDID"))), &phones);
    if (!error && server)
        error = server->remakeKeys(tables);
    // After the keys are remade, each table's numbers are caught up, stopping at the first error.
    if (!error && server) {
        for (const TableDef &table : std::as_const(tables))
            if (!error)
                error = server->catchUpNumbers(table);
    }
    // The progress line is cleared before any verdict line.
    command.endProgress();
    // Commits only when every step succeeded; a failed commit also goes through fail, so a new
    // target file is removed.
    if (!error)
        error = target->commit();
    if (error)
        return fail(QStringLiteral("cannot copy %1 to %2: %3; nothing was copied").arg(from, to, error.errorText()));
    while (target->isOpen())
        target->release();
    out << "copied " << cards << (cards == 1 ? " card and " : " cards and ") << phones
        << (phones == 1 ? " phone" : " phones") << " from " << from << " to " << to << '\n';
    return ExitSucceeded;
}

} // namespace norva
