// The schema side of the SQLite driver: checking a table when it opens, creating it, rebuilding
// its keys, and the mending of files made by earlier versions.

#include "SqliteConnection.h"
#include "SqliteSchema.h"
#include "SqliteSearch.h"
#include "Stations.h"
#include "data/Collation.h"
#include "data/DamagedFile.h"
#include "data/CardFile.h"
#include "data/DataFile.h"
#include "data/Search.h"
#include "data/SortKey.h"

#include <QMap>
#include <QSet>
#include <sqlite3.h>

namespace norva {

namespace {

// Primed rows nobody filled in for this long are leftovers of a station that was killed.
constexpr qint64 LeftoverAgeSeconds = 24 * 60 * 60;

DriverError foreignFile()
{
    return DriverError::of(DriverCode::FileSystemError);
}

// Keeps the rows whose parent is gone under a new parent row named for them. Run while the
// parent table has the layout `parent` (a parent in the program's layout gets its sort keys).
QStringList keepOrphans(const TableDef &table, const TableDef &parent)
{
    QStringList statements;
    for (const ParentLink &link : table.parents) {
        if (link.parent != parent.table)
            continue;
        // The number is a subquery's: an aggregate over no rows would still give a row, and
        // number 1 again.
        QStringList columns{link.column, link.labelColumn},
            values{QStringLiteral("(SELECT ifnull(max(%1), 0) + 1 FROM %2)").arg(link.column, link.parent),
                   QStringLiteral("'%1'").arg(link.orphanLabel)};
        for (const ColumnDef &column : parent.columns) {
            if (column.type != ColumnType::SortKey)
                continue;
            columns << column.name;
            values << QStringLiteral("norva_fold('%1')")
                          .arg(column.source == link.labelColumn ? link.orphanLabel : QString());
        }
        const QString orphans = QStringLiteral("%1 NOT IN (SELECT %1 FROM %2)").arg(link.column, link.parent);
        const QString holder = QStringLiteral("(SELECT max(%1) FROM %2 WHERE %3 = '%4')")
                                   .arg(link.column, link.parent, link.labelColumn, link.orphanLabel);
        statements << QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE EXISTS (SELECT 1 FROM %4 WHERE %5)")
                          .arg(link.parent, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                               table.table, orphans)
                   << QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4").arg(table.table, link.column, holder, orphans);
    }
    return statements;
}

const TableDef *fileTable(const QString &name)
{
    for (const TableDef *table : DataFile::tables())
        if (table->table == name)
            return table;
    return nullptr;
}

QString ifNotExists(QString sql)
{
    return sql.replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "))
        .replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
}

} // namespace

bool SqliteConnection::holdsRows(const QString &table)
{
    SqliteStatement *any = prepare(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(table));
    const bool found = any && any->next() == Statement::Step::Row;
    if (any)
        any->reset();
    return found;
}

bool SqliteConnection::holdsTable(const QString &table)
{
    SqliteStatement *found =
        prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    if (!found)
        return false;
    found->bind(1, table);
    const bool held = found->next() == Statement::Step::Row;
    found->reset();
    return held;
}

// The table as the file holds it. Anything the program did not make (another column, a
// trigger, a view in its place, an index of its own) makes the file a foreign one.
SqliteConnection::TableState SqliteConnection::tableState(const TableDef &table, QHash<QString, QString> *indexes,
                                                          DriverError *error)
{
    SqliteStatement *schema =
        prepare(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
                               "OR name = ?1 COLLATE NOCASE"),
                error);
    if (!schema)
        return TableState::Foreign;
    schema->bind(1, table.table);
    QString tableSql;
    bool strange = false;
    Statement::Step step;
    while ((step = schema->next()) == Statement::Step::Row) {
        const QString type = schema->value(0).toString();
        if (type == QLatin1String("table"))
            tableSql = SqliteSchema::normalized(schema->value(2).toString());
        else if (type == QLatin1String("index") && !schema->value(2).isNull())
            indexes->insert(schema->value(1).toString().toCaseFolded(),
                            SqliteSchema::normalized(schema->value(2).toString()));
        else if (type != QLatin1String("index"))
            strange = true; // a trigger or a view
    }
    if (step == Statement::Step::Failed) {
        *error = schema->error();
        if (error->code == DriverCode::RecordIsAlreadyHeld)
            *error = DriverError::of(DriverCode::AccessDenied);
        return TableState::Foreign;
    }
    schema->reset();

