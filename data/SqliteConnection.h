#pragma once

#include "DriverError.h"
#include "FileManager.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace norva {

// Seconds to wait for the data file before a transaction start gives up.
constexpr int TransactionStartTimeout = 2;

// A prepared statement; reset before every use, finalized with its owner.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void reset();
    void bind(int index, const QVariant &value); // 1-based; QString, integers or null
    void bindAll(const QVariantList &values, int firstIndex = 1);
    // SQLITE_ROW, SQLITE_DONE or an error code
    int step();
    QVariant column(int index) const;
    QVariantList row() const;
    bool isReadOnly() const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};

// The data file of one logical thread: one SQLite connection to NorvaPBK.db, opened when the
// first of its tables opens and closed with the last. The file sits in the working directory
// at the time it is opened.
class SqliteConnection {
public:
    static constexpr const char *DefaultFileName = "NorvaPBK.db";

    explicit SqliteConnection(QString fileName = QString::fromLatin1(DefaultFileName));
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens the connection for one more table. FileNotFound when the file does not exist,
    // AccessDenied when the mode asks for write access it cannot have or the file is locked.
    DriverError acquire(OpenMode mode);
    // Creates the file (and its journal mode) when it does not exist.
    DriverError create();
    void release();
    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const { return m_readOnly; }
    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // Waits this long for locks before an operation reports them.
    void setLockWaitMs(int ms);

    DriverError exec(const QString &sql);
    // A cached prepared statement; nullptr with error set when the SQL does not prepare.
    SqliteStatement *statement(const QString &sql, DriverError *error = nullptr);

    // Transactions for writes; a second begin on the same connection is refused.
    DriverError begin(int timeoutSeconds);
    DriverError commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Runs a statement meant to change a row: a driver error, unchanged when no row matched.
    DriverError changeOneRow(SqliteStatement &statement, int unchanged);
    // Runs the statements in one write transaction; all or none take effect.
    DriverError execInTransaction(const QStringList &statements);

    // Reads between these share one read transaction (see SqliteReadScope).
    void beginReads();
    void endReads();

    // Maps an SQLite result code onto the driver's codes. whileOpening maps busy to
    // AccessDenied, otherwise to RecordIsAlreadyHeld.
    DriverError errorFor(int rc, bool whileOpening = false) const;

private:
    void closeNow();

    QString m_fileName;
    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_users = 0;
    bool m_readOnly = false;
    bool m_inTransaction = false;
    bool m_inReads = false;
    int m_lockWaitMs = 2000;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_statements;
};

// A run of reads, such as filling a page of a list with each row's lookups, in one read
// transaction: the file's locks are taken once rather than for every statement, and the reads
// see one state of the file. A write begun meanwhile ends the read transaction first.
class SqliteReadScope {
public:
    explicit SqliteReadScope(SqliteConnection &connection) : m_connection(connection) { connection.beginReads(); }
    ~SqliteReadScope() { m_connection.endReads(); }
    SqliteReadScope(const SqliteReadScope &) = delete;
    SqliteReadScope &operator=(const SqliteReadScope &) = delete;

private:
    SqliteConnection &m_connection;
};

} // namespace norva
