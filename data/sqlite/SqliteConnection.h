#pragma once

#include "SqliteChangeWatch.h"
#include "SqliteStatement.h"
#include "data/Connection.h"

#include <QHash>
#include <QString>
#include <memory>

struct sqlite3;

namespace norva {

// The data file as one SQLite database: WAL journal on a local disk, the rollback journal on a
// network share, a busy timeout for lock waits, BEGIN IMMEDIATE for writes.
class SqliteConnection : public Connection {
public:
    static constexpr const char *Extension = ".db";

    explicit SqliteConnection(QString path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    DriverError acquire(OpenMode mode) override;
    void release() override;
    bool isOpen() const override { return m_db != nullptr; }
    bool isReadOnly() const override { return m_readOnly; }
    QString path() const override { return m_path; }
    void setLockWaitMs(int ms) override;

    DriverError checkTable(const TableDef &table) override;
    DriverError createTable(const TableDef &table) override;
    DriverError rebuildKeys(const TableDef &table) override;
    int sortRule() const override { return m_sortRule; }
    DriverError upgradeSortRule(const QList<TableDef> &tables) override;

    DriverError checkIntegrity(const std::function<void()> &progress, QStringList *problems) override;
    Unopened examineUnopened(QString *what) override;
    Statement *statement(const TableDef &table, const StatementRequest &request, DriverError *error = nullptr) override;

    qint64 primedVersion() override;
    DriverError begin() override;
    DriverError beginAdding() override;
    DriverError commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_inTransaction; }
    ChangeWatch &changeWatch() override { return m_changeWatch; }
    void beginReads() override;
    void endReads() override;
    DriverError setJobState(const QString &job, const QString &state) override;
    QString jobState(const QString &job, DriverError *error = nullptr) override;
    TableSummary summarize(const TableDef &table, DriverError *error = nullptr) override;
    void refuseCommits(bool refuse) override;
    DriverError findCards(const Search::Query &query, const QVariantList &after, int limit,
                          QList<QVariantList> *rows) override;
    bool hasSearchIndex() override;
    DriverError checkSearchIndex(QStringList *problems) override;

    // SQLite's own language, for the driver's maintenance and for tests that build files by hand.
    // Whatever it writes reaches the search index: its triggers are made first.
    DriverError exec(const QString &sql);
    SqliteStatement *prepare(const QString &sql, DriverError *error = nullptr);
    // The journal in use ("wal" or "delete").
    QString journalMode();
    // The file's data_version as this connection sees it: it changes when another connection
    // commits. None while closed or inside a transaction or a read scope.
    std::optional<qint64> dataVersion();

private:
    // Creates the file (and its journal mode) when it does not exist.
    DriverError createFile();
    void closeNow();
    DriverError execInTransaction(const QStringList &statements);
    // exec() without making the search index's triggers first.
    DriverError run(const QString &sql);
    // What checkTable found in the file's schema, and its mending.
    enum class TableState { Current, Missing, WithoutLinks, Foreign };
    TableState tableState(const TableDef &table, QHash<QString, QString> *indexes, DriverError *error);
    bool holdsRows(const QString &table);
    bool holdsTable(const QString &table);
    DriverError addLinks(const TableDef &table);
    void removeLeftovers(const TableDef &table);
    // The rule the file records (files from before it was recorded: the first).
    int fileSortRule(DriverError *error = nullptr);
    // At the start of a write: false, with writing stopped for the run, when another station
    // has changed the file's sort rule since this one looked.
    bool sortRuleUnchanged();
    DriverError upgradeTables(const QList<TableDef> &tables);
    // The search index (SqliteSearch): built at the first writable open of a file without it,
    // and kept in step by this connection's triggers once the file has it.
    DriverError buildSearchIndex();
    void keepSearchIndex();
    // At the start of a write: the index caught up with the rows noted since, when they are many.
    void catchUpSearchIndex();
    int searchPending();
    // At the commit of an adding transaction: the rows added, indexed at once.
    DriverError indexAddedRows();
    // The changed cards a search finds, tested as they are now: a JSON array of their numbers.
    QString changedCardsFound(const Search::Query &query, DriverError *error);

    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_users = 0;
    bool m_readOnly = false;
    bool m_inTransaction = false;
    bool m_inReads = false;
    int m_lockWaitMs = stationWaits().transactionStartMs;
    int m_sortRule = 0;
    bool m_searchIndex = false;           // the file had the search index when last looked at
    bool m_searchTriggers = false;        // this connection keeps it in step
    bool m_triggersInTransaction = false; // made in the open transaction: a rollback takes them
    qint64 m_changesAtBegin = 0;          // sqlite3_total_changes64 when the transaction began
    // In a transaction begun by beginAdding without the triggers noting added rows: each
    // index's highest row number when it began.
    QList<qint64> m_addingAbove;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_statements; // by SQL
    QHash<std::pair<QString, int>, SqliteStatement *> m_byPurpose; // by table and request
    SqliteChangeWatch m_changeWatch{[this] { return dataVersion(); }};
};

} // namespace norva