    QSet<QString> ours{SqliteSchema::primedIndexName(table).toCaseFolded()};
    for (const KeyDef &key : table.keys)
        ours << table.indexName(key).toCaseFolded();
    for (auto it = indexes->cbegin(); it != indexes->cend(); ++it)
        strange = strange || !ours.contains(it.key());
    if (strange)
        return TableState::Foreign;
    if (tableSql.isEmpty()) {
        // Rows that belong to rows of this table cannot have lost them all.
        for (const ChildLink &child : table.children)
            if (holdsRows(child.table))
                return TableState::Foreign;
        return TableState::Missing;
    }
    if (tableSql == SqliteSchema::normalized(SqliteSchema::createTable(table)))
        return TableState::Current;
    if (!table.parents.isEmpty() && tableSql == SqliteSchema::normalized(SqliteSchema::createTable(table, false)))
        return TableState::WithoutLinks;
    return TableState::Foreign;
}

DriverError SqliteConnection::checkTable(const TableDef &wanted)
{
    DriverError error;
    m_sortRule = fileSortRule(&error);
    if (error)
        return error.code == DriverCode::RecordIsAlreadyHeld ? DriverError::of(DriverCode::AccessDenied) : error;
    // A file sorted by the first rule holds its tables as that rule had them.
    const TableDef table = m_sortRule < SortKey::RuleVersion ? wanted.firstRuleLayout() : wanted;
    QHash<QString, QString> indexes;
    switch (tableState(table, &indexes, &error)) {
    case TableState::Foreign: return error ? error : foreignFile();
    case TableState::Missing: return DriverError::of(DriverCode::FileNotFound);
    case TableState::WithoutLinks:
        if (!m_readOnly && !DamagedFile::found() && m_sortRule == SortKey::RuleVersion) {
            if (DriverError error = addLinks(table))
                return error;
            indexes.clear();
            tableState(table, &indexes, &error);
        }
        break;
    case TableState::Current: break;
    }

    // Writing a file sorted by another rule would mix two orders in one key.
    if (!m_readOnly && m_sortRule > SortKey::RuleVersion)
        return DriverError::of(DriverCode::NewerSortRule);
    if (!m_readOnly && m_sortRule < SortKey::RuleVersion && !DamagedFile::found())
        return DriverError::of(DriverCode::OlderSortRule);

    // A missing or altered key must be rebuilt.
    bool keysIntact = true;
    for (const KeyDef &key : table.keys) {
        if (!table.hasIndex(key))
            continue;
        const QString wanted =
            SqliteSchema::normalized(SqliteSchema::createIndexes(TableDef{table.table, table.columns, {key}}).value(0));
        keysIntact = keysIntact && indexes.value(table.indexName(key).toCaseFolded()) == wanted;
    }
    if (!keysIntact)
        return DriverError::of(DriverCode::KeyFileMustBeRebuilt);
    if (!m_readOnly && !DamagedFile::found() && m_sortRule == SortKey::RuleVersion) {
        // The index of primed rows came later than the keys: files without it get it quietly.
        if (!indexes.contains(SqliteSchema::primedIndexName(table).toCaseFolded()))
            exec(ifNotExists(SqliteSchema::createIndexes(table).constLast()));
        removeLeftovers(table);
        // The index needs both tables. A build that cannot be done now (another station
        // writing meanwhile) is done at a later open; searches scan until then.
        if (!m_searchIndex && holdsTable(QStringLiteral("Name")) && holdsTable(QStringLiteral("Phone")))
            buildSearchIndex();
    }
    return {};
}

