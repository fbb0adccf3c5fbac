/*
 * Wraps one SQLite file for the driver. SqliteStatement owns a prepared statement and converts
 * between QVariant and SQLite values. SqliteConnection opens the file on the first acquire, counts
 * its users and closes it on the last release. It caches prepared statements by SQL text and
 * resets each one when it is fetched again. The handle is in one of three states: a deferred read
 * transaction from beginReads, a BEGIN IMMEDIATE write transaction from begin, or plain
 * autocommit. Every write path (exec, begin, a write statement) ends the read transaction first.
 */
#include "SqliteConnection.h"
#include "Collation.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif

namespace norva {

namespace {

// WAL needs shared memory between stations, which network file systems do not give.
bool onNetworkFileSystem(const QString &path)
{
#ifdef Q_OS_LINUX
    struct statfs info {};
    // The file system is asked about the directory holding the file. If statfs fails, the path
    // counts as local, so WAL stays allowed.
    if (statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and friends)
        return true;
    default:
        return false;
    }
#else
    // On other platforms every path counts as local.
    Q_UNUSED(path);
    return false;
#endif
}

// Read-only in the file system: no write permission at all, which holds even for an
// administrator, as a read-only attribute does.
bool markedReadOnly(const QString &path)
{
    const QFileInfo info(path);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A file counts as read-only when it has no write bit for anyone, or when the current user
    // cannot write it.
    return !(info.permissions() & writeBits) || !info.isWritable();
}

} // namespace

SqliteStatement::~SqliteStatement()
{
    // SQLite's finalize does nothing for a null statement.
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // Clearing the bindings makes every parameter NULL again, so values from the previous use
    // cannot leak into the next one.
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    // Only an invalid QVariant becomes NULL and only the four integer types become integers. Every
    // other type, such as a double or a bool, is stored as the text toString gives.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The utf8 buffer is destroyed at the end of
        // this block.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

void SqliteStatement::bindAll(const QVariantList &values, int firstIndex)
{
    // Binds values in order from firstIndex, so bindAll({a, b}, 2) sets parameters 2 and 3.
    for (int i = 0; i < values.size(); ++i)
        bind(firstIndex + i, values.at(i));
}

int SqliteStatement::step()
{
    return sqlite3_step(m_stmt);
}

QVariant SqliteStatement::column(int index) const
{
    // Integers and NULL keep their type. Any other storage class is read back as UTF-8 text, using
    // the byte length so embedded zeros are kept.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_NULL:
        return QVariant();
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index)));
    }
    }
}

