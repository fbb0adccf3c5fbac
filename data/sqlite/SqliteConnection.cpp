#include "SqliteConnection.h"
#include "NetworkShare.h"
#include "SqliteCollation.h"
#include "SqliteErrors.h"
#include "SqliteSchema.h"
#include "SqliteSearch.h"
#include "Stations.h"
#include "data/Collation.h"
#include "data/DamagedFile.h"
#include "data/FileTarget.h"

#include <QDateTime>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <QUrl>
#include <sqlite3.h>

namespace norva {

namespace {

// A statement's undo pages stay in memory. By default SQLite moves them to a temporary file
// once they pass 64 KiB, and the connection then writes that file for every later statement of
// the transaction: with the search index's triggers on every insert, an import made a million
// small writes to it. (A larger threshold is no way out: spilling a large journal failed with
// "database or disk is full" on Debian's SQLite 3.40.)
constexpr int StatementJournalInMemory = -1;

// Before SQLite's first use; later (a test that opened a file raw first) the default holds.
void configureSqlite()
{
    static const int configured = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, StatementJournalInMemory);
    Q_UNUSED(configured);
}

// Read-only in the file system: no write permission at all, which holds even for an
// administrator, as a read-only attribute does.
bool markedReadOnly(const QString &path)
{
    const QFileInfo info(path);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & writeBits) || !info.isWritable();
}

// In a folder nobody may write to, the log's side files cannot be made: with none there, no
// station is writing, so the file is read as it lies, without side files or locks; with them
// there, a station that may write is at work, and the driver reads beside it.
QByteArray uriFor(const QString &path, bool inReadOnlyFolder)
{
    QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const bool sideFiles =
        QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo::exists(path + QStringLiteral("-shm"));
    if (inReadOnlyFolder && !sideFiles)
        uri += "?immutable=1";
    return uri;
}

QString journalFor(const QString &path)
{
    return NetworkShare::contains(path) ? QStringLiteral("PRAGMA journal_mode=DELETE")
                                        : QStringLiteral("PRAGMA journal_mode=WAL");
}

DriverError notOpen()
{
    return DriverError::of(DriverCode::FileSystemError);
}

// Made for every row written: a pair, not a string put together.
std::pair<QString, int> purposeKey(const TableDef &table, const StatementRequest &request)
{
    const int code = int(request.purpose) * 1024 + (request.key + 1) * 8 + (request.backward ? 4 : 0)
        + (request.bounded ? 2 : 0) + (request.inclusive ? 1 : 0) + (request.completeOnly ? 512 : 0);
    return {table.table, code};
}

} // namespace

SqliteConnection::SqliteConnection(QString path) : m_path(std::move(path))
{
    // Nothing asks the engine how much memory it uses: counting it takes a lock on every
    // allocation. Set before the engine starts; afterwards the call changes nothing.
    static const int memoryNotCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryNotCounted);
}

SqliteConnection::~SqliteConnection()
{
    closeNow();
}