// Rebuilds the table with its parent links enforced by the file, in one transaction. Rows whose
// parent is gone are kept under a new parent row named for them, never dropped.
DriverError SqliteConnection::addLinks(const TableDef &table)
{
    // Links cannot be switched while a transaction runs, and must be off while a table is
    // rebuilt under its own name.
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    QStringList statements;
    const QString saved = table.table + QStringLiteral("_Saved");
    for (const ParentLink &link : table.parents)
        if (const TableDef *parent = fileTable(link.parent))
            statements << keepOrphans(table, *parent);
    // Copied aside and back rather than renamed, so the table's SQL stays as the program writes it.
    const QString columns = table.columnNames().join(QStringLiteral(", ")) + QStringLiteral(", VERSION");
    statements << QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM %3").arg(saved, columns, table.table)
               << QStringLiteral("DROP TABLE %1").arg(table.table) << SqliteSchema::createTable(table)
               << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(table.table, columns, saved)
               << QStringLiteral("DROP TABLE %1").arg(saved) << SqliteSchema::createIndexes(table);
    const DriverError error = execInTransaction(statements);
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    m_searchTriggers = false; // they went with the table
    return error;
}

void SqliteConnection::removeLeftovers(const TableDef &table)
{
    // Both kinds of leftover are primed rows. Most opens find none, and one look through the
    // index of primed rows costs a fraction of making the statements that remove them.
    if (SqliteStatement *primed = prepare(SqliteSchema::anyPrimed(table))) {
        const Statement::Step step = primed->next();
        primed->reset();
        if (step == Statement::Step::End)
            return;
    }
    keepSearchIndex(); // the index hears of what goes
    // Best effort: a leftover that stays for now is removed at a later open.
    if (SqliteStatement *remove = prepare(SqliteSchema::removeLeftovers(table))) {
        remove->bind(1, primedVersionNow() + LeftoverAgeSeconds);
        remove->execute();
    }
    // A row primed by a station that no longer runs is on no station's form: it goes at once,
    // with the phones added to it. What belongs to it goes first, so that a kill in between
    // leaves only the row for the next open.
    const std::optional<QList<Stations::Running>> running = Stations::running(m_path);
    if (!running)
        return;
    QList<SqliteSchema::LiveStation> live;
    for (const Stations::Running &station : *running)
        live.append({station.tag, station.since});
    for (const QString &sql : SqliteSchema::removeAbandoned(table, live)) {
        if (exec(sql))
            return;
    }
}

DriverError SqliteConnection::checkIntegrity(const std::function<void()> &progress, QStringList *problems)
{
    if (!m_db)
        return DriverError::of(DriverCode::FileSystemError);
    constexpr int StepsBetweenCalls = 200000;
    sqlite3_progress_handler(
        m_db, StepsBetweenCalls,
        [](void *call) {
            (*static_cast<const std::function<void()> *>(call))();
            return 0;
        },
        const_cast<std::function<void()> *>(&progress));
    DriverError error;
    SqliteStatement *check = prepare(QStringLiteral("PRAGMA integrity_check(100)"), &error);
    Statement::Step step = Statement::Step::Failed;
    while (check && (step = check->next()) == Statement::Step::Row) {
        const QString line = check->value(0).toString();
        if (line != QLatin1String("ok"))
            problems->append(line);
    }
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    if (check && step == Statement::Step::Failed) {
        error = check->error();
        if (error.damaged) {
            problems->append(QStringLiteral("the file's structure is damaged beyond what the check can read"));
            error = {};
        }
    }
    if (check)
        check->reset();
    return error;
}

DriverError SqliteConnection::createTable(const TableDef &table)
{
    if (DriverError error = createFile())
        return error;
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    // A new file records the rule its keys are made by; a table missing from an older file is
    // made as that file's rule has it, and rebuilt with the others.
    SqliteStatement *tables = prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
    const bool newFile = tables && tables->next() == Statement::Step::Row && tables->value(0).toInt() == 0;
    if (tables)
        tables->reset();
    const int rule = newFile ? SortKey::RuleVersion : fileSortRule();
    const TableDef layout = rule < SortKey::RuleVersion ? table.firstRuleLayout() : table;
    // Another station may create the table between our look and this transaction.
    QStringList statements;
    for (const QString &sql : QStringList{SqliteSchema::createTable(layout)} + SqliteSchema::createIndexes(layout))
        statements << ifNotExists(sql);
    if (newFile)
        statements << QStringLiteral("PRAGMA user_version = %1").arg(SortKey::RuleVersion);
    const DriverError error = execInTransaction(statements);
    release();
    return error;
}

