#pragma once

#include "ChangeWatch.h"
#include "DriverError.h"
#include "FileManager.h"
#include "TableDef.h"

#include <QVariant>
#include <QVariantList>
#include <functional>

namespace norva {

namespace Search {
struct Query;
}

// Row versions. Rows stored complete start at 1 and count up with each change. A primed row,
// until it is written over, holds a version of 0 or below that the driver gives
// (Connection::primedVersion): it tells when it was primed, so a leftover can be told by its
// age, and may tell by which station.
constexpr qint64 FirstVersion = 1;
// Minus the time now (seconds since 1970): the primed version of a station the driver cannot
// name, and the measure of a leftover's age.
qint64 primedVersionNow();

// How long the data layer waits for another station before it gives up: at a transaction's
// start, and for a locked file at opening (each of its tries). The program keeps these; a test
// shortens them, so that no test waits out the real times.
struct StationWaits {
    int transactionStartMs = 2000;
    int lockRecoveryMs = 1000;
    // How often a driver that must ask whether another station wrote (SQLite) asks, while a
    // list watches (ChangeWatch).
    int changeCheckMs = 1000;
};
StationWaits &stationWaits();

// Called with false now and then while the keys of a data file are rebuilt, and with true when
// the work is over, so a window or a command can show that it goes on; nothing by default.
void setKeyRebuildProgress(std::function<void(bool done)> progress);
void keyRebuildProgress(bool done);

// A prepared statement of a driver. Its owner resets it before handing it out again.
class Statement {
public:
    enum class Step { Row, End, Failed };

    virtual ~Statement() = default;
    virtual void reset() = 0;
    // 1-based; QString, integers or null.
    virtual void bind(int index, const QVariant &value) = 0;
    void bindAll(const QVariantList &values, int firstIndex = 1)
    {
        for (int i = 0; i < values.size(); ++i)
            bind(firstIndex + i, values.at(i));
    }
    // Reads the next row; error() tells what went wrong after Failed.
    virtual Step next() = 0;
    virtual QVariant value(int column) const = 0;
    virtual QVariantList row() const = 0;
    virtual DriverError error() const = 0;
    // Reads the first column of the first row, null when there is none (error() in `failure`
    // when the read fails), and resets the statement for its next use.
    QVariant firstValue(DriverError *failure = nullptr)
    {
        const Step step = next();
        const QVariant answer = step == Step::Row ? value(0) : QVariant();
        if (step == Step::Failed && failure)
            *failure = error();
        reset();
        return answer;
    }
    // Runs a statement that changes one row: the driver's error, `unchanged` when no row matched.
    virtual DriverError execute(int unchanged = DriverCode::None) = 0;
};

// What a table file asks a driver to prepare. Parameters and result columns:
//  Page         ?1 row limit, ?2... the key's values to read on from (when bounded);
//               the table's columns then the version, in key order (reversed when backward)
//  ByPrimary    ?1 primary value; the columns then the version
//  LastPrimary  the highest primary value, null in an empty table
//  Count        the number of rows; with a key, the rows the key holds
//  Any          one row when the table holds any
//  Add          the columns, then the version
//  WriteOver    the columns, then the primed version; gives the row the first version
//  Update       the columns, then the version read, then the new version
//  Delete       ?1 primary value
//  FirstOfEach  ?1...?EachLimit values of the key's first column (null for none): for each, the
//               first row of the key holding it; the columns then the version, in no order
struct StatementRequest {
    enum class Purpose { Page, ByPrimary, LastPrimary, Count, Any, Add, WriteOver, Update, Delete, FirstOfEach };
    static constexpr int EachLimit = 64;
    Purpose purpose = Purpose::ByPrimary;
    int key = -1;              // Page, FirstOfEach: the key's position in TableDef::keys
    bool backward = false;     // Page
    bool bounded = false;      // Page: from key values, else from the edge
    bool inclusive = false;    // Page: the bounding key values themselves are read
    bool completeOnly = false; // Count: leaves out primed rows and the rows that belong to them

    // Every write of a row goes through a statement of one of these purposes.
    bool writes() const
    {
        return purpose == Purpose::Add || purpose == Purpose::WriteOver || purpose == Purpose::Update
            || purpose == Purpose::Delete;
    }
};

// One logical thread's connection to the data file, whatever stores it. Opened when the first
// of its tables opens and closed with the last.
class Connection {
public:
    virtual ~Connection() = default;

    // Opens the connection for one more table. FileNotFound when the file does not exist,
    // AccessDenied when the mode asks for write access it cannot have or the file is locked.
    virtual DriverError acquire(OpenMode mode) = 0;
    virtual void release() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual QString path() const = 0;
    // Waits this long for another station's locks before an operation reports them.
    virtual void setLockWaitMs(int ms) = 0;