bool SqliteStatement::isReadOnly() const
{
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

QVariantList SqliteStatement::row() const
{
    QVariantList values;
    const int count = sqlite3_column_count(m_stmt);
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(column(i));
    return values;
}

SqliteConnection::SqliteConnection(QString fileName) : m_fileName(std::move(fileName)) {}

SqliteConnection::~SqliteConnection()
{
    closeNow();
}

DriverError SqliteConnection::acquire(OpenMode mode)
{
    // When the file is already open, another user only shares it. A handle opened read-only
    // refuses a later read-write request, but a read-write handle serves read-only users too.
    if (m_db) {
        if (mode == OpenMode::ReadWrite && m_readOnly)
            return DriverError::of(DriverCode::AccessDenied);
        ++m_users;
        return {};
    }
    // The name is resolved against the working directory at this moment, and m_path keeps the
    // result.
    const QString path = QDir::current().absoluteFilePath(m_fileName);
    if (!QFileInfo::exists(path))
        return DriverError::of(DriverCode::FileNotFound);
    if (mode == OpenMode::ReadWrite && markedReadOnly(path))
        return DriverError::of(DriverCode::AccessDenied);

    // A connection belongs to one logical thread and is never used from two at once, so it
    // needs no mutex of its own.
    const int flags = (mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY)
        | SQLITE_OPEN_NOMUTEX;
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of being created. That is why
    // create() is a separate step.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DriverError error = errorFor(rc, true);
        // closeNow also resets the user count, so a failed open leaves no user behind.
        closeNow();
        return error;
    }
    m_path = path;
    m_readOnly = (mode == OpenMode::ReadOnly);
    // Extended codes let errorFor tell a primary-key or unique violation apart from other
    // constraint failures.
    sqlite3_extended_result_codes(m_db, 1);
    registerNoCaseCollation(m_db);
    sqlite3_busy_timeout(m_db, m_lockWaitMs);

    // Reading the schema proves the file is a database and that nobody holds it locked.
    SqliteStatement *probe = statement(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // If the probe does not prepare, the connection's last error code stands in for its step
    // result.
    rc = probe ? probe->step() : sqlite3_errcode(m_db);
    if (probe)
        probe->reset();
    // SQLITE_ROW is the only success: a busy file maps to AccessDenied because whileOpening is
    // set, and a non-database file reports its own error.
    if (rc != SQLITE_ROW) {
        const DriverError error = errorFor(rc, true);
        closeNow();
        return error;
    }
    const bool network = onNetworkFileSystem(path);
    if (!m_readOnly) {
        // Only a writable handle sets the journal mode and sync level. On a network file system
        // the rollback journal replaces WAL.
        exec(network ? QStringLiteral("PRAGMA journal_mode=DELETE") : QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // Browsing jumps about a large file: keep its pages at hand. Mapping is safe on local disks only.
    exec(QStringLiteral("PRAGMA cache_size=-16384"));
    if (!network)
        exec(QStringLiteral("PRAGMA mmap_size=268435456"));
    // The count starts at 1 here, not by incrementing, because closeNow left it at 0.
    m_users = 1;
    return {};
}

DriverError SqliteConnection::create()
{
    const QString path = QDir::current().absoluteFilePath(m_fileName);
    // An existing file counts as success and is left untouched, even if it is not a database.
    if (QFileInfo::exists(path))
        return {}; // never overwrite what is there
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Setting WAL here stores it in the new file. The file is then closed, and acquire opens it
    // again later.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, onNetworkFileSystem(path) ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL",
                          nullptr, nullptr, nullptr);
    DriverError error;
    if (rc != SQLITE_OK)
        error = DriverError::system(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"), rc);
    sqlite3_close(db);
    return error;
}

void SqliteConnection::release()
{
    // Extra releases after the count reaches 0 are ignored.
    if (m_users > 0 && --m_users == 0)
        closeNow();
}

void SqliteConnection::closeNow()
{
    // Open transactions end first: a pending read is committed and a write is rolled back.
    endReads();
    if (m_inTransaction)
        rollback();
    // Clearing the cache drops its owning pointers, whose destructors finalize the statements.
    // SQLite only closes a connection cleanly once all of its statements are finalized.
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_users = 0;
}

void SqliteConnection::setLockWaitMs(int ms)
{
    // The value is kept for later opens and for restoring the wait after begin, and it also
    // applies at once to an open handle.
    m_lockWaitMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

DriverError SqliteConnection::exec(const QString &sql)
{
    if (!m_db)
        return DriverError::system(QStringLiteral("file not open"), SQLITE_MISUSE);
    endReads(); // nothing written may ride on a read transaction
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? DriverError{} : errorFor(rc);
}

SqliteStatement *SqliteConnection::statement(const QString &sql, DriverError *error)
{
    // A cached statement is reset before being handed out, so it is ready to bind and step again.
    if (auto found = m_statements.constFind(sql); found != m_statements.cend()) {
        found.value()->reset();
        if (!found.value()->isReadOnly())
            endReads(); // a write commits on its own, never with the reads
        return found.value().get();
    }
    if (!m_db) {
        if (error)
            *error = DriverError::system(QStringLiteral("file not open"), SQLITE_MISUSE);
        return nullptr;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times, which suits
    // the cache.
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = errorFor(rc);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    auto owned = std::make_shared<SqliteStatement>(m_db, stmt);
    // A new write statement ends a pending read transaction, just as a cached one does above.
    if (!owned->isReadOnly())
        endReads();
    m_statements.insert(sql, owned);
    return owned.get();
}

DriverError SqliteConnection::begin(int timeoutSeconds)
{
    if (m_inTransaction)
        return DriverError::system(QStringLiteral("a transaction is already active"), SQLITE_MISUSE);
    if (!m_db)
        return DriverError::system(QStringLiteral("file not open"), SQLITE_MISUSE);
    endReads();
    // The caller's timeout, in seconds, replaces the normal lock wait only while BEGIN IMMEDIATE
    // takes the write lock. For example, 2 means waiting 2000 ms. The normal wait is restored
    // whether BEGIN succeeds or not.
    sqlite3_busy_timeout(m_db, timeoutSeconds * 1000);
    const DriverError error = exec(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_busy_timeout(m_db, m_lockWaitMs);
    if (error)
        return error.code == DriverCode::RecordIsAlreadyHeld ? DriverError::of(DriverCode::AccessDenied) : error;
    m_inTransaction = true;
    return {};
}

DriverError SqliteConnection::commit()
{
    const DriverError error = exec(QStringLiteral("COMMIT"));
    if (error) {
        // A failed COMMIT is rolled back, which also clears m_inTransaction, so the connection is
        // never left in a half-committed state.
        rollback();
        return error;
    }
    m_inTransaction = false;
    return {};
}

DriverError SqliteConnection::changeOneRow(SqliteStatement &statement, int unchanged)
{
    const int rc = statement.step();
    // The statement is reset before its change count is read. sqlite3_changes reports the last
    // completed statement, so the reset does not disturb it.
    statement.reset();
    if (rc != SQLITE_DONE)
        return errorFor(rc);
    // Zero changed rows yields the caller's own code, such as a record gone or changed elsewhere.
    return sqlite3_changes(m_db) == 0 ? DriverError::of(unchanged) : DriverError{};
}

DriverError SqliteConnection::execInTransaction(const QStringList &statements)
{
    // TransactionStartTimeout gives the write lock a two-second wait.
    if (DriverError error = begin(TransactionStartTimeout))
        return error;
    for (const QString &sql : statements) {
        if (DriverError error = exec(sql)) {
            // The first failing statement rolls back everything before it, and the rest are not
            // run.
            rollback();
            return error;
        }
    }
    return commit();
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
    // The flag is cleared first, so a failing COMMIT cannot leave it set. The ROLLBACK then ends
    // whatever transaction is still open.
    m_inReads = false;
    if (m_db && !sqlite3_get_autocommit(m_db) && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::rollback()
{
    // ROLLBACK is only sent while SQLite reports an open transaction, so calling this when nothing
    // is open does no harm.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
}

DriverError SqliteConnection::errorFor(int rc, bool whileOpening) const
{
    // Masking with 0xff reduces an extended code to its primary code. SQLITE_CONSTRAINT_UNIQUE,
    // for example, falls into the SQLITE_CONSTRAINT case, while the full code is still compared
    // inside.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return {};
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            return DriverError::of(DriverCode::CreatesDuplicateKey);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DriverError::of(whileOpening ? DriverCode::AccessDenied : DriverCode::RecordIsAlreadyHeld);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DriverError::of(DriverCode::AccessDenied);
    default:
        break;
    }
    // The connection's detailed message is used only when its last error matches rc. Otherwise
    // SQLite's generic text for that code is used.
    const char *text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    if (!m_db || sqlite3_errcode(m_db) != rc)
        text = sqlite3_errstr(rc);
    return DriverError::system(QString::fromUtf8(text), rc);
}

} // namespace norva