// The sort keys of every row made again from their texts, and the table's indexes built again.
DriverError SqliteConnection::rebuildKeys(const TableDef &table)
{
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    if (fileSortRule() != SortKey::RuleVersion) {
        release();
        return DriverError::of(DriverCode::AccessDenied); // another rule's file: upgraded or left alone
    }
    QStringList statements;
    for (const KeyDef &key : table.keys)
        if (table.hasIndex(key))
            statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(table.indexName(key));
    QStringList set, differ;
    for (const ColumnDef &column : table.columns) {
        if (column.type == ColumnType::SortKey) {
            set << QStringLiteral("%1 = norva_fold(%2)").arg(column.name, column.source);
            differ << QStringLiteral("%1 IS NOT norva_fold(%2)").arg(column.name, column.source);
        }
    }
    if (!set.isEmpty())
        statements << QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(table.table, set.join(QStringLiteral(", ")), differ.join(QStringLiteral(" OR ")));
    for (const QString &sql : SqliteSchema::createIndexes(table))
        statements << ifNotExists(sql);
    const DriverError error = execInTransaction(statements);
    release();
    return error;
}

DriverError SqliteConnection::upgradeSortRule(const QList<TableDef> &tables)
{
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    // Tables are copied under their own names, which links must not follow meanwhile; and only
    // with every other station away: one that has the file open would go on writing keys of
    // the old rule. A connection on a local disk holds a lock on the file while it is open, so
    // an exclusive lock is had only when nobody else has it open.
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    sqlite3_busy_timeout(m_db, 0);
    DriverError error = exec(QStringLiteral("BEGIN EXCLUSIVE"));
    sqlite3_busy_timeout(m_db, m_lockWaitMs);
    if (error) {
        if (error.code == DriverCode::RecordIsAlreadyHeld || error.code == DriverCode::FileSystemError)
            error = DriverError::of(DriverCode::AccessDenied);
    } else {
        m_inTransaction = true;
        keyRebuildProgress(false);
        sqlite3_progress_handler(
            m_db, 1000000,
            [](void *) {
                keyRebuildProgress(false);
                return 0;
            },
            nullptr);
        error = fileSortRule() < SortKey::RuleVersion ? upgradeTables(tables) : DriverError{};
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        keyRebuildProgress(true);
        if (!error)
            error = commit();
        else
            rollback();
    }
    // The exclusive lock goes with the next read in normal mode.
    exec(QStringLiteral("PRAGMA locking_mode=NORMAL"));
    exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    release();
    return error;
}

DriverError SqliteConnection::upgradeTables(const QList<TableDef> &tables)
{
    QStringList statements;
    // Phones without a card are kept under a card made for them before the links are made,
    // while every table still has the first rule's layout.
    for (const TableDef &table : tables)
        for (const TableDef &parent : tables)
            if (holdsTable(table.table) && holdsTable(parent.table))
                statements << keepOrphans(table, parent.firstRuleLayout());
    for (const TableDef &table : tables) {
        if (!holdsTable(table.table))
            continue; // made later, in the new layout
        TableDef sorted = table;
        sorted.table += QStringLiteral("_Sorted");
        QStringList into = table.columnNames(), from;
        for (const ColumnDef &column : table.columns)
            from << (column.type == ColumnType::SortKey ? QStringLiteral("norva_fold(%1)").arg(column.source)
                                                        : column.name);
        // Every row keeps its number, so links to it and the order of equal texts hold.
        statements << QStringLiteral("DROP TABLE IF EXISTS %1").arg(sorted.table) << SqliteSchema::createTable(sorted)
                   << QStringLiteral("INSERT INTO %1 (%2, VERSION) SELECT %3, VERSION FROM %4")
                          .arg(sorted.table, into.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")),
                               table.table)
                   << QStringLiteral("DROP TABLE %1").arg(table.table)
                   << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sorted.table, table.table)
                   << SqliteSchema::createIndexes(table);
    }
    // The tables were made anew: their index is built again at the next open.
    m_searchTriggers = false;
    statements << QStringLiteral("PRAGMA user_version = %1").arg(SortKey::RuleVersion);
    for (const QString &sql : std::as_const(statements)) {
        if (DriverError error = exec(sql))
            return error;
    }
    return {};
}

