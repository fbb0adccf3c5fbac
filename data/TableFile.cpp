/*
 * Maps a FileManager record buffer onto one table through a connection's statements, which it
 * requests by purpose. openPhysical picks the column layout from the file's sort rule and
 * precomputes the positions of key and sort-key columns. Reading is keyset paging: setOrder sets a
 * key and start, and step fetches pages bounded by the key values of the last row handed out. Rows
 * carry a version, used for optimistic checks on update and delete. Auto-numbering reads the
 * highest primary value and adds one, retrying on collision. A primed record, added early with a
 * version below FirstVersion, is later written over in place.
 */
#include "TableFile.h"
#include "DamagedFile.h"
#include "DataFile.h"
#include "SortKey.h"

#include <QDateTime>
#include <limits>

namespace norva {

namespace {
// The number of tries in one round of auto-numbering before the user is asked whether to keep
// trying.
constexpr int AutoNumberAttempts = 3;
// The largest LONG: numbers are held in 32 bits.
constexpr qint64 LargestNumber = std::numeric_limits<qint32>::max();
using Purpose = StatementRequest::Purpose;
} // namespace

StationWaits &stationWaits()
{
    // Created on first use and shared by every caller for the life of the program.
    static StationWaits waits;
    return waits;
}

qint64 primedVersionNow()
{
    // The negated current time, so a primed row's version is always negative. For example, 1000
    // seconds after the epoch gives -1000.
    return -QDateTime::currentSecsSinceEpoch();
}

namespace {
std::function<void(bool)> &rebuildProgress()
{
    // Empty until setKeyRebuildProgress installs a callback.
    static std::function<void(bool)> progress;
    return progress;
}
} // namespace

void setKeyRebuildProgress(std::function<void(bool done)> progress)
{
    rebuildProgress() = std::move(progress);
}

void keyRebuildProgress(bool done)
{
    // With no callback installed, progress reports are dropped.
    if (rebuildProgress())
        rebuildProgress()(done);
}

TableFile::TableFile(Connection &connection, const TableDef &def, QString label, QString displayName)
    : FileManager(std::move(label), std::move(displayName)), m_connection(connection), m_def(def)
{
    // The definition's own layout is used until openPhysical may switch to the older one.
    useLayout(m_def);
}

void TableFile::useLayout(const TableDef &layout)
{
    // Positions are worked out from column order. For columns [ID, NAME, NAMEKEY], where NAMEKEY
    // is the SortKey of NAME, and a key [NAMEKEY, ID], the sources become [1] and the key
    // positions [2, 0].
    m_layout = layout;
    m_keyColumns.clear();
    m_sortKeySources.clear();
    const QStringList names = m_layout.columnNames();
    for (const ColumnDef &column : m_layout.columns) {
        if (column.type == ColumnType::SortKey)
            m_sortKeySources << int(names.indexOf(column.source));
    }
    for (const KeyDef &key : m_layout.keys) {
        QList<int> positions;
        for (const QString &column : key.columns)
            positions << int(names.indexOf(column));
        m_keyColumns << positions;
    }
}

QVariantList TableFile::storedRow() const
{
    QVariantList row;
    row.reserve(m_layout.columns.size());
    row.append(toRow()); // moved into a list with room for the keys
    for (int source : m_sortKeySources)
        row.append(SortKey::fold(row.value(source).toString()));
    return row;
}

TableFile::~TableFile()
{
    // Release only if openPhysical succeeded, so the connection's user count stays balanced.
    if (m_physicallyOpen)
        m_connection.release();
}

// ---- opening -------------------------------------------------------------------------------

DriverError TableFile::openPhysical(OpenMode mode)
{
    if (m_physicallyOpen)
        return DriverError::of(DriverCode::FileAlreadyOpen);
    if (DriverError error = m_connection.acquire(mode))
        return error;
    // If the table check fails, the acquire just made is undone, so a failed open holds no user.
    if (DriverError error = m_connection.checkTable(m_def)) {
        m_connection.release();
        return error;
    }
    // A file still sorted by the first rule is read as it lies until it can be rebuilt.
    useLayout(m_connection.sortRule() < SortKey::RuleVersion ? m_def.firstRuleLayout() : m_def);
    m_physicallyOpen = true;
    // -1 means no order has been chosen yet, so step refuses to read until setOrder runs.
    m_key = -1;
    m_batch.clear();
    return {};
}

DriverError TableFile::createPhysical()
{
    return m_connection.createTable(m_def);
}

DriverError TableFile::rebuildKeys()
{
    return m_connection.rebuildKeys(m_def);
}

DriverError TableFile::upgradeSortRule()
{
    QList<TableDef> tables;
    for (const TableDef *table : DataFile::tables())
        tables << *table;
    // Every table definition is passed together, so the whole file is converted to the current
    // sort rule at once.
    return m_connection.upgradeSortRule(tables);
}

void TableFile::setRecoverTime(int ms)
{
    // Wait for another station's lock for a while before giving up.
    m_connection.setLockWaitMs(ms);
}

void TableFile::closePhysical()
{
    // Closing twice does nothing, and the connection is released only once.
    if (!m_physicallyOpen)
        return;
    m_physicallyOpen = false;
    m_key = -1;
    m_batch.clear();
    m_connection.release();
}

// ---- reading -------------------------------------------------------------------------------

Statement *TableFile::statement(Purpose purpose, DriverError *error)
{
    StatementRequest request;
    request.purpose = purpose;
    return m_connection.statement(m_layout, request, error);
}

QVariantList TableFile::keyValuesOf(const QVariantList &row) const
{
    QVariantList values;
    // Values come in key order, taken from a full stored row including sort keys. A key must be
    // chosen before this is called.
    for (int position : m_keyColumns.at(m_key))
        values.append(row.value(position));
    return values;
}

qint64 TableFile::primaryValue() const
{
    return toRow().value(0).toLongLong();
}

Level TableFile::setOrder(int key, SeekFrom from)
{
    // An out-of-range key is a program error and changes nothing.
    if (key < 0 || key >= keyCount())
        return Level::Program;
    m_key = key;
    m_batch.clear();
    m_hasLastRow = false;
    m_exhausted = false;
    m_fetches = 0;
    // Starting from the buffer begins at the buffer's own key values and includes them, so its
    // record comes first. Start and End have no bound, and End reads backward from the last row.
    m_position = from == SeekFrom::Buffer ? keyValuesOf(storedRow()) : QVariantList{};
    m_inclusive = from == SeekFrom::Buffer;
    m_direction = from == SeekFrom::End ? Direction::Backward : Direction::Forward;
    return Level::Benign;
}

Level TableFile::setOrderAtText(int key, const QString &text)
{
    const Level level = setOrder(key, SeekFrom::Start);
    if (level != Level::Benign)
        return level;
    // The text (or its key) first, then the least of every column after it. Numbers are 32-bit
    // in the records and a server's columns: a wider one is refused there as out of range.
    m_position.clear();
    // This builds an inclusive lower bound: the text (folded when the first column is a sort key),
    // then the least value of every later column. For a key [NAMEKEY, ID] and the text "Smi", the
    // bound is [fold("Smi"), INT32_MIN], so reading starts at the first record at or after that
    // text.
    for (const QString &name : m_layout.keys.at(key).columns) {
        const ColumnDef *column = m_layout.column(name);
        if (m_position.isEmpty())
            m_position << (column->type == ColumnType::SortKey ? SortKey::fold(text) : text);
        else if (column->type == ColumnType::Integer)
            m_position << std::numeric_limits<qint32>::min();
        else
            m_position << QString(QLatin1String(""));
    }
    m_inclusive = true;
    return Level::Benign;
}

Statement *TableFile::pageStatement(Direction direction, DriverError *error)
{
    // The last row's key becomes the position only when a new page is actually needed.
    if (m_hasLastRow) {
        m_position = keyValuesOf(m_lastRow);
        m_hasLastRow = false;
    }
    StatementRequest request;
    request.purpose = Purpose::Page;
    request.key = m_key;
    request.backward = direction == Direction::Backward;
    // An empty position means the query has no bound and starts at the edge of the order.
    request.bounded = !m_position.isEmpty();
    request.inclusive = m_inclusive;
    return m_connection.statement(m_layout, request, error);
}

DriverError TableFile::fetchBatch(Direction direction)
{
    DriverError error;
    Statement *statement = pageStatement(direction, &error);
    if (!statement)
        return error;
    // The first page after setOrder uses m_firstRead, and later pages use m_readAhead. Parameter 1
    // is the limit and the position values follow from parameter 2.
    const int limit = m_fetches++ == 0 ? m_firstRead : m_readAhead;
    statement->bind(1, limit);
    statement->bindAll(m_position, 2);
    int rows = 0;
    Statement::Step step;
    while ((step = statement->next()) == Statement::Step::Row) {
        m_batch.push_back(statement->row());
        ++rows;
    }
    if (step == Statement::Step::Failed)
        return statement->error();
    statement->reset();
    // A short page means the order has run out in this direction. For example, a limit of 20 that
    // yields 7 rows stops further queries.
    m_exhausted = rows < limit;
    return {};
}

Level TableFile::step(Direction direction)
{
    if (!m_physicallyOpen || m_key < 0) {
        setLastError(DriverCode::RecordNotAvailable);
        return Level::Notify;
    }
    if (direction != m_direction) {
        // Turning round: go on from the last record handed out, or give up at the edge.
        const bool wrongEdge = m_position.isEmpty() && !m_hasLastRow;
        m_direction = direction;
        // Batched rows run the old way and are dropped. Making the bound exclusive keeps the last
        // record from being returned twice.
        m_batch.clear();
        m_exhausted = wrongEdge;
        m_inclusive = false;
    }
    if (m_batch.empty() && !m_exhausted) {
        if (DriverError error = fetchBatch(direction)) {
            setLastError(error.code);
            // A row held elsewhere gets its own message, and every other failure is a retrieval
            // error.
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
    // The version is the last value of each fetched row. It is taken off, so fromRow sees only the
    // table's columns.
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

Level TableFile::next()
{
    return step(Direction::Forward);
}

Level TableFile::previous()
{
    return step(Direction::Backward);
}

qint64 TableFile::recordCount()
{
    return recordCount(-1);
}

qint64 TableFile::recordCount(int key)
{
    StatementRequest request;
    request.purpose = Purpose::Count;
    request.key = key;
    Statement *count = m_connection.statement(m_layout, request);
    const QVariant records = count ? count->firstValue() : QVariant();
    // No statement, or a NULL result, gives -1. A key of -1 counts the whole table.
    return records.isNull() ? -1 : records.toLongLong();
}

bool TableFile::hasRecords()
{
    Statement *any = statement(Purpose::Any);
    const bool found = any && any->next() == Statement::Step::Row;
    // Reset so the cached statement can be used again. A row from a half-stepped read would
    // otherwise remain pending.
    if (any)
        any->reset();
    return found;
}

Level TableFile::readFirstOfEach(int key, const QList<qint64> &values, const std::function<void()> &found)
{
    if (!m_physicallyOpen || key < 0 || key >= keyCount()) {
        setLastError(DriverCode::RecordNotAvailable);
        return Level::Notify;
    }
    StatementRequest request;
    request.purpose = Purpose::FirstOfEach;
    request.key = key;
    // Values go in chunks of EachLimit, and each chunk binds every parameter, padding spare slots
    // with NULL. With a limit of 50, 120 values run as 50, 50 and 20 plus 30 NULLs.
    for (qsizetype from = 0; from < values.size(); from += StatementRequest::EachLimit) {
        DriverError error;
        Statement *read = m_connection.statement(m_layout, request, &error);
        if (read) {
            for (int i = 0; i < StatementRequest::EachLimit; ++i)
                read->bind(i + 1, from + i < values.size() ? QVariant(values.at(from + i)) : QVariant());
            Statement::Step step;
            while ((step = read->next()) == Statement::Step::Row) {
                QVariantList row = read->row();
                const qint64 version = row.takeLast().toLongLong();
                fromRow(row);
                setRowVersion(version);
                // The callback runs once per row, after that row is loaded into the buffer.
                found();
            }
            if (step == Statement::Step::Failed)
                error = read->error();
            read->reset();
        }
        // The first chunk that fails ends the whole read. Rows already passed to found stay
        // delivered.
        if (error) {
            setLastError(error.code);
            return report(error.code == DriverCode::RecordIsAlreadyHeld ? MessageId::RecordNotRead
                                                                        : MessageId::RecordRetrievalError,
                          error);
        }
    }
    setLastError(DriverCode::None);
    return Level::Benign;
}

DriverError TableFile::refetch()
{
    DriverError error;
    Statement *read = statement(Purpose::ByPrimary, &error);
    if (!read)
        return error;
    // Reloads the record with the buffer's own primary value, including its current version.
    read->bind(1, primaryValue());
    switch (read->next()) {
    case Statement::Step::Row: {
        QVariantList row = read->row();
        read->reset();
        const qint64 version = row.takeLast().toLongLong();
        fromRow(row);
        setRowVersion(version);
        return {};
    }
    case Statement::Step::End: read->reset(); return DriverError::of(DriverCode::RecordNotAvailable);
    case Statement::Step::Failed: break;
    }
    return read->error();
}

// ---- writing -------------------------------------------------------------------------------

qint64 TableFile::lastNumber(DriverError *failure)
{
    DriverError error;
    Statement *last = statement(Purpose::LastPrimary, &error);
    if (last && last->next() == Statement::Step::Row) {
        const qint64 number = last->value(0).toLongLong(); // null in an empty file: 0
        last->reset();
        return number;
    }
    if (last) {
        // A failed read is reported here, where it happens. A statement that did not prepare
        // passes its error on without a report.
        error = last->error();
        report(MessageId::RecordRetrievalError, error);
        error = error.told();
    }
    if (failure)
        *failure = error;
    return -1;
}

DriverError TableFile::addWithNextNumber(qint64 *number, qint64 version)
{
    DriverError error;
    const qint64 last = lastNumber(&error);
    if (last < 0)
        return error;
    *number = last + 1;
    // Numbers are refused once they pass the 32-bit limit. The last number 2147483647 leaves no
    // next one. *number is set even then, so numberAndAdd can tell this case apart.
    if (*number > LargestNumber)
        return DriverError::of(DriverCode::CreatesDuplicateKey); // numbers have run out

    QVariantList row = storedRow();
    row[0] = *number;
    return addRow(row, version);
}

DriverError TableFile::addRow(const QVariantList &row, qint64 version)
{
    DriverError error;
    Statement *add = statement(Purpose::Add, &error);
    if (!add)
        return error;
    add->bindAll(row);
    // The version goes after all row values, so a row of 5 values puts it in parameter 6.
    add->bind(int(row.size()) + 1, version);
    return add->execute();
}

Level TableFile::primeAutoInc()
{
    // Only one primed row is added per buffer, with the version the connection assigns to primed
    // rows.
    if (isPrimed())
        return Level::Benign;
    return numberAndAdd(m_connection.primedVersion());
}

Level TableFile::numberAndAdd(qint64 version)
{
    // The first key marked for auto-numbering is used. A table without one adds nothing and
    // succeeds.
    const int key = [this] {
        for (int k = 0; k < keyCount(); ++k)
            if (m_layout.keys.at(k).autoNumber)
                return k;
        return -1;
    }();
    if (key < 0)
        return Level::Benign;
    // Each try reads the last number again, so a number that another station has taken meanwhile
    // is passed over on the next try.
    cutBuffer();
    for (;;) {
        DriverError error;
        for (int attempt = 0; attempt < AutoNumberAttempts; ++attempt) {
            qint64 number = 0;
            error = addWithNextNumber(&number, version);
            if (number > LargestNumber)
                break; // no attempt can succeed: ask at once
            if (error.reported) {
                setLastError(error.code);
                return Level::Notify;
            }
            if (DamagedFile::found()) {
                // No attempt can succeed: the refusal says why, with no offer to try again.
                setLastError(error.code);
                return report(MessageId::RecordInsertError, error);
            }
            if (error.code == DriverCode::RecordChangedByAnotherStation) {
                // The parent record went meanwhile: nothing can be added to it.
                setLastError(error.code);
                reportGoneElsewhere(error);
                return Level::Notify;
            }
            if (error.ok()) {
                QVariantList row = toRow();
                row[0] = number;
                fromRow(row);
                setRowVersion(version);
                // The buffer counts as primed only when the version given is below FirstVersion.
                setPrimed(version < FirstVersion);
                setLastError(DriverCode::None);
                return Level::Benign;
            }
        }
        setLastError(error.code);
        // After a round of failed tries the user is asked. Benign starts another round, and
        // anything else gives up with Notify.
        if (report(MessageId::AutoIncrementError, error, keyName(key)) != Level::Benign)
            return Level::Notify;
    }
}

DriverError TableFile::writeOverPrimed()
{
    DriverError error;
    Statement *write = statement(Purpose::WriteOver, &error);
    if (!write)
        return error;
    write->bindAll(storedRow());
    // The row's primed version goes last, so only the still-primed row is matched. If no row
    // matched, the record is reported as not available.
    write->bind(int(m_layout.columns.size()) + 1, rowVersion());
    if (DriverError error = write->execute(DriverCode::RecordNotAvailable))
        return error;
    setRowVersion(FirstVersion);
    return {};
}

qint64 TableFile::nextVersion() const
{
    return qMax(rowVersion() + 1, FirstVersion); // a primed row changed becomes a complete one
}

QString TableFile::uniqueKeyName() const
{
    // The only unique keys are those of the primary column alone; the others are DUP.
    for (const KeyDef &key : m_layout.keys)
        if (key.columns == QStringList{m_layout.columns.first().name})
            return key.name;
    return {};
}

Level TableFile::insert()
{
    cutBuffer();
    DriverError error;
    if (isPrimed()) {
        error = writeOverPrimed();
        // Only a vanished primed row leads to an add. Any other failure keeps the buffer primed
        // and is reported below.
        if (error.code == DriverCode::RecordNotAvailable) {
            // The primed record went meanwhile: add the buffer under its own number.
            error = addRow(storedRow(), FirstVersion);
            if (!error) {
                setRowVersion(FirstVersion);
            } else if (error.code == DriverCode::CreatesDuplicateKey) {
                // Deleted by another station, and its number taken since: no duplicate of ours.
                setLastError(DriverCode::RecordChangedByAnotherStation);
                return report(MessageId::RecordRetrievalChanged,
                              DriverError::of(DriverCode::RecordChangedByAnotherStation));
            }
        }
        if (!error)
            setPrimed(false);
    } else {
        // A buffer that is not primed is numbered and added as a new record.
        return numberAndAdd(FirstVersion);
    }
    setLastError(error.code);
    if (!error)
        return Level::Benign;
    if (error.code == DriverCode::CreatesDuplicateKey)
        return report(MessageId::DuplicateKeyError, error, uniqueKeyName());
    if (error.code == DriverCode::RecordChangedByAnotherStation)
        return reportGoneElsewhere(error);
    return report(MessageId::RecordInsertError, error);
}

Level TableFile::reportGoneElsewhere(const DriverError &error)
{
    // A row with a parent (a phone) goes only with its parent (its card): the message names the
    // parent's file, where the other station's change was.
    const QString own = displayName();
    const qsizetype table = own.lastIndexOf(QLatin1String("\\!"));
    if (m_def.parents.isEmpty() || table < 0)
        return report(MessageId::RecordRetrievalChanged, error);
    // The display name is kept up to and including its last "\!", then the first parent's table
    // name is added. With a parent "Name", "X\!Phone" becomes "X\!Name".
    return reportFor(own.left(table + 2) + m_def.parents.first().parent, MessageId::RecordRetrievalChanged, error);
}

Level TableFile::insertAsNumbered()
{
    cutBuffer();
    // The buffer's own primary value is kept: no number is assigned.
    const DriverError error = addRow(storedRow(), FirstVersion);
    setLastError(error.code);
    if (!error) {
        setRowVersion(FirstVersion);
        return Level::Benign;
    }
    if (error.code == DriverCode::CreatesDuplicateKey)
        return report(MessageId::DuplicateKeyError, error, uniqueKeyName());
    return report(MessageId::RecordInsertError, error);
}

Level TableFile::update(UpdateOrigin origin)
{
    cutBuffer();
    // Parameters are the stored row, then the version it must still have, then the new version.
    // Five columns give parameters 6 and 7.
    const int versionParam = int(m_layout.columns.size()) + 1;
    DriverError error;
    if (Statement *write = statement(Purpose::Update, &error)) {
        write->bindAll(storedRow());
        write->bind(versionParam, rowVersion());
        write->bind(versionParam + 1, nextVersion());
        // If no row matched the old version, another station changed or deleted the record first.
        error = write->execute(DriverCode::RecordChangedByAnotherStation);
    }
    setLastError(error.code);
    if (error.ok()) {
        m_versionBeforeWrite = rowVersion();
        setRowVersion(nextVersion());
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

DriverError TableFile::deleteCurrent()
{
    DriverError error;
    Statement *remove = statement(Purpose::Delete, &error);
    if (!remove)
        return error;
    remove->bind(1, primaryValue());
    // If no row matched, the record was already gone.
    if (DriverError error = remove->execute(DriverCode::RecordNotAvailable))
        return error;
    setPrimed(false);
    return {};
}

} // namespace norva
