// The schema side of the SQLite driver: checking a table when it opens, creating it, rebuilding
// its keys, and the mending of files made by earlier versions.

#include "SqliteConnection.h"
#include "SqliteSchema.h"
#include "Stations.h"
#include "data/Collation.h"
#include "data/DamagedFile.h"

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

// The table as the file holds it. Anything the program did not make (another column, a
// trigger, a view in its place, an index of its own) makes the file a foreign one.
SqliteConnection::TableState SqliteConnection::tableState(const TableDef &table, QHash<QString, QString> *indexes,
                                                          DriverError *error)
{
    SqliteStatement *schema = prepare(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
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
            indexes->insert(schema->value(1).toString().toCaseFolded(), SqliteSchema::normalized(schema->value(2).toString()));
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

DriverError SqliteConnection::checkTable(const TableDef &table)
{
    DriverError error;
    QHash<QString, QString> indexes;
    switch (tableState(table, &indexes, &error)) {
    case TableState::Foreign:
        return error ? error : foreignFile();
    case TableState::Missing:
        return DriverError::of(DriverCode::FileNotFound);
    case TableState::WithoutLinks:
        if (!m_readOnly && !DamagedFile::found()) {
            if (DriverError error = addLinks(table))
                return error;
            indexes.clear();
            tableState(table, &indexes, &error);
        }
        break;
    case TableState::Current:
        break;
    }

    // A missing or altered key, or one built with another folding rule, must be rebuilt.
    SqliteStatement *version = prepare(QStringLiteral("PRAGMA user_version"));
    const bool foldingChanged = version && version->next() == Statement::Step::Row
        && version->value(0).toInt() != NoCaseCollationVersion;
    if (version)
        version->reset();
    bool keysIntact = !foldingChanged;
    for (const KeyDef &key : table.keys) {
        if (!table.hasIndex(key))
            continue;
        const QString wanted = SqliteSchema::normalized(SqliteSchema::createIndexes(TableDef{table.table, table.columns, {key}}).value(0));
        keysIntact = keysIntact && indexes.value(table.indexName(key).toCaseFolded()) == wanted;
    }
    if (!keysIntact)
        return DriverError::of(DriverCode::KeyFileMustBeRebuilt);
    if (!m_readOnly && !DamagedFile::found()) {
        // The index of primed rows came later than the keys: files without it get it quietly.
        if (!indexes.contains(SqliteSchema::primedIndexName(table).toCaseFolded()))
            exec(ifNotExists(SqliteSchema::createIndexes(table).constLast()));
        removeLeftovers(table);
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
    for (const ParentLink &link : table.parents) {
        const QString orphans = QStringLiteral("%1 NOT IN (SELECT %1 FROM %2)").arg(link.column, link.parent);
        const QString holder = QStringLiteral("(SELECT max(%1) FROM %2 WHERE %3 = '%4')")
                                   .arg(link.column, link.parent, link.labelColumn, link.orphanLabel);
        statements << QStringLiteral("INSERT INTO %1 (%2, %3) SELECT ifnull(max(%2), 0) + 1, '%4' FROM %1 "
                                     "WHERE EXISTS (SELECT 1 FROM %5 WHERE %6)")
                          .arg(link.parent, link.column, link.labelColumn, link.orphanLabel, table.table, orphans)
                   << QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4").arg(table.table, link.column, holder, orphans);
    }
    // Copied aside and back rather than renamed, so the table's SQL stays as the program writes it.
    const QString columns = table.columnNames().join(QStringLiteral(", ")) + QStringLiteral(", VERSION");
    statements << QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM %3").arg(saved, columns, table.table)
               << QStringLiteral("DROP TABLE %1").arg(table.table)
               << SqliteSchema::createTable(table)
               << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(table.table, columns, saved)
               << QStringLiteral("DROP TABLE %1").arg(saved)
               << SqliteSchema::createIndexes(table);
    const DriverError error = execInTransaction(statements);
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return error;
}

void SqliteConnection::removeLeftovers(const TableDef &table)
{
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
    // Another station may create the table between our look and this transaction.
    QStringList statements;
    for (const QString &sql : QStringList{SqliteSchema::createTable(table)} + SqliteSchema::createIndexes(table))
        statements << ifNotExists(sql);
    // A new file records the folding its keys are built with.
    SqliteStatement *version = prepare(QStringLiteral("PRAGMA user_version"));
    if (version && version->next() == Statement::Step::Row && version->value(0).toInt() == 0)
        statements << QStringLiteral("PRAGMA user_version = %1").arg(NoCaseCollationVersion);
    if (version)
        version->reset();
    const DriverError error = execInTransaction(statements);
    release();
    return error;
}

DriverError SqliteConnection::rebuildKeys(const TableDef &table)
{
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    QStringList statements;
    for (const KeyDef &key : table.keys)
        if (table.hasIndex(key))
            statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(table.indexName(key));
    for (const QString &sql : SqliteSchema::createIndexes(table))
        statements << ifNotExists(sql);
    // Every key built with an older folding rule, in every table of the file.
    statements << QStringLiteral("REINDEX NORVA_NOCASE")
               << QStringLiteral("PRAGMA user_version = %1").arg(NoCaseCollationVersion);
    const DriverError error = execInTransaction(statements);
    release();
    return error;
}

} // namespace norva