// ---- search --------------------------------------------------------------------------------

DriverError SqliteConnection::buildSearchIndex()
{
    if (DriverError error = begin())
        return error;
    if (m_searchIndex)
        return commit(); // another station built it meanwhile
    keyRebuildProgress(false);
    sqlite3_progress_handler(
        m_db, 1000000,
        [](void *) {
            keyRebuildProgress(false);
            return 0;
        },
        nullptr);
    DriverError error;
    for (const QString &sql : SqliteSearch::build()
             + QStringList{
                 QStringLiteral("PRAGMA user_version = %1").arg(SortKey::RuleVersion | SqliteSearch::IndexedFlag)}) {
        if ((error = exec(sql)))
            break;
    }
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    keyRebuildProgress(true);
    if (error) {
        rollback();
        return error;
    }
    error = commit();
    m_searchIndex = !error;
    return error;
}

void SqliteConnection::keepSearchIndex()
{
    if (!m_searchIndex || m_searchTriggers || m_readOnly || !m_db)
        return;
    for (const QString &sql : SqliteSearch::triggers())
        if (run(sql))
            return;
    m_searchTriggers = true;
    m_triggersInTransaction = m_db && !sqlite3_get_autocommit(m_db);
}

DriverError SqliteConnection::beginAdding()
{
    if (DriverError error = begin())
        return error;
    if (!m_searchTriggers)
        return {};
    // Noting every added row and indexing the notes costs more than the rows' own writing;
    // the rows are indexed by their numbers at the commit instead.
    QList<qint64> above;
    if (SqliteStatement *highest = prepare(SqliteSearch::highestRows())) {
        if (highest->next() == Statement::Step::Row)
            for (int i = 0; i < SqliteSearch::indexTables().size(); ++i)
                above << highest->value(i).toLongLong();
        highest->reset();
    }
    if (above.size() != SqliteSearch::indexTables().size())
        return {}; // noted as usual
    for (const QString &sql : SqliteSearch::stopNotingAdded()) {
        if (exec(sql)) {
            for (const QString &trigger : SqliteSearch::triggers())
                exec(trigger);
            return {};
        }
    }
    m_addingAbove = above;
    m_changesAtBegin = sqlite3_total_changes64(m_db);
    return {};
}

DriverError SqliteConnection::indexAddedRows()
{
    const qint64 changed = sqlite3_total_changes64(m_db) - m_changesAtBegin;
    qint64 indexed = 0;
    for (const QString &sql : SqliteSearch::indexRowsAbove(m_addingAbove)) {
        if (DriverError error = exec(sql))
            return error;
        indexed += sqlite3_changes64(m_db);
    }
    // A row added below the highest number, or a row changed, and the rows' numbers miss some:
    // the index is made again from all the rows.
    if (indexed != changed) {
        for (const QString &sql : SqliteSearch::build())
            if (DriverError error = exec(sql))
                return error;
    }
    for (const QString &sql : SqliteSearch::triggers())
        if (DriverError error = exec(sql))
            return error;
    m_addingAbove.clear();
    return {};
}

int SqliteConnection::searchPending()
{
    SqliteStatement *count = prepare(SqliteSearch::pendingCount());
    return count ? count->firstValue().toInt() : 0;
}

void SqliteConnection::catchUpSearchIndex()
{
    if (!m_searchTriggers || searchPending() < SqliteSearch::pendingLimit())
        return;
    // All or nothing, and the write it comes before goes on either way: what is still noted is
    // caught up with at a later write.
    if (exec(QStringLiteral("SAVEPOINT norva_search")))
        return;
    for (const QString &sql : SqliteSearch::flush()) {
        if (exec(sql)) {
            exec(QStringLiteral("ROLLBACK TO norva_search"));
            break;
        }
    }
    exec(QStringLiteral("RELEASE norva_search"));
}