DriverError SqliteConnection::acquire(OpenMode mode)
{
    if (m_db) {
        if (mode == OpenMode::ReadWrite && m_readOnly)
            return DriverError::of(DriverCode::AccessDenied);
        ++m_users;
        return {};
    }
    if (!isRegularOrAbsent(m_path))
        return DriverError::of(DriverCode::FileSystemError); // a device, a pipe, a folder: never opened
    if (!QFileInfo::exists(m_path))
        return DriverError::of(DriverCode::FileNotFound);
    // Writing needs the folder too, for the journal's side files.
    const bool folderReadOnly = markedReadOnly(QFileInfo(m_path).absolutePath());
    if (mode == OpenMode::ReadWrite && (markedReadOnly(m_path) || folderReadOnly))
        return DriverError::of(DriverCode::AccessDenied);

    // A connection belongs to one logical thread and is never used from two at once, so it
    // needs no mutex of its own.
    const int flags = (mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX
        | SQLITE_OPEN_URI;
    configureSqlite();
    int rc = sqlite3_open_v2(uriFor(m_path, mode == OpenMode::ReadOnly && folderReadOnly).constData(), &m_db, flags,
                             nullptr);
    if (rc != SQLITE_OK) {
        const DriverError error = sqliteError(m_db, rc, true);
        closeNow();
        return error;
    }
    m_readOnly = (mode == OpenMode::ReadOnly);
    sqlite3_extended_result_codes(m_db, 1);
    registerNoCaseCollation(m_db); // files sorted by the first rule still name it
    registerFoldFunction(m_db);
    SqliteSearch::registerFunctions(m_db);
    sqlite3_busy_timeout(m_db, m_lockWaitMs);

    // Reading the schema proves the file is a database and that nobody holds it locked.
    DriverError error;
    SqliteStatement *probe = prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"), &error);
    if (probe && probe->next() == Statement::Step::Failed)
        error = probe->error();
    if (probe)
        probe->reset();
    if (error) {
        if (error.code == DriverCode::RecordIsAlreadyHeld)
            error = DriverError::of(DriverCode::AccessDenied);
        closeNow();
        return error;
    }
    // The file itself keeps every phone with its card.
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    const bool network = NetworkShare::contains(m_path);
    if (!m_readOnly) {
        exec(journalFor(m_path));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // Browsing jumps about a large file: keep its pages at hand. Mapping is safe on local disks only.
    exec(QStringLiteral("PRAGMA cache_size=-16384"));
    if (!network)
        exec(QStringLiteral("PRAGMA mmap_size=268435456"));
    // A station that may prime rows says it runs before it primes any.
    if (!m_readOnly)
        Stations::join(m_path);
    m_changeWatch.opened();
    m_users = 1;
    // Every writer of this driver keeps the search index in step, whatever it writes: its
    // triggers come before its first write (sortRuleUnchanged), not at the open, since most
    // connections (the frame's, a browse's until a save) never write.
    if (!m_readOnly)
        fileSortRule();
    return {};
}

DriverError SqliteConnection::createFile()
{
    if (!isRegularOrAbsent(m_path))
        return DriverError::of(DriverCode::FileSystemError);
    if (QFileInfo::exists(m_path))
        return {}; // never overwrite what is there
    const QFileInfo folder(QFileInfo(m_path).absolutePath());
    if (folder.isDir() && markedReadOnly(folder.filePath()))
        return DriverError::system(QString::fromLocal8Bit(std::strerror(EACCES)),
                                   EACCES); // its folder takes no new file
    configureSqlite();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, journalFor(m_path).toUtf8().constData(), nullptr, nullptr, nullptr);
    const DriverError error = sqliteError(db, rc, true);
    sqlite3_close(db);
    return error;
}

void SqliteConnection::release()
{
    if (m_users > 0 && --m_users == 0)
        closeNow();
}

void SqliteConnection::closeNow()
{
    endReads();
    if (m_inTransaction)
        rollback();
    m_byPurpose.clear();
    m_statements.clear();
    m_changeWatch.forget();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_users = 0;
    m_searchTriggers = false; // TEMP: they go with the connection
    m_triggersInTransaction = false;
}

void SqliteConnection::setLockWaitMs(int ms)
{
    m_lockWaitMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

// ---- statements ----------------------------------------------------------------------------

Statement *SqliteConnection::statement(const TableDef &table, const StatementRequest &request, DriverError *error)
{
    const bool writes = request.writes();
    if (writes && !m_inTransaction && !sortRuleUnchanged()) {
        if (error)
            *error = DriverError::of(DriverCode::AccessDenied).told();
        return nullptr;
    }
    if (writes && DamagedFile::found()) {
        if (error)
            *error = DamagedFile::writeRefused(); // nothing more goes into a damaged file
        return nullptr;
    }
    // A write that failed for want of room or memory can make SQLite roll the whole transaction
    // back. Writes after it would each commit on their own: none runs until the writer has
    // rolled back too, and the error names what the system said (a full disk, mostly).
    if (writes && m_inTransaction && m_db && sqlite3_get_autocommit(m_db)) {
        if (error)
            *error = sqliteError(m_db, SQLITE_IOERR);
        return nullptr;
    }
    // A write on its own brings the search index up to date first, in a transaction of its own.
    if (writes && !m_inTransaction && m_searchTriggers && searchPending() >= SqliteSearch::pendingLimit() && !begin())
        commit();
    const auto key = purposeKey(table, request);
    if (SqliteStatement *found = m_byPurpose.value(key)) {
        found->reset();
        if (!found->isReadOnly())
            endReads(); // a write commits on its own, never with the reads
        return found;
    }
    SqliteStatement *prepared = prepare(SqliteSchema::statement(table, request), error);
    if (prepared)
        m_byPurpose.insert(key, prepared);
    return prepared;
}

SqliteStatement *SqliteConnection::prepare(const QString &sql, DriverError *error)
{
    if (auto found = m_statements.constFind(sql); found != m_statements.cend()) {
        found.value()->reset();
        if (!found.value()->isReadOnly())
            endReads();
        return found.value().get();
    }
    if (!m_db) {
        if (error)
            *error = notOpen();
        return nullptr;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = sqliteError(m_db, rc);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    auto owned = std::make_shared<SqliteStatement>(m_db, stmt);
    if (!owned->isReadOnly())
        endReads();
    m_statements.insert(sql, owned);
    return owned.get();
}

DriverError SqliteConnection::exec(const QString &sql)
{
    keepSearchIndex(); // whatever it writes, the index hears of it
    return run(sql);
}

DriverError SqliteConnection::run(const QString &sql)
{
    if (!m_db)
        return notOpen();
    endReads(); // nothing written may ride on a read transaction
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    return sqliteError(m_db, rc);
}

QString SqliteConnection::journalMode()
{
    SqliteStatement *mode = prepare(QStringLiteral("PRAGMA journal_mode"));
    return mode ? mode->firstValue().toString().toLower() : QString();
}

std::optional<qint64> SqliteConnection::dataVersion()
{
    if (!m_db || m_inTransaction || m_inReads || !sqlite3_get_autocommit(m_db))
        return std::nullopt;
    SqliteStatement *version = prepare(QStringLiteral("PRAGMA data_version"));
    std::optional<qint64> answer;
    if (version && version->next() == Statement::Step::Row)
        answer = version->value(0).toLongLong();
    if (version)
        version->reset();
    return answer;
}

void SqliteConnection::refuseCommits(bool refuse)
{
    if (m_db)
        sqlite3_commit_hook(m_db, refuse ? +[](void *) { return 1; } : nullptr, nullptr);
}

// ---- transactions --------------------------------------------------------------------------

qint64 SqliteConnection::primedVersion()
{
    // The station's tag rides along, so that its rows can be told from a dead station's.
    if (const std::optional<int> tag = m_readOnly ? std::nullopt : Stations::join(m_path))
        return -((QDateTime::currentSecsSinceEpoch() << Stations::TagBits) | *tag);
    return primedVersionNow();
}

DriverError SqliteConnection::begin()
{
    if (m_inTransaction || !m_db)
        return notOpen();
    if (DamagedFile::found())
        return DamagedFile::writeRefused();
    endReads();
    sqlite3_busy_timeout(m_db, stationWaits().transactionStartMs);
    const DriverError error = exec(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_busy_timeout(m_db, m_lockWaitMs);
    if (error)
        return error;
    if (!sortRuleUnchanged()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return DriverError::of(DriverCode::AccessDenied).told();
    }
    m_inTransaction = true;
    catchUpSearchIndex();
    m_changesAtBegin = sqlite3_total_changes64(m_db);
    return {};
}

DriverError SqliteConnection::commit()
{
    // Nothing to announce to the other stations' watches: the commit changes the data_version
    // every other connection reads. A transaction that noted many rows (an import, a copy)
    // brings the search index up to date with them, so that neither the next save nor every
    // search pays for them; one that changed fewer rows than that (a save) is not asked. An
    // adding transaction indexes its rows first.
    DriverError error;
    if (m_inTransaction && !m_addingAbove.isEmpty())
        error = indexAddedRows();
    if (!error && m_inTransaction && sqlite3_total_changes64(m_db) - m_changesAtBegin >= SqliteSearch::pendingLimit())
        catchUpSearchIndex();
    if (!error)
        error = exec(QStringLiteral("COMMIT"));
    if (error) {
        rollback();
        return error;
    }
    m_inTransaction = false;
    m_triggersInTransaction = false;
    return {};
}

DriverError SqliteConnection::execInTransaction(const QStringList &statements)
{
    if (DriverError error = begin())
        return error;
    for (const QString &sql : statements) {
        if (DriverError error = exec(sql)) {
            rollback();
            return error;
        }
    }
    return commit();
}

int SqliteConnection::fileSortRule(DriverError *error)
{
    SqliteStatement *version = prepare(QStringLiteral("PRAGMA user_version"), error);
    int rule = -1;
    if (version && version->next() == Statement::Step::Row)
        rule = version->value(0).toInt();
    else if (version && error)
        *error = version->error();
    if (version)
        version->reset();
    if (rule < 0)
        return rule;
    m_searchIndex = rule & SqliteSearch::IndexedFlag;
    rule &= SqliteSearch::RuleMask;
    return rule == 0 ? NoCaseCollationVersion : rule;
}

bool SqliteConnection::sortRuleUnchanged()
{
    if (m_sortRule == 0 || m_readOnly)
        return true; // no table checked yet, or nothing to write
    const int rule = fileSortRule();
    if (rule == m_sortRule)
        keepSearchIndex(); // another station may have built it since
    if (rule < 0 || rule == m_sortRule)
        return true; // a failed read: the write reports its own error
    DamagedFile::noticeSortRuleChanged();
    return false;
}

void SqliteConnection::beginReads()
{
    // Nested scopes and scopes inside a write share what is already open.
    if (!m_db || m_inReads || m_inTransaction || !sqlite3_get_autocommit(m_db))
        return;
    // A deferred BEGIN takes no lock; a failure here only costs the saving, and each read
    // still reports its own errors.
    m_inReads = sqlite3_exec(m_db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteConnection::endReads()
{
    if (!m_inReads)
        return;
    m_inReads = false;
    if (m_db && !sqlite3_get_autocommit(m_db) && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- jobs ----------------------------------------------------------------------------------

namespace {
const QString jobsTable = QStringLiteral("Jobs");
}

DriverError SqliteConnection::setJobState(const QString &job, const QString &state)
{
    if (DriverError error = exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (JOB TEXT PRIMARY KEY, STATE TEXT NOT NULL)").arg(jobsTable)))
        return error;
    DriverError error;
    SqliteStatement *write = prepare(
        state.isEmpty() ? QStringLiteral("DELETE FROM %1 WHERE JOB = ?1").arg(jobsTable)
                        : QStringLiteral("INSERT OR REPLACE INTO %1 (JOB, STATE) VALUES (?1, ?2)").arg(jobsTable),
        &error);
    if (!write)
        return error;
    write->bind(1, job);
    if (!state.isEmpty())
        write->bind(2, state);
    return write->execute();
}

QString SqliteConnection::jobState(const QString &job, DriverError *error)
{
    if (!holdsTable(jobsTable))
        return {};
    SqliteStatement *read = prepare(QStringLiteral("SELECT STATE FROM %1 WHERE JOB = ?1").arg(jobsTable), error);
    if (!read)
        return {};
    read->bind(1, job);
    return read->firstValue(error).toString();
}

Connection::TableSummary SqliteConnection::summarize(const TableDef &table, DriverError *error)
{
    TableSummary summary;
    SqliteStatement *read =
        prepare(QStringLiteral("SELECT count(*), ifnull(max(%1), 0), ifnull(sum(VERSION), 0) FROM %2")
                    .arg(table.columns.first().name, table.table),
                error);
    if (!read)
        return summary;
    if (read->next() == Statement::Step::Row)
        summary = {read->value(0).toLongLong(), read->value(1).toLongLong(), read->value(2).toLongLong()};
    else if (error)
        *error = read->error();
    read->reset();
    return summary;
}

void SqliteConnection::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    // Triggers made in the transaction went with it.
    if (std::exchange(m_triggersInTransaction, false))
        m_searchTriggers = false;
    // The rollback brings back the triggers an adding transaction dropped; made again should
    // it have ended otherwise.
    if (!std::exchange(m_addingAbove, {}).isEmpty())
        for (const QString &sql : SqliteSearch::triggers())
            exec(sql);
}

} // namespace norva