    // The schema of one table. check: FileNotFound when the table is missing,
    // KeyFileMustBeRebuilt when a key is missing or altered; opened for writing, OlderSortRule
    // or NewerSortRule when the file's keys were made by another SortKey rule. Read-only, such
    // a file is read as it lies: sortRule() tells which layout.
    virtual DriverError checkTable(const TableDef &table) = 0;
    // The SortKey::RuleVersion the file's keys were made by, as of the last checkTable.
    virtual int sortRule() const = 0;
    // Rebuilds every table of a file sorted by an older rule in the program's layout and order,
    // in one transaction; AccessDenied, changing nothing, while another station has it open.
    virtual DriverError upgradeSortRule(const QList<TableDef> &tables) = 0;
    // Creates the file when it is missing and the table when another station has not.
    virtual DriverError createTable(const TableDef &table) = 0;
    virtual DriverError rebuildKeys(const TableDef &table) = 0;

    // What the file is when it cannot be opened, or holds none of the program's tables: empty
    // (no byte or no table in it: a file whose making was cut short), the driver's own file but
    // damaged (what says how, and what can still be saved), another program's, or one that
    // cannot be read at all. Looks at the file itself, open or not.
    enum class Unopened { Empty, Damaged, Foreign, Unreadable };
    virtual Unopened examineUnopened(QString *what) = 0;

    // The driver's full check of every page of the file, on an open connection: the problems
    // it finds, none for a sound file. progress is called now and then while it works.
    virtual DriverError checkIntegrity(const std::function<void()> &progress, QStringList *problems) = 0;

    // A statement for a purpose (see StatementRequest), prepared once and kept while open;
    // nullptr with error set when it cannot be prepared.
    virtual Statement *statement(const TableDef &table, const StatementRequest &request,
                                 DriverError *error = nullptr) = 0;

    // The version of a row primed now by this station.
    virtual qint64 primedVersion() = 0;

    // Transactions for writes, waiting stationWaits().transactionStartMs for another station;
    // a second begin on the same connection is refused.
    virtual DriverError begin() = 0;
    // A transaction that adds rows and changes none (an import, a copy), best with every row
    // numbered above the highest in its table when it began: a driver may bring what it keeps
    // beside the rows (the search index) up to date with them once, at the commit.
    virtual DriverError beginAdding() { return begin(); }
    virtual DriverError commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // Another station's commits of cards or phones, as a notice (see ChangeWatch); the watch
    // lives as long as the connection, open or not.
    virtual ChangeWatch &changeWatch() = 0;
    // Announcing this station's own writes, the other half of the watch: a driver whose store
    // does not tell other connections of a commit by itself announces each transaction that
    // wrote. The hook is the driver's statement() for a request that writes()
    // (the transaction is marked) and its commit() (a marked transaction sends
    // `NOTIFY norva_changes`, ChangeWatch::Channel, inside itself, just before COMMIT, so the
    // notice goes if and only if the writes do); a write run outside a transaction notifies
    // just after it. SQLite announces nothing: every commit changes data_version for the other
    // connections.

    // Reads between these share one read transaction (see ReadScope).
    virtual void beginReads() = 0;
    virtual void endReads() = 0;

    // How far a job done in batches got, kept in the data file and written with the
    // transaction in progress, so that it says exactly what the committed batches did. An
    // empty state removes it; a job never recorded reads as empty.
    static inline const QString ConversionJob = QStringLiteral("conversion"); // of a version 1.0 card file
    virtual DriverError setJobState(const QString &job, const QString &state) = 0;
    virtual QString jobState(const QString &job, DriverError *error = nullptr) = 0;

    // Rows, the highest primary value and the sum of the row versions: any add, change or
    // removal since changes one of them.
    struct TableSummary {
        qint64 rows = 0;
        qint64 highest = 0;
        qint64 versions = 0;
        bool operator==(const TableSummary &) const = default;
    };
    virtual TableSummary summarize(const TableDef &table, DriverError *error = nullptr) = 0;

    // Search (data/Search.h): the complete cards with a name that hold every term of the query,
    // in name order (NAME_KEY, NAME, CARDID) after `after` (the last row it gave for the page
    // before; empty for the first page), at most limit of them: the card table's columns, as
    // the file holds them, then the version. A driver without an index of its own scans every card with
    // Search::matches (the default).
    virtual DriverError findCards(const Search::Query &query, const QVariantList &after, int limit,
                                  QList<QVariantList> *rows);
    // Whether the file has a search index; without one findCards scans.
    virtual bool hasSearchIndex() { return false; }
    // What is wrong with the search index against the cards; nothing when it agrees or is missing.
    virtual DriverError checkSearchIndex(QStringList *problems)
    {
        Q_UNUSED(problems);
        return {};
    }

    // The test seam: faults a test makes the store show, as a real one would on a bad day.
    // Every commit fails from now on, as on a full disk, until called with false.
    virtual void refuseCommits(bool refuse) = 0;
};

// A run of reads, such as filling a page of a list with each row's lookups, as one: the file's
// locks are taken once rather than for every statement, and the reads see one state of the
// file. A write begun meanwhile ends the read transaction first.
class ReadScope {
public:
    explicit ReadScope(Connection &connection) : m_connection(connection) { connection.beginReads(); }
    ~ReadScope() { m_connection.endReads(); }
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    Connection &m_connection;
};

} // namespace norva