QString SqliteConnection::changedCardsFound(const Search::Query &query, DriverError *error)
{
    QMap<qint64, Search::CardText> cards;
    SqliteStatement *read = prepare(QStringLiteral("SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES "
                                                   "FROM Name WHERE VERSION > 0 AND CARDID IN (%1)")
                                        .arg(SqliteSearch::pendingCards()),
                                    error);
    if (!read)
        return {};
    Statement::Step step;
    while ((step = read->next()) == Statement::Step::Row)
        cards.insert(read->value(0).toLongLong(),
                     {read->value(1).toString(),
                      read->value(2).toString(),
                      read->value(3).toString(),
                      read->value(4).toString(),
                      read->value(5).toString(),
                      read->value(6).toString(),
                      {}});
    if (step == Statement::Step::Failed && error)
        *error = read->error();
    read->reset();
    SqliteStatement *phones = prepare(QStringLiteral("SELECT CARDID, PHONE, PHONETYPE FROM Phone WHERE CARDID IN (%1)")
                                          .arg(SqliteSearch::pendingCards()),
                                      error);
    if (!phones)
        return {};
    while ((step = phones->next()) == Statement::Step::Row) {
        const auto card = cards.find(phones->value(0).toLongLong());
        if (card != cards.end())
            card->phones.append({phones->value(1).toString(), phones->value(2).toString()});
    }
    if (step == Statement::Step::Failed && error)
        *error = phones->error();
    phones->reset();
    QStringList found;
    for (auto card = cards.cbegin(); card != cards.cend(); ++card)
        if (Search::matches(query, card.value()))
            found << QString::number(card.key());
    return QLatin1Char('[') + found.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool SqliteConnection::hasSearchIndex()
{
    if (!m_db || m_sortRule != SortKey::RuleVersion)
        return false;
    return fileSortRule() == SortKey::RuleVersion && m_searchIndex;
}

DriverError SqliteConnection::findCards(const Search::Query &query, const QVariantList &after, int limit,
                                        QList<QVariantList> *rows)
{
    if (!hasSearchIndex())
        return Connection::findCards(query, after, limit, rows);
    DriverError error;
    SqliteStatement *find = prepare(SqliteSearch::findSql(int(query.terms.size()), !query.digits.isEmpty()), &error);
    if (!find)
        return error;
    find->bind(1, limit);
    if (!after.isEmpty())
        find->bindAll({after.value(CardFile::tableDef().columnNames().indexOf(QStringLiteral("NAME_KEY"))),
                       after.value(1), after.value(0)},
                      2);
    else
        find->bind(2, QVariant());
    int parameter = 5;
    for (const QString &text : SqliteSearch::matchTexts(query))
        find->bind(parameter++, text);
    const QString changed = changedCardsFound(query, &error);
    if (error) {
        find->reset();
        return error;
    }
    find->bind(parameter, changed);
    Statement::Step step;
    while ((step = find->next()) == Statement::Step::Row)
        rows->append(find->row());
    if (step == Statement::Step::Failed)
        error = find->error();
    find->reset();
    return error;
}

DriverError SqliteConnection::checkSearchIndex(QStringList *problems)
{
    if (!hasSearchIndex())
        return {};
    for (const QString &sql : SqliteSearch::freshIndex())
        if (DriverError error = exec(sql))
            return error;
    for (const QString &table : SqliteSearch::indexTables()) {
        DriverError error;
        SqliteStatement *compare = prepare(SqliteSearch::disagreements(table), &error);
        if (!compare)
            return error;
        if (compare->next() == Statement::Step::Row) {
            const qint64 stale = compare->value(0).toLongLong(), missing = compare->value(1).toLongLong();
            if (stale || missing)
                problems->append(
                    QStringLiteral("the search index of the %1 disagrees with them: %2 entries of "
                                   "texts no longer there, %3 of texts missing from it")
                        .arg(table == QLatin1String("CardSearch") ? QStringLiteral("cards") : QStringLiteral("phones"))
                        .arg(stale)
                        .arg(missing));
        } else {
            error = compare->error();
        }
        compare->reset();
        if (error)
            return error;
    }
    for (const QString &table : SqliteSearch::indexTables())
        exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1_Held; DROP TABLE IF EXISTS temp.%1_Made; "
                            "DROP TABLE IF EXISTS temp.%1_Fresh")
                 .arg(table));
    return {};
}

} // namespace norva
