/*
 * Keeps one table of records in SQLite through a shared SqliteConnection, which each open acquires
 * and each close releases. openPhysical checks that the table exists, that each defined index is
 * stored with the same SQL, and that the folding version in user_version matches. Otherwise it
 * asks for the keys to be rebuilt, which rebuildKeys does. Reading needs setOrder first: records
 * then come page by page in a key's order, through prepared statements cached for each key,
 * direction and bound. Writing relies on a VERSION column: 0 marks a primed record holding the
 * next number, an update must match the version read, and each successful write raises it.
 */
#include "SqlTableFile.h"
#include "Collation.h"
#include "SqliteConnection.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace norva {

namespace {

// How many times numberAndAdd tries the next number before reporting the error.
constexpr int AutoNumberAttempts = 3;
// Version of a primed record until it is written over; records stored complete start at 1.
constexpr qint64 PrimedVersion = 0;
constexpr qint64 FirstVersion = 1;

// Collapses each run of whitespace to one space, trims and case-folds, so stored and defined index
// SQL compare equal despite spacing or case: "CREATE  INDEX\n X" gives "create index x".
QString normalizedSql(QString sql)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return sql.replace(spaces, QStringLiteral(" ")).trimmed().toCaseFolded();
}

// The first word after INDEX, or an empty string when there is none.
QString indexName(const QString &createIndexSql)
{
    static const QRegularExpression name(QStringLiteral("INDEX\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    return name.match(createIndexSql).captured(1);
}

} // namespace

// Each key's column names turned into positions in the row once, so keyValuesOf needs no look-ups;
// a name not among the columns gives -1.
SqlTableFile::SqlTableFile(SqliteConnection &connection, const TableDef &def, QString label, QString displayName)
    : FileManager(std::move(label), std::move(displayName)), m_connection(connection), m_def(def)
{
    for (const KeyDef &key : m_def.keys) {
        QList<int> positions;
        for (const QString &column : key.columns)
            positions << int(m_def.columns.indexOf(column));
        m_keyColumns << positions;
    }
}

// Balances the acquire of an open file that was never closed.
SqlTableFile::~SqlTableFile()
{
    if (m_physicallyOpen)
        m_connection.release();
}

// ---- opening -------------------------------------------------------------------------------

DriverError SqlTableFile::openPhysical(OpenMode mode)
{
    if (m_physicallyOpen)
        return DriverError::of(DriverCode::FileAlreadyOpen);
    if (DriverError error = m_connection.acquire(mode))
        return error;

    // Undoes the acquire, so a failed open leaves the connection as it found it.
    auto fail = [this](DriverError error) {
        m_connection.release();
        return error;
    };
    DriverError error;
    SqliteStatement *schema = m_connection.statement(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?1"), &error);
    if (!schema)
        return fail(error);
    schema->bind(1, m_def.table);
    bool tableFound = false;
    QHash<QString, QString> indexes;
    int rc;
    // Collects the table's entry and each index's case-folded name with its normalized SQL.
    while ((rc = schema->step()) == SQLITE_ROW) {
        const QString type = schema->column(0).toString();
        if (type == QLatin1String("table"))
            tableFound = true;
        else if (type == QLatin1String("index"))
            indexes.insert(schema->column(1).toString().toCaseFolded(), normalizedSql(schema->column(2).toString()));
    }
    schema->reset();
    if (rc != SQLITE_DONE)
        return fail(m_connection.errorFor(rc, true));
    if (!tableFound)
        return fail(DriverError::of(DriverCode::FileNotFound));

    // A missing or altered index, or one built with another folding rule, must be rebuilt.
    SqliteStatement *version = m_connection.statement(QStringLiteral("PRAGMA user_version"));
    // Only a version that was read and differs counts as a change; a failed read counts as
    // unchanged.
    const bool foldingChanged = version && version->step() == SQLITE_ROW
        && version->column(0).toInt() != NoCaseCollationVersion;
    if (version)
        version->reset();
    // Each defined index must be stored under its name with the same normalized SQL; indexes the
    // file has beyond these are not checked.
    bool keysIntact = !foldingChanged;
    for (const QString &sql : m_def.indexSql)
        keysIntact = keysIntact && indexes.value(indexName(sql).toCaseFolded()) == normalizedSql(sql);
    if (!keysIntact)
        return fail(DriverError::of(DriverCode::KeyFileMustBeRebuilt));

    m_physicallyOpen = true;
    m_key = -1;
    m_batch.clear();
    return {};
}

DriverError SqlTableFile::createPhysical()
{
    if (DriverError error = m_connection.create())
        return error;
    if (DriverError error = m_connection.acquire(OpenMode::ReadWrite))
        return error;
    // Another station may create the table between our look and this transaction.
    QStringList statements;
    // "CREATE TABLE T (" becomes "CREATE TABLE IF NOT EXISTS T (", and the same for each index.
    static const QRegularExpression create(QStringLiteral("^CREATE (TABLE|INDEX) "));
    for (const QString &sql : QStringList{m_def.createSql} + m_def.indexSql)
        statements << QString(sql).replace(create, QStringLiteral("CREATE \\1 IF NOT EXISTS "));
    // A new file records the folding its keys are built with.
    SqliteStatement *version = m_connection.statement(QStringLiteral("PRAGMA user_version"));
    // Set only while user_version is still 0, so a file that already records a version keeps it.
    if (version && version->step() == SQLITE_ROW && version->column(0).toInt() == 0)
        statements << QStringLiteral("PRAGMA user_version = %1").arg(NoCaseCollationVersion);
    if (version)
        version->reset();
    // All statements run in one transaction, and the connection is released whatever the result.
    const DriverError error = m_connection.execInTransaction(statements);
    m_connection.release();
    return error;
}

// Drops and recreates each defined index, then reindexes and records the current folding version
// in one transaction, so the next openPhysical passes its check.
DriverError SqlTableFile::rebuildKeys()
{
    if (DriverError error = m_connection.acquire(OpenMode::ReadWrite))
        return error;
    QStringList statements;
    for (const QString &sql : m_def.indexSql)
        statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(indexName(sql)) << sql;
    // Every key built with an older folding rule, in every table of the file.
    statements << QStringLiteral("REINDEX NORVA_NOCASE")
               << QStringLiteral("PRAGMA user_version = %1").arg(NoCaseCollationVersion);
    const DriverError error = m_connection.execInTransaction(statements);
    m_connection.release();
    return error;
}

// A time of 25 waits 2500 ms.
void SqlTableFile::setRecoverTime(int time)
{
    // Wait for another station's lock for a while (tenths of a second) before giving up.
    m_connection.setLockWaitMs(time * 100);
}

void SqlTableFile::closePhysical()
{
    if (!m_physicallyOpen)
        return;
    m_physicallyOpen = false;
    m_key = -1;
    m_batch.clear();
    // The cached statements are cleared, so pageStatement fills the cache again after the next
    // open.
    m_pageStatements.clear(); // they go with the connection
    m_connection.release();
}

// ---- reading -------------------------------------------------------------------------------

QString SqlTableFile::selectSql() const
{
    // VERSION comes last, so step and refetch take it off with takeLast before fromRow.
    return QStringLiteral("SELECT %1, VERSION FROM %2").arg(m_def.columns.join(QStringLiteral(", ")), m_def.table);
}

// Needs a valid m_key: setOrder sets it.
QVariantList SqlTableFile::keyValuesOf(const QVariantList &row) const
{
    QVariantList values;
    for (int position : m_keyColumns.at(m_key))
        values.append(row.value(position));
    return values;
}

qint64 SqlTableFile::primaryValue() const
{
    return toRow().value(0).toLongLong();
}

// A key out of range is refused and leaves the order as it was. Buffer starts at the buffer's own
// key, inclusive, so that record comes first; End reads backward with no bound, from the last
// record; otherwise forward from the first.
Level SqlTableFile::setOrder(int key, SeekFrom from)
{
    if (key < 0 || key >= keyCount())
        return Level::Program;
    m_key = key;
    m_batch.clear();
    m_hasLastRow = false;
    m_exhausted = false;
    m_fetches = 0;
    m_position = from == SeekFrom::Buffer ? keyValuesOf(toRow()) : QVariantList{};
    m_inclusive = from == SeekFrom::Buffer;
    m_direction = from == SeekFrom::End ? Direction::Backward : Direction::Forward;
    return Level::Benign;
}

SqliteStatement *SqlTableFile::pageStatement(Direction direction, DriverError *error)
{
    // The last record handed out becomes the bound only now, when a new page is needed.
    if (m_hasLastRow) {
        m_position = keyValuesOf(m_lastRow);
        m_hasLastRow = false;
    }
    const bool backward = direction == Direction::Backward;
    const bool bounded = !m_position.isEmpty();
    // Eight statements per key, one for each direction, bound and inclusiveness: key 1, backward,
    // bounded, exclusive is 8 + 4 + 2 + 0 = 14.
    const int slot = m_key * 8 + (backward ? 4 : 0) + (bounded ? 2 : 0) + (m_inclusive ? 1 : 0);
    // Filled with nulls on first use and after closePhysical empties it.
    if (m_pageStatements.size() < keyCount() * 8)
        m_pageStatements.fill(nullptr, keyCount() * 8);
    if (SqliteStatement *cached = m_pageStatements.at(slot)) {
        cached->reset();
        return cached;
    }
    const KeyDef &key = m_def.keys.at(m_key);
    QStringList conditions;
    if (!key.blankFilter.isEmpty())
        conditions << key.blankFilter;
    if (bounded) {
        QStringList params;
        for (int i = 0; i < key.columns.size(); ++i)
            params << QStringLiteral("?%1").arg(i + 2);
        const QString op = backward ? (m_inclusive ? QStringLiteral("<=") : QStringLiteral("<"))
                                    : (m_inclusive ? QStringLiteral(">=") : QStringLiteral(">"));
        // A row-value comparison over every key column, e.g. "(A, B) > (?2, ?3)", so ties on the
        // first column go by the next.
        conditions << QStringLiteral("(%1) %2 (%3)").arg(key.columns.join(QStringLiteral(", ")), op, params.join(QStringLiteral(", ")));
    }
    QStringList order;
    for (const QString &column : key.columns)
        order << (backward ? column + QStringLiteral(" DESC") : column);
    // ?1 is the page limit; the bound's values are ?2 onward.
    const QString sql = QStringLiteral("%1%2 ORDER BY %3 LIMIT ?1")
                            .arg(selectSql(),
                                 conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
                                 order.join(QStringLiteral(", ")));
    SqliteStatement *statement = m_connection.statement(sql, error);
    // A statement that failed to prepare is stored as null, so the next call tries to prepare it
    // again.
    m_pageStatements[slot] = statement;
    return statement;
}

DriverError SqlTableFile::fetchBatch(Direction direction)
{
    DriverError error;
    SqliteStatement *statement = pageStatement(direction, &error);
    if (!statement)
        return error;
    // The first page of an order reads m_firstRead rows, each later one m_readAhead.
    const int limit = m_fetches++ == 0 ? m_firstRead : m_readAhead;
    statement->bind(1, limit);
    statement->bindAll(m_position, 2);
    int rows = 0;
    int rc;
    while ((rc = statement->step()) == SQLITE_ROW) {
        m_batch.push_back(statement->row());
        ++rows;
    }
    statement->reset();
    if (rc != SQLITE_DONE)
        return m_connection.errorFor(rc);
    // A short page marks the direction exhausted, so step asks for no more until the direction
    // changes or setOrder runs.
    m_exhausted = rows < limit;
    return {};
}

Level SqlTableFile::step(Direction direction)
{
    if (!m_physicallyOpen || m_key < 0) {
        setLastError(DriverCode::RecordNotAvailable);
        return Level::Notify;
    }
    // The batch is dropped and the next page starts after the last record handed out, exclusive,
    // so turning does not return it again. If nothing was handed out and there is no bound, the
    // reading is at the edge it started from, so nothing lies that way.
    if (direction != m_direction) {
        // Turning round: go on from the last record handed out, or give up at the edge.
        const bool wrongEdge = m_position.isEmpty() && !m_hasLastRow;
        m_direction = direction;
        m_batch.clear();
        m_exhausted = wrongEdge;
        m_inclusive = false;
    }
    if (m_batch.empty() && !m_exhausted) {
        if (DriverError error = fetchBatch(direction)) {
            setLastError(error.code);
            // A record held elsewhere reports RecordNotRead; any other failure reports
            // RecordRetrievalError.
            return report(error.code == DriverCode::RecordIsAlreadyHeld ? MessageId::RecordNotRead
                                                                       : MessageId::RecordRetrievalError,
                          error);
        }
    }
    if (m_batch.empty()) {
        setLastError(DriverCode::RecordNotAvailable);
        return Level::Notify;
    }
    QVariantList row = std::move(m_batch.front());
    m_batch.pop_front();
    // The version is taken off before fromRow, which gets the table's columns alone.
    const qint64 version = row.takeLast().toLongLong();
    fromRow(row);
    setRowVersion(version);
    m_lastRow = std::move(row); // its key becomes the position only when the next page is read
    m_position.clear();
    m_hasLastRow = true;
    m_inclusive = false;
    setLastError(DriverCode::None);
    return Level::Benign;
}

Level SqlTableFile::next()
{
    return step(Direction::Forward);
}

Level SqlTableFile::previous()
{
    return step(Direction::Backward);
}

// -1 when the count cannot be read; primed records are counted too.
qint64 SqlTableFile::recordCount()
{
    SqliteStatement *statement = m_connection.statement(QStringLiteral("SELECT count(*) FROM %1").arg(m_def.table));
    qint64 count = -1;
    if (statement && statement->step() == SQLITE_ROW)
        count = statement->column(0).toLongLong();
    if (statement)
        statement->reset();
    return count;
}

bool SqlTableFile::hasRecords()
{
    SqliteStatement *statement = m_connection.statement(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(m_def.table));
    const bool found = statement && statement->step() == SQLITE_ROW;
    if (statement)
        statement->reset();
    return found;
}

// Reloads the buffer's record by its primary value with its current version; RecordNotAvailable
// when the record is gone.
DriverError SqlTableFile::refetch()
{
    DriverError error;
    SqliteStatement *statement = m_connection.statement(
        QStringLiteral("%1 WHERE %2 = ?1").arg(selectSql(), m_def.columns.first()), &error);
    if (!statement)
        return error;
    statement->bind(1, primaryValue());
    const int rc = statement->step();
    if (rc == SQLITE_ROW) {
        QVariantList row = statement->row();
        statement->reset();
        const qint64 version = row.takeLast().toLongLong();
        fromRow(row);
        setRowVersion(version);
        return {};
    }
    statement->reset();
    return rc == SQLITE_DONE ? DriverError::of(DriverCode::RecordNotAvailable) : m_connection.errorFor(rc);
}

// ---- writing -------------------------------------------------------------------------------

DriverError SqlTableFile::addWithNextNumber(qint64 *number, qint64 version)
{
    // The next number is the largest stored one plus 1.
    const QString &primary = m_def.columns.first();
    DriverError error;
    SqliteStatement *last = m_connection.statement(
        QStringLiteral("SELECT max(%1) FROM %2").arg(primary, m_def.table), &error);
    if (!last)
        return error;
    const int rc = last->step();
    if (rc != SQLITE_ROW) {
        last->reset();
        error = m_connection.errorFor(rc);
        // A failed read is reported here and marked as told, so numberAndAdd stops instead of
        // retrying.
        report(MessageId::RecordRetrievalError, error);
        return error.told();
    }
    *number = last->column(0).toLongLong() + 1; // null in an empty file: the first number is 1
    last->reset();

    QVariantList row = toRow();
    row[0] = *number;
    return addRow(row, version);
}

// Columns take ?1 to ?n and the version ?n+1: three columns give VALUES (?1, ?2, ?3, ?4).
DriverError SqlTableFile::addRow(const QVariantList &row, qint64 version)
{
    QStringList params;
    for (int i = 0; i < row.size(); ++i)
        params << QStringLiteral("?%1").arg(i + 1);
    DriverError error;
    SqliteStatement *add = m_connection.statement(
        QStringLiteral("INSERT INTO %1 (%2, VERSION) VALUES (%3, ?%4)")
            .arg(m_def.table, m_def.columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")))
            .arg(row.size() + 1),
        &error);
    if (!add)
        return error;
    add->bindAll(row);
    add->bind(int(row.size()) + 1, version);
    const int added = add->step();
    add->reset();
    return added == SQLITE_DONE ? DriverError{} : m_connection.errorFor(added);
}

// Adds the buffer with version 0 to hold the next number before the record is filled in; does
// nothing when already primed.
Level SqlTableFile::primeAutoInc()
{
    if (isPrimed())
        return Level::Benign;
    return numberAndAdd(PrimedVersion);
}

Level SqlTableFile::numberAndAdd(qint64 version)
{
    // The first key marked autoNumber; a table without one numbers nothing and succeeds at once.
    const int key = [this] {
        for (int k = 0; k < keyCount(); ++k)
            if (m_def.keys.at(k).autoNumber)
                return k;
        return -1;
    }();
    if (key < 0)
        return Level::Benign;
    cutBuffer();
    // Each round tries AutoNumberAttempts times; after a failed round the error is reported, and
    // only a Benign answer starts another round.
    for (;;) {
        DriverError error;
        for (int attempt = 0; attempt < AutoNumberAttempts; ++attempt) {
            qint64 number = 0;
            error = addWithNextNumber(&number, version);
            if (error.reported) {
                setLastError(error.code);
                return Level::Notify;
            }
            if (error.ok()) {
                // The buffer takes the number only after its row was added.
                QVariantList row = toRow();
                row[0] = number;
                fromRow(row);
                setRowVersion(version);
                // The record counts as primed only when it was added with version 0.
                setPrimed(version == PrimedVersion);
                setLastError(DriverCode::None);
                return Level::Benign;
            }
        }
        setLastError(error.code);
        // A duplicate key names the auto-number key; other errors name none.
        const QString keyText = error.code == DriverCode::CreatesDuplicateKey ? keyName(key) : QString();
        if (report(MessageId::AutoIncrementError, error, keyText) != Level::Benign)
            return Level::Notify;
    }
}

// Every column but the primary, numbered from ?2, so toRow binds in order with the primary as ?1:
// columns ID, NAME, NOTES give "NAME = ?2, NOTES = ?3".
QString SqlTableFile::assignments() const
{
    QStringList list;
    for (int i = 1; i < m_def.columns.size(); ++i)
        list << QStringLiteral("%1 = ?%2").arg(m_def.columns.at(i)).arg(i + 1);
    return list.join(QStringLiteral(", "));
}

DriverError SqlTableFile::writeOverPrimed()
{
    // A record of another station that took the number after ours was deleted is not primed
    // any more, and is never overwritten.
    DriverError error;
    // Writes the buffer only where the record still has version 0, raising it to version 1.
    SqliteStatement *statement = m_connection.statement(
        QStringLiteral("UPDATE %1 SET %2, VERSION = %4 WHERE %3 = ?1 AND VERSION = %5")
            .arg(m_def.table, assignments(), m_def.columns.first())
            .arg(FirstVersion)
            .arg(PrimedVersion),
        &error);
    if (!statement)
        return error;
    statement->bindAll(toRow());
    if (DriverError error = m_connection.changeOneRow(*statement, DriverCode::RecordNotAvailable))
        return error;
    setRowVersion(FirstVersion);
    return {};
}

QString SqlTableFile::uniqueKeyName() const
{
    // The only unique keys are those of the primary column alone; the others are DUP.
    for (const KeyDef &key : m_def.keys)
        if (key.columns == QStringList{m_def.columns.first()})
            return key.name;
    return {};
}

Level SqlTableFile::insert()
{
    cutBuffer();
    DriverError error;
    // A primed buffer writes over its own record; otherwise a new number is taken and the record
    // added.
    if (isPrimed()) {
        error = writeOverPrimed();
        if (error.code == DriverCode::RecordNotAvailable) {
            // The primed record went meanwhile: add the buffer under its own number.
            error = addRow(toRow(), FirstVersion);
            if (!error)
                setRowVersion(FirstVersion);
        }
        // The buffer stays primed when writing fails.
        if (!error)
            setPrimed(false);
    } else {
        return numberAndAdd(FirstVersion);
    }
    setLastError(error.code);
    if (!error)
        return Level::Benign;
    // A duplicate names the key on the primary column alone.
    if (error.code == DriverCode::CreatesDuplicateKey)
        return report(MessageId::DuplicateKeyError, error, uniqueKeyName());
    return report(MessageId::RecordInsertError, error);
}

// Writes only if the stored version still equals the one the buffer was read with, and raises it
// by 1. The version is the parameter after the columns: four columns bind it as ?5.
Level SqlTableFile::update(UpdateOrigin origin)
{
    cutBuffer();
    const int versionParam = int(m_def.columns.size()) + 1;
    DriverError error;
    SqliteStatement *statement = m_connection.statement(
        QStringLiteral("UPDATE %1 SET %2, VERSION = VERSION + 1 WHERE %3 = ?1 AND VERSION = ?%4")
            .arg(m_def.table, assignments(), m_def.columns.first())
            .arg(versionParam),
        &error);
    if (statement) {
        statement->bindAll(toRow());
        statement->bind(versionParam, rowVersion());
        error = m_connection.changeOneRow(*statement, DriverCode::RecordChangedByAnotherStation);
    }
    setLastError(error.code);
    if (error.ok()) {
        // The buffer's version follows the stored one, so the next update matches.
        setRowVersion(rowVersion() + 1);
        return Level::Benign;
    }
    if (error.code != DriverCode::RecordChangedByAnotherStation)
        return report(MessageId::RecordNotUpdated, error);
    // Show the other station's version; the user's own values stay in the form's history.
    if (refetch()) {
        report(MessageId::RecordRetrievalChanged, error);
        return Level::Notify;
    }
    report(origin == UpdateOrigin::Form ? MessageId::RecordWasNotUpdatedForm : MessageId::RecordWasNotUpdated, error);
    return Level::Notify;
}

// Deletes by the buffer's primary value; RecordNotAvailable when no such record is left. Clearing
// primed keeps a later insert from trying to write over the deleted record.
DriverError SqlTableFile::deleteCurrent()
{
    DriverError error;
    SqliteStatement *statement = m_connection.statement(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(m_def.table, m_def.columns.first()), &error);
    if (!statement)
        return error;
    statement->bind(1, primaryValue());
    if (DriverError error = m_connection.changeOneRow(*statement, DriverCode::RecordNotAvailable))
        return error;
    setPrimed(false);
    return {};
}

} // namespace norva
