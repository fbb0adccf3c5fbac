#pragma once

#include "PostgresChangeWatch.h"
#include "PostgresStatement.h"
#include "data/Connection.h"

#include <QHash>
#include <QString>
#include <memory>

struct pg_conn;

namespace norva {

// The phone book as a database on a PostgreSQL server, named by a connection URI. Credentials
// come from libpq's own places (~/.pgpass, PGPASSWORD, PGSERVICE), never from the URI. Texts are
// stored in UTF-8 and every key column compares under COLLATE "C", byte by byte, so the order is
// the one the data file gives. Numbers come from a sequence per table, so no number is handed
// out twice, whichever station asks.
class PostgresConnection : public Connection {
public:
    explicit PostgresConnection(QString uri);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // Why a URI cannot name a store (malformed, or holding a password); empty when it can.
    static QString refusal(const QString &uri);
    static bool isServerUri(const QString &location);

    DriverError acquire(OpenMode mode) override;
    void release() override;
    bool isOpen() const override { return m_db != nullptr; }
    bool isReadOnly() const override { return m_readOnly; }
    QString path() const override { return m_uri; }
    void setLockWaitMs(int ms) override;

    DriverError checkTable(const TableDef &table) override;
    int sortRule() const override { return m_sortRule; }
    DriverError upgradeSortRule(const QList<TableDef> &tables) override;
    DriverError createTable(const TableDef &table) override;
    DriverError rebuildKeys(const TableDef &table) override;
    Unopened examineUnopened(QString *what) override;
    DriverError checkIntegrity(const std::function<void()> &progress, QStringList *problems) override;
    Statement *statement(const TableDef &table, const StatementRequest &request, DriverError *error = nullptr) override;
    qint64 primedVersion() override;
    DriverError begin() override;
    DriverError commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_inTransaction; }
    void beginReads() override;
    void endReads() override;
    DriverError setJobState(const QString &job, const QString &state) override;
    QString jobState(const QString &job, DriverError *error = nullptr) override;
    TableSummary summarize(const TableDef &table, DriverError *error = nullptr) override;
    void refuseCommits(bool refuse) override { m_refuseCommits = refuse; }
    // The search (PostgresSearch): its own index, kept by every write of this program.
    DriverError findCards(const Search::Query &query, const QVariantList &after, int limit,
                          QList<QVariantList> *rows) override;
    bool hasSearchIndex() override;
    DriverError checkSearchIndex(QStringList *problems) override;
    ChangeWatch &changeWatch() override { return m_changeWatch; }
    PostgresChangeWatch &changeWatchOf() { return m_changeWatch; }
    // A write of cards or phones went through: announced with the transaction's commit, or at
    // once when it ran on its own.
    void wrote();

    // The server's own language, for maintenance, copying and tests.
    DriverError command(const char *sql);
    DriverError exec(const QString &sql) { return command(sql.toUtf8().constData()); }
    DriverError execAll(const QStringList &statements);
    // A statement of the server's SQL ($1, $2 ...), prepared once and kept while open.
    PostgresStatement *prepare(const QString &sql, bool writes, DriverError *error = nullptr);
    // The first column of the first row, null when none or on failure.
    QVariant value(const QString &sql, DriverError *error = nullptr);

    // Rows sent with the COPY protocol, in the transaction in progress: copyStart, a
    // copyRow for each row (kept in a buffer of bounded size, sent as it fills), copyEnd.
    DriverError copyStart(const QString &table, const QStringList &columns);
    DriverError copyRow(const QVariantList &values);
    DriverError copyEnd();
    // For a bulk load into empty tables, in its transaction: the keys and the links between the
    // tables dropped before, and made again (each in one pass over the rows) after.
    DriverError dropKeys(const QList<TableDef> &tables);
    DriverError remakeKeys(const QList<TableDef> &tables);
    // The table's sequence moved past its highest number (rows copied with numbers of their own).
    DriverError catchUpNumbers(const TableDef &table);

    // For the statements: the session, counted up at each reconnection (statements prepare
    // again), and a connection made ready for the next operation: one lost outside a
    // transaction is made again here.
    pg_conn *handle() const { return m_db; }
    int session() const { return m_session; }
    DriverError ready();
    // Who and where, for messages: "role R on the server H, database D"; never a password.
    QString describe() const;

private:
    DriverError connectNow();
    DriverError setUpSession();
    void closeNow();
    enum class TableState { Current, Missing, Foreign };
    TableState tableState(const TableDef &table, DriverError *error);
    bool holdsTable(const QString &table);
    bool holdsRows(const QString &table);
    int storedSortRule(DriverError *error);
    DriverError refoldKeys(const TableDef &table);
    DriverError createTables(const QList<TableDef> &tables);
    // The search index: built at the first writable open of a server without it, in one
    // transaction (searches scan until then); filled from the rows.
    DriverError buildSearchIndex();
    DriverError fillSearchIndex();
    bool indexBuiltSince();

    QString m_uri;
    pg_conn *m_db = nullptr;
    int m_users = 0;
    int m_session = 0;
    bool m_readOnly = false;
    bool m_inTransaction = false;
    bool m_inReads = false;
    bool m_refuseCommits = false;
    int m_lockWaitMs = stationWaits().transactionStartMs;
    int m_sortRule = 0;
    bool m_searchIndex = false; // the server had the search index when last looked at
    int m_nextName = 0;
    QHash<QString, std::shared_ptr<PostgresStatement>> m_statements; // by SQL
    QHash<QString, Statement *> m_byPurpose;                         // by table and request
    QHash<QString, std::shared_ptr<Statement>> m_searchedWrites;     // by table and request
    QByteArray m_copyBuffer;
    bool m_announce = false; // the transaction wrote: NOTIFY before its COMMIT
    PostgresChangeWatch m_changeWatch{[this] { return m_db; }, [this] { return m_inTransaction || m_inReads; }};
};

} // namespace norva
