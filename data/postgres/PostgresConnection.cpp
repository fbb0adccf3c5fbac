#include "PostgresConnection.h"
#include "Libpq.h"
#include "PostgresErrors.h"
#include "PostgresSearch.h"
#include "data/DataFile.h"
#include "data/SortKey.h"
#include "data/sqlite/SqliteSchema.h"

#include <QRegularExpression>
#include <QUrl>
#include <libpq-fe.h>

namespace norva {

namespace {

using Purpose = StatementRequest::Purpose;

// Primed rows nobody filled in for this long are leftovers of a station that was killed.
constexpr qint64 LeftoverAgeSeconds = 24 * 60 * 60;
// The schema this driver makes; recorded with the sort rule in the table below. 2: the search index.
constexpr int SchemaVersion = 2;
// Its ITEM/VALUE rows hold 'schema' (SchemaVersion) and 'sort rule': the sort rule version, ORed
// with PostgresSearch::IndexedFlag once the search index exists. Having this table marks a
// database this program made.
const QString schemaTable = QStringLiteral("NorvaSchema");
// JOB/STATE pairs written by setJobState; a job with no row has no state.
const QString jobsTable = QStringLiteral("Jobs");
// Taken by whoever creates tables, so two stations opening an empty database at once make them once.
constexpr qint64 CreationLock = 0x4e6f727661504278;

// Returned by calls made with no session. begin() and commit() also return it when the transaction
// is in the wrong state.
DriverError notOpen()
{
    return DriverError::system(QStringLiteral("not connected to the server"), 0);
}

QString purposeKey(const TableDef &table, const StatementRequest &request)
{
    // Packs the request into one number. The purpose goes in steps of 1024 and key+1 in steps of
    // 8, so key -1 (no key) gives 0. Then come the flags: completeOnly 512, backward 4, bounded 2,
    // inclusive 1. For example, a purpose numbered 2 on key 1, read backward and bounded: 2048 +
    // 16 + 4 + 2 = 2070.
    const int code = int(request.purpose) * 1024 + (request.key + 1) * 8 + (request.backward ? 4 : 0)
        + (request.bounded ? 2 : 0) + (request.inclusive ? 1 : 0) + (request.completeOnly ? 512 : 0);
    // The number is added as a single UTF-16 unit after the table name, so each table and request
    // shape gets its own cache entry in m_byPurpose.
    return table.table + QChar(char16_t(code));
}

// The statements are those of the file, in the server's spelling: $n for ?n.
QString serverSql(QString sql)
{
    // Static, so the pattern is compiled once per run.
    static const QRegularExpression parameter(QStringLiteral("\\?(\\d+)"));
    // For example "A = ?1 AND ifnull(B, 0) > ?2" becomes "A = $1 AND coalesce(B, 0) > $2". Each
    // parameter keeps its number, which is the form libpq's $n parameters take.
    return sql.replace(parameter, QStringLiteral("$\\1"))
        .replace(QStringLiteral("ifnull("), QStringLiteral("coalesce("));
}

QString sequenceName(const TableDef &table)
{
    // For example Name_Numbers for the table Name. createTables makes it, the LastPrimary
    // statement draws from it, and catchUpNumbers sets it.
    return table.table + QStringLiteral("_Numbers");
}

QString createTableSql(const TableDef &table)
{
    QStringList columns;
    for (int i = 0; i < table.columns.size(); ++i) {
        const ColumnDef &column = table.columns.at(i);
        // The first column is always the primary key, made an integer whatever its ColumnType.
        if (i == 0) {
            columns << column.name + QStringLiteral(" integer PRIMARY KEY");
            continue;
        }
        if (column.type == ColumnType::Integer) {
            // Integer columns default to 0. A column that links to a parent also gets a foreign
            // key with ON DELETE CASCADE, so the server deletes child rows with their parent.
            // dropKeys later finds this constraint under the server's default name,
            // table_column_fkey.
            QString sql = column.name + QStringLiteral(" integer NOT NULL DEFAULT 0");
            for (const ParentLink &link : table.parents)
                if (link.column == column.name)
                    sql += QStringLiteral(" REFERENCES %1 (%2) ON DELETE CASCADE").arg(link.parent, link.column);
            columns << sql;
        } else if (column.type == ColumnType::SortKey) {
            // The "C" collation makes the server compare these byte by byte, not by the database's
            // locale. There is no default, so every insert must supply the key.
            columns << column.name + QStringLiteral(" text COLLATE \"C\" NOT NULL");
        } else {
            // Other text columns default to the column's blank text, placed between quotes as it
            // stands.
            columns << QStringLiteral("%1 text COLLATE \"C\" NOT NULL DEFAULT '%2'").arg(column.name, column.blank);
        }
    }
    // Every table ends with VERSION. summarize sums it and expectedColumns expects it last.
    columns << QStringLiteral("VERSION bigint NOT NULL DEFAULT 1");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.table, columns.join(QStringLiteral(", ")));
}

// What a column of ours looks like in the catalogue: name, type and collation.
QStringList expectedColumns(const TableDef &table)
{
    // Each entry is the lower-cased name followed by " integer " or " text C", matching the way
    // tableState formats a catalogue row (name, format_type, collation). For example, an Integer
    // column NAMEID gives "nameid integer ", with the empty collation name after the last space.
    QStringList list;
    for (const ColumnDef &column : table.columns)
        list << column.name.toLower()
                + (column.type == ColumnType::Integer ? QStringLiteral(" integer ") : QStringLiteral(" text C"));
    // The trailing space stands for the empty collation name of a bigint column.
    list << QStringLiteral("version bigint ");
    return list;
}

QString qualified(const QString &name)
{
    // Gives NULL when the lower-cased name is no relation in the current schema. holdsTable and
    // the privilege test in acquire depend on that NULL rather than on an error.
    return QStringLiteral("to_regclass(quote_ident(current_schema()) || '.%1')").arg(name.toLower());
}

QString firstLine(const char *text)
{
    // Keeps only the first line of a libpq message, trimmed, so the errors built from it stay one
    // line.
    return QString::fromUtf8(text).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

// Only stores the URI; nothing connects until acquire().
PostgresConnection::PostgresConnection(QString uri) : m_uri(std::move(uri)) {}

PostgresConnection::~PostgresConnection()
{
    // Ends any reads and any transaction, and closes the session whatever m_users holds.
    closeNow();
}

bool PostgresConnection::isServerUri(const QString &location)
{
    // Only the scheme is checked, ignoring case.
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// Checks the URI before any connection is tried: the scheme, the library loaded, the URI parsed by
// libpq, no password, a database named. An empty result means it may be tried.
QString PostgresConnection::refusal(const QString &uri)
{
    if (!isServerUri(uri))
        return QStringLiteral("%1 is not a PostgreSQL connection URI (postgresql://host/database)").arg(uri);
    const QString missing = libpq::load();
    if (!missing.isEmpty())
        return missing;
    char *why = nullptr;
    // Gives back every option libpq knows, with val null or empty for those the URI does not set.
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &why);
    if (!options) {
        const QString reason = why ? firstLine(why) : QStringLiteral("it cannot be read");
        PQfreemem(why);
        // The URI itself is not repeated: it may hold a password.
        return QStringLiteral("the connection URI is malformed: %1").arg(reason);
    }
    QString refused;
    // The option array ends with an entry whose keyword is null.
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
            refused = QStringLiteral("the connection URI holds a password; a password belongs in ~/.pgpass, the "
                                     "environment variable PGPASSWORD or a service of PGSERVICE, never in the "
                                     "URI or the settings");
        // A password outranks a missing database: this check fills refused only while it is still
        // empty.
        if (qstrcmp(option->keyword, "dbname") == 0 && (!option->val || !*option->val) && refused.isEmpty())
            refused = QStringLiteral("the connection URI names no database (postgresql://host/database)");
    }
    PQconninfoFree(options);
    return refused;
}

QString PostgresConnection::describe() const
{
    // Before connecting, the URI with any password removed.
    if (!m_db)
        return QUrl(m_uri).adjusted(QUrl::RemovePassword).toString();
    const QString host = QString::fromUtf8(PQhost(m_db));
    const QString port = QString::fromUtf8(PQport(m_db));
    // For example "role norva on the server db1 port 5432, database phones"; an empty host becomes
    // "(local socket)".
    return QStringLiteral("role %1 on the server %2%3, database %4")
        .arg(QString::fromUtf8(PQuser(m_db)), host.isEmpty() ? QStringLiteral("(local socket)") : host,
             port.isEmpty() ? QString() : QStringLiteral(" port ") + port, QString::fromUtf8(PQdb(m_db)));
}

// ---- connecting ----------------------------------------------------------------------------

DriverError PostgresConnection::connectNow()
{
    // refusal() runs again here, so a bad URI or a missing library is reported before libpq is
    // asked to connect.
    const QString refused = refusal(m_uri);
    if (!refused.isEmpty())
        return DriverError::system(refused, 0);
    const QByteArray uri = m_uri.toUtf8();
    // A server that does not answer is given up after 5 seconds, unless the URI says otherwise;
    // the texts travel as UTF-8 whatever the URI says.
    const char *keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    // With expand set to 1, libpq reads the dbname value as the whole URI. The keywords before it
    // can be overridden by the URI; client_encoding, after it, applies after the URI.
    const char *values[] = {"5", "norvapbk", uri.constData(), "UTF8", nullptr};
    m_db = PQconnectdbParams(keywords, values, 1);
    if (!m_db)
        return DriverError::system(QStringLiteral("out of memory while connecting to the server"), 0);
    // A failed attempt still returns a handle holding the message, so describe() can read the live
    // handle before PQfinish frees it.
    if (PQstatus(m_db) != CONNECTION_OK) {
        const DriverError error = DriverError::system(
            QStringLiteral("cannot connect as %1: %2").arg(describe(), firstLine(PQerrorMessage(m_db))), 0);
        PQfinish(m_db);
        m_db = nullptr;
        return error;
    }
    // m_session rises with each new connection, and again with each reset in ready().
    ++m_session;
    return setUpSession();
}

DriverError PostgresConnection::setUpSession()
{
    PQsetNoticeProcessor(
        m_db, [](void *, const char *) {}, nullptr); // notices are not for the user
    // Goes through value(), so this statement is cached like any other. A database in any encoding
    // but UTF8 is refused, even though the client encoding asks for UTF8.
    const QVariant encoding = value(QStringLiteral("SHOW server_encoding"));
    if (encoding.toString() != QLatin1String("UTF8"))
        return DriverError::system(
            QStringLiteral("the database's encoding is %1; the phone book needs a database in UTF8 (%2)")
                .arg(encoding.toString(), describe()),
            0);
    // qMax(1, ...) keeps out 0, which the server takes as waiting forever, so a lock wait always
    // ends in an error.
    if (DriverError error = exec(QStringLiteral("SET lock_timeout = %1").arg(qMax(1, m_lockWaitMs))))
        return error;
    // The session listens from its start, and m_changeWatch.attach() then watches the new socket.
    if (DriverError error = exec(QStringLiteral("LISTEN %1").arg(QLatin1String(ChangeWatch::Channel))))
        return error;
    m_changeWatch.attach();
    if (m_readOnly)
        return command("SET default_transaction_read_only = on");
    return {};
}

// One session is shared among users. A later acquire only counts, and cannot turn a read-only
// session into a writing one. The first acquire connects in the mode asked.
DriverError PostgresConnection::acquire(OpenMode mode)
{
    if (m_db) {
        if (mode == OpenMode::ReadWrite && m_readOnly)
            return DriverError::of(DriverCode::AccessDenied);
        ++m_users;
        return {};
    }
    m_readOnly = mode == OpenMode::ReadOnly;
    if (DriverError error = connectNow()) {
        closeNow();
        return error;
    }
    if (mode == OpenMode::ReadWrite) {
        // A role that may not write opens the phone book read-only, as a read-only folder does.
        DriverError error;
        // False on a standby (in recovery) or with no current schema. Before the Name table
        // exists, it asks for the right to create in the schema. Otherwise it asks for insert,
        // update and delete on Name, and on Phone too if that table exists.
        const QVariant mayWrite =
            value(QStringLiteral("SELECT NOT pg_is_in_recovery() AND CASE WHEN current_schema() IS NULL THEN false "
                                 "WHEN %1 IS NULL THEN has_schema_privilege(current_schema(), 'CREATE') "
                                 "ELSE has_table_privilege(%1, 'INSERT, UPDATE, DELETE') "
                                 "AND (%2 IS NULL OR has_table_privilege(%2, 'INSERT, UPDATE, DELETE')) END")
                      .arg(qualified(QStringLiteral("Name")), qualified(QStringLiteral("Phone"))),
                  &error);
        // A failed query and a refusal both close the new session, so m_users stays 0.
        if (error || !mayWrite.toLongLong()) {
            closeNow();
            return error ? error : DriverError::of(DriverCode::AccessDenied);
        }
    }
    m_users = 1;
    return {};
}

// Checks the session before a command. A good session passes. A session lost inside a transaction
// gives an error and is not reconnected. One lost outside a transaction is reconnected with
// PQreset and set up again.
DriverError PostgresConnection::ready()
{
    if (!m_db)
        return notOpen();
    if (PQstatus(m_db) == CONNECTION_OK)
        return {};
    // What a lost transaction had done is gone with it: the caller rolls back and reports.
    if (m_inTransaction)
        return postgresError(m_db, nullptr);
    PQreset(m_db);
    // A reset session has no snapshot open, so the read-scope flag goes with it.
    m_inReads = false;
    if (PQstatus(m_db) != CONNECTION_OK)
        return DriverError::system(
            QStringLiteral("cannot connect again as %1: %2").arg(describe(), firstLine(PQerrorMessage(m_db))), 0);
    ++m_session;
    return setUpSession();
}

void PostgresConnection::release()
{
    // A release with no acquire before it does nothing, because m_users is already 0.
    if (m_users > 0 && --m_users == 0)
        closeNow();
}

void PostgresConnection::closeNow()
{
    // Reads and any transaction end while the session can still answer. The caches are cleared
    // before PQfinish, because prepared statements belong to the server session that prepared
    // them.
    endReads();
    if (m_inTransaction)
        rollback();
    // m_byPurpose holds plain pointers to objects owned by m_statements and m_searchedWrites, so
    // all three are cleared together.
    m_byPurpose.clear();
    m_searchedWrites.clear();
    m_statements.clear();
    m_changeWatch.detach();
    if (m_db)
        PQfinish(m_db);
    m_db = nullptr;
    m_users = 0;
}

void PostgresConnection::setLockWaitMs(int ms)
{
    // Kept for later sessions and applied at once to a live one; the result of the SET is not
    // checked.
    m_lockWaitMs = ms;
    if (m_db && PQstatus(m_db) == CONNECTION_OK)
        exec(QStringLiteral("SET lock_timeout = %1").arg(qMax(1, ms)));
}

// ---- commands and statements ---------------------------------------------------------------

DriverError PostgresConnection::command(const char *sql)
{
    if (!m_db)
        return notOpen();
    PGresult *result = PQexec(m_db, sql);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // A SELECT or an empty text run as a command also counts as success.
    const DriverError error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY
        ? DriverError{}
        : postgresError(m_db, result);
    PQclear(result);
    // libpq has already read any NOTIFY that came with the reply; collect() keeps it for the
    // change watch.
    m_changeWatch.collect();
    return error;
}

// Inside a transaction this only marks the notice, which commit() sends. Outside one the write has
// already committed, so the notice goes at once.
void PostgresConnection::wrote()
{
    if (m_inTransaction)
        m_announce = true;
    else
        exec(QStringLiteral("NOTIFY %1").arg(QLatin1String(ChangeWatch::Channel)));
}

PostgresStatement *PostgresConnection::prepare(const QString &sql, bool writes, DriverError *error)
{
    if (!m_db) {
        if (error)
            *error = notOpen();
        return nullptr;
    }
    if (writes)
        endReads(); // a write commits on its own, never with the reads
    // Cached by SQL text: the same text returns the same server statement, reset before it is
    // handed out again.
    if (auto found = m_statements.constFind(sql); found != m_statements.cend()) {
        found.value()->reset();
        return found.value().get();
    }
    // Server-side names run norva1, norva2, … over the life of the object. closeNow does not reset
    // m_nextName.
    auto owned = std::make_shared<PostgresStatement>(*this, QByteArray("norva") + QByteArray::number(++m_nextName),
                                                     sql.toUtf8(), writes);
    m_statements.insert(sql, owned);
    return owned.get();
}

QVariant PostgresConnection::value(const QString &sql, DriverError *error)
{
    PostgresStatement *read = prepare(sql, false, error);
    // The first column of the first row, or a null QVariant when nothing could be prepared.
    return read ? read->firstValue(error) : QVariant();
}

Statement *PostgresConnection::statement(const TableDef &table, const StatementRequest &request, DriverError *error)
{
    // LastPrimary counts as a write because nextval changes the sequence.
    const bool writes = request.purpose == Purpose::Add || request.purpose == Purpose::WriteOver
        || request.purpose == Purpose::Update || request.purpose == Purpose::Delete
        || request.purpose == Purpose::LastPrimary; // it takes a number from the sequence
    // Writes to a table the search index covers are wrapped in SearchedWrite once the index
    // exists.
    const bool searched = request.writes() && SearchedWrite::indexes(table);
    // Another station may have built the index since this one opened: from then on every write
    // keeps it.
    if (searched && !m_searchIndex && !m_readOnly && indexBuiltSince()) {
        m_searchIndex = true;
        // Statements cached before the index existed were built without it, so they are all built
        // again.
        m_byPurpose.clear();
    }
    const QString key = purposeKey(table, request);
    // A cached statement is reset, and a write ends the read snapshot just as prepare() would.
    if (Statement *found = m_byPurpose.value(key)) {
        found->reset();
        if (writes)
            endReads();
        return found;
    }
    QString sql;
    if (request.purpose == Purpose::LastPrimary) {
        // The number before the one this station gets: the sequence's next, or past the highest
        // row when rows were given numbers of their own (a copy keeps them).
        const QString &primary = table.columns.first().name;
        // For example, with the sequence's last value at 10 and the highest row at 15:
        // greatest(11, 16) - 1 = 15. On an empty table that has never drawn a number: greatest(1,
        // 1) - 1 = 0. Each call uses up one sequence value.
        sql = QStringLiteral("SELECT greatest(nextval('%1'), coalesce((SELECT max(%2) FROM %3), 0)::bigint + 1) - 1")
                  .arg(sequenceName(table), primary, table.table);
    } else if (request.purpose == Purpose::Count && !request.completeOnly && request.key < 0) {
        // A plain count of every row when the count is table-wide. Counts by key or complete-only
        // counts use the file's own statement.
        sql = QStringLiteral("SELECT count(*) FROM %1").arg(table.table);
    } else {
        sql = serverSql(SqliteSchema::statement(table, request));
    }
    if (searched && m_searchIndex)
        sql = SearchedWrite::sql(table, request.purpose, sql);
    PostgresStatement *prepared = prepare(sql, writes, error);
    if (!prepared)
        return nullptr;
    prepared->setAnnounced(request.writes());
    Statement *made = prepared;
    if (searched && m_searchIndex) {
        // m_searchedWrites owns the wrapper under the same key, and callers are given the wrapper,
        // not the plain statement.
        auto write = std::make_shared<SearchedWrite>(*this, prepared, table, request.purpose);
        m_searchedWrites.insert(key, write);
        made = write.get();
    }
    m_byPurpose.insert(key, made);
    return made;
}

// ---- COPY ---------------------------------------------------------------------------------

namespace {

// Rows collect up to 256 KiB before one PQputCopyData sends them.
constexpr qsizetype CopyBufferBytes = 256 * 1024;

// COPY's text format: tab separates columns, newline ends a row, and \N means null, so a
// backslash, tab, newline or carriage return inside a text is escaped. For example, a text holding
// a, a tab and b is sent as a\tb. Multibyte UTF-8 bytes are all 0x80 or above, so they never match
// a case.
void appendCopyText(QByteArray &buffer, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\': buffer += "\\\\"; break;
        case '\t': buffer += "\\t"; break;
        case '\n': buffer += "\\n"; break;
        case '\r': buffer += "\\r"; break;
        default: buffer += c;
        }
    }
}

} // namespace

// Starts COPY FROM STDIN for the listed columns. Rows then go through copyRow, in the same column
// order, and copyEnd closes the stream. Nothing else may run on the session in between.
DriverError PostgresConnection::copyStart(const QString &table, const QStringList &columns)
{
    if (DriverError error = ready())
        return error;
    m_copyBuffer.clear();
    // Leaves room for the row that pushes the buffer past the limit before it is sent.
    m_copyBuffer.reserve(CopyBufferBytes + 4096);
    PGresult *result =
        PQexec(m_db, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))).toUtf8());
    const bool ok = result && PQresultStatus(result) == PGRES_COPY_IN;
    const DriverError error = ok ? DriverError{} : postgresError(m_db, result);
    PQclear(result);
    return error;
}

// A null becomes \N, an integer its decimal digits, anything else escaped text. Columns are
// separated by tabs and each row ends with a newline.
DriverError PostgresConnection::copyRow(const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_copyBuffer += '\t';
        const QVariant &value = values.at(i);
        if (value.isNull())
            m_copyBuffer += "\\N";
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            m_copyBuffer += QByteArray::number(value.toLongLong());
        else
            appendCopyText(m_copyBuffer, value.toString());
    }
    m_copyBuffer += '\n';
    // Sent only once the buffer is full.
    if (m_copyBuffer.size() < CopyBufferBytes)
        return {};
    // Anything but 1 from PQputCopyData counts as a failure; the buffer is cleared either way.
    const int sent = PQputCopyData(m_db, m_copyBuffer.constData(), int(m_copyBuffer.size()));
    m_copyBuffer.clear();
    return sent == 1 ? DriverError{} : postgresError(m_db, nullptr);
}

DriverError PostgresConnection::copyEnd()
{
    // Whatever is left in the buffer is sent first.
    if (!m_copyBuffer.isEmpty() && PQputCopyData(m_db, m_copyBuffer.constData(), int(m_copyBuffer.size())) != 1)
        return postgresError(m_db, nullptr);
    m_copyBuffer.clear();
    // Gives back the buffer's 256 KiB once the load is done.
    m_copyBuffer.squeeze();
    if (PQputCopyEnd(m_db, nullptr) != 1)
        return postgresError(m_db, nullptr);
    DriverError error;
    // Every result is read and cleared until PQgetResult gives null, which libpq needs before the
    // session's next command. The first failure is the one kept.
    while (PGresult *result = PQgetResult(m_db)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && !error)
            error = postgresError(m_db, result);
        PQclear(result);
    }
    // A good COPY marks the notice that commit() sends.
    if (!error)
        m_announce = true;
    return error;
}

// Drops, table by table, the parent foreign keys, the key indexes and the primed-row index, then
// the search indexes. remakeKeys builds them again.
DriverError PostgresConnection::dropKeys(const QList<TableDef> &tables)
{
    for (const TableDef &table : tables) {
        QStringList statements;
        for (const ParentLink &link : table.parents)
            statements << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT IF EXISTS %2_%3_fkey")
                              .arg(table.table, table.table.toLower(), link.column.toLower());
        for (const KeyDef &key : table.keys)
            if (table.hasIndex(key))
                statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(table.indexName(key));
        statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(SqliteSchema::primedIndexName(table));
        for (const QString &sql : std::as_const(statements))
            if (DriverError error = exec(sql))
                return error;
    }
    return execAll(PostgresSearch::dropIndexes());
}

// Rebuilds the indexes and foreign keys. The search index is rebuilt only if its table exists, and
// its rows are filled before its indexes are made.
DriverError PostgresConnection::remakeKeys(const QList<TableDef> &tables)
{
    for (const TableDef &table : tables) {
        QStringList statements = SqliteSchema::createIndexes(table);
        for (const ParentLink &link : table.parents)
            statements << QStringLiteral("ALTER TABLE %1 ADD FOREIGN KEY (%2) REFERENCES %3 (%2) ON DELETE CASCADE")
                              .arg(table.table, link.column, link.parent);
        for (const QString &sql : std::as_const(statements))
            if (DriverError error = exec(sql))
                return error;
    }
    if (!holdsTable(PostgresSearch::Table))
        return {};
    // The words of the rows copied, then their keys.
    if (DriverError error = fillSearchIndex())
        return error;
    return execAll(PostgresSearch::createIndexes());
}

DriverError PostgresConnection::execAll(const QStringList &statements)
{
    for (const QString &sql : statements)
        if (DriverError error = exec(sql))
            return error;
    return {};
}

DriverError PostgresConnection::catchUpNumbers(const TableDef &table)
{
    // With is_called false, the next nextval gives exactly max + 1: for example 16 after a highest
    // row of 15, or 1 for an empty table.
    return exec(QStringLiteral("SELECT setval('%1', coalesce((SELECT max(%2) FROM %3), 0)::bigint + 1, false)")
                    .arg(sequenceName(table), table.columns.first().name, table.table));
}

// ---- transactions --------------------------------------------------------------------------

qint64 PostgresConnection::primedVersion()
{
    // No station tags on a server: a primed row left by a station that stopped goes by its age.
    return primedVersionNow();
}

DriverError PostgresConnection::begin()
{
    // A begin while a transaction is already open fails; transactions do not nest.
    if (m_inTransaction)
        return notOpen();
    // The read snapshot is a transaction itself, so it has to end before BEGIN.
    endReads();
    // A session lost outside a transaction is reconnected here.
    if (DriverError error = ready())
        return error;
    if (DriverError error = command("BEGIN"))
        return error;
    m_inTransaction = true;
    m_announce = false;
    return {};
}

DriverError PostgresConnection::commit()
{
    if (!m_inTransaction || !m_db)
        return notOpen();
    // An aborted transaction "commits" as a rollback: nothing of it is kept, and that is a failure.
    if (m_refuseCommits || PQtransactionStatus(m_db) != PQTRANS_INTRANS) {
        // A lost connection reports the connection's own error; otherwise a general one.
        const DriverError error = connectionLost(m_db)
            ? postgresError(m_db, nullptr)
            : DriverError::system(QStringLiteral("the server did not keep the changes"), 0);
        rollback();
        return error;
    }
    // Sent inside the transaction: the notice goes if and only if the writes do.
    if (m_announce) {
        if (DriverError error = exec(QStringLiteral("NOTIFY %1").arg(QLatin1String(ChangeWatch::Channel)))) {
            rollback();
            return error;
        }
    }
    // m_inTransaction drops whatever COMMIT answers.
    const DriverError error = command("COMMIT");
    m_inTransaction = false;
    m_announce = false;
    return error;
}

void PostgresConnection::rollback()
{
    // ROLLBACK is sent only to a live session with something open. The flags drop either way, so a
    // lost session never stays marked as in a transaction.
    if (m_db && !connectionLost(m_db) && PQtransactionStatus(m_db) != PQTRANS_IDLE)
        command("ROLLBACK");
    m_inTransaction = false;
    m_announce = false;
}

void PostgresConnection::beginReads()
{
    // Opens a snapshot only when there is a session, no snapshot, no transaction, and ready()
    // reports no error.
    if (!m_db || m_inReads || m_inTransaction || ready())
        return;
    // One snapshot for the run of reads; a failure only costs the sharing.
    m_inReads = command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").ok();
}

void PostgresConnection::endReads()
{
    if (!m_inReads)
        return;
    m_inReads = false;
    // COMMIT ends the read-only snapshot; if it fails, ROLLBACK clears whatever is left.
    if (m_db && !connectionLost(m_db) && PQtransactionStatus(m_db) != PQTRANS_IDLE && command("COMMIT"))
        command("ROLLBACK");
}

// ---- jobs and summaries --------------------------------------------------------------------

DriverError PostgresConnection::setJobState(const QString &job, const QString &state)
{
    // An empty state deletes the job's row; any other state inserts the row, or overwrites it
    // through ON CONFLICT on JOB.
    DriverError error;
    PostgresStatement *write = prepare(
        state.isEmpty() ? QStringLiteral("DELETE FROM %1 WHERE JOB = $1").arg(jobsTable)
                        : QStringLiteral("INSERT INTO %1 (JOB, STATE) VALUES ($1, $2) ON CONFLICT (JOB) DO UPDATE "
                                         "SET STATE = excluded.STATE")
                              .arg(jobsTable),
        true, &error);
    if (!write)
        return error;
    write->bind(1, job);
    if (!state.isEmpty())
        write->bind(2, state);
    return write->execute();
}

QString PostgresConnection::jobState(const QString &job, DriverError *error)
{
    // Until the jobs table exists, every job reads as having no state, with no error.
    if (!holdsTable(jobsTable))
        return {};
    PostgresStatement *read =
        prepare(QStringLiteral("SELECT STATE FROM %1 WHERE JOB = $1").arg(jobsTable), false, error);
    if (!read)
        return {};
    read->bind(1, job);
    return read->firstValue(error).toString();
}

Connection::TableSummary PostgresConnection::summarize(const TableDef &table, DriverError *error)
{
    // Row count, highest first-column value and sum of VERSION, each 0 on an empty table. All
    // three stay 0 when the read fails.
    TableSummary summary;
    PostgresStatement *read =
        prepare(QStringLiteral("SELECT count(*), coalesce(max(%1), 0), coalesce(sum(VERSION), 0)::bigint FROM %2")
                    .arg(table.columns.first().name, table.table),
                false, error);
    if (!read)
        return summary;
    if (read->next() == Statement::Step::Row)
        summary = {read->value(0).toLongLong(), read->value(1).toLongLong(), read->value(2).toLongLong()};
    else if (error)
        *error = read->error();
    read->reset();
    return summary;
}

// ---- the schema ----------------------------------------------------------------------------

bool PostgresConnection::holdsTable(const QString &table)
{
    return value(QStringLiteral("SELECT %1 IS NOT NULL").arg(qualified(table))).toLongLong() != 0;
}

bool PostgresConnection::holdsRows(const QString &table)
{
    // One row is enough. A null from value() means no rows, or a failed read.
    return !value(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table)).isNull();
}

int PostgresConnection::storedSortRule(DriverError *error)
{
    const QVariant rule =
        value(QStringLiteral("SELECT VALUE FROM %1 WHERE ITEM = 'sort rule'").arg(schemaTable), error);
    // -1 when there is no sort rule row. Otherwise the stored number, which may include
    // PostgresSearch::IndexedFlag.
    return rule.isNull() ? -1 : rule.toString().toInt();
}

PostgresConnection::TableState PostgresConnection::tableState(const TableDef &table, DriverError *error)
{
    // Reads the table's columns from the catalogue in attnum order, each as name, type text and
    // collation name. A relation that is not a plain table ('r') makes the table Foreign, as do
    // columns that differ from expectedColumns.
    PostgresStatement *columns = prepare(
        QStringLiteral("SELECT c.relkind::text, a.attname::text, format_type(a.atttypid, a.atttypmod), "
                       "coalesce(co.collname::text, '') FROM pg_class c LEFT JOIN pg_attribute a ON a.attrelid = c.oid "
                       "AND a.attnum > 0 AND NOT a.attisdropped LEFT JOIN pg_collation co ON co.oid = a.attcollation "
                       "WHERE c.oid = to_regclass(quote_ident(current_schema()) || '.' || $1) ORDER BY a.attnum"),
        false, error);
    if (!columns)
        return TableState::Foreign;
    columns->bind(1, table.table.toLower());
    QStringList found;
    bool strange = false;
    Statement::Step step;
    while ((step = columns->next()) == Statement::Step::Row) {
        strange = strange || columns->value(0).toString() != QLatin1String("r"); // a view, say
        found << QStringLiteral("%1 %2 %3")
                     .arg(columns->value(1).toString(), columns->value(2).toString(), columns->value(3).toString());
    }
    if (step == Statement::Step::Failed) {
        *error = columns->error();
        columns->reset();
        return TableState::Foreign;
    }
    columns->reset();
    // No row at all means there is no relation of that name.
    if (found.isEmpty()) {
        // Rows that belong to rows of this table cannot have lost them all.
        for (const ChildLink &child : table.children)
            if (holdsTable(child.table) && holdsRows(child.table))
                return TableState::Foreign;
        return TableState::Missing;
    }
    return !strange && found == expectedColumns(table) ? TableState::Current : TableState::Foreign;
}

// Checks in order: the schema table, the stored rule and index flag, the table's columns, the rule
// against the program's, the key indexes. When writing, it then removes leftover primed rows and
// builds a missing search index.
DriverError PostgresConnection::checkTable(const TableDef &table)
{
    const auto foreign = [&] {
        return DriverError::system(
            QStringLiteral("the database holds a table %1 that the program did not make (%2); it is left as it is")
                .arg(table.table, describe()),
            0);
    };
    DriverError error;
    if (!holdsTable(schemaTable))
        return holdsTable(table.table) ? foreign() : DriverError::of(DriverCode::FileNotFound);
    const int stored = storedSortRule(&error);
    if (error)
        return error;
    // The stored value splits in two: RuleMask gives the rule, and IndexedFlag whether the search
    // index exists. A missing rule stays -1.
    m_sortRule = stored < 0 ? stored : stored & PostgresSearch::RuleMask;
    m_searchIndex = stored >= 0 && (stored & PostgresSearch::IndexedFlag);
    switch (tableState(table, &error)) {
    case TableState::Foreign: return error ? error : foreign();
    case TableState::Missing: return DriverError::of(DriverCode::FileNotFound);
    case TableState::Current: break;
    }
    // A read-only open reads under any rule; a writer needs the program's own rule.
    if (!m_readOnly && m_sortRule > SortKey::RuleVersion)
        return DriverError::of(DriverCode::NewerSortRule);
    if (!m_readOnly && m_sortRule < SortKey::RuleVersion)
        return DriverError::of(DriverCode::OlderSortRule);
    PostgresStatement *indexes =
        prepare(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = $1 "
                               "AND indexname = ANY (string_to_array($2, ','))"),
                false, &error);
    if (!indexes)
        return error;
    QStringList wanted;
    for (const KeyDef &key : table.keys)
        if (table.hasIndex(key))
            wanted << table.indexName(key).toLower();
    indexes->bind(1, table.table.toLower());
    indexes->bind(2, wanted.join(QLatin1Char(',')));
    // The wanted index names go as one comma-joined parameter and are counted on the server. A
    // count short of the list means a key must be rebuilt. -1 marks a failed read.
    const qint64 present = indexes->next() == Statement::Step::Row ? indexes->value(0).toLongLong() : -1;
    if (present < 0)
        error = indexes->error();
    indexes->reset();
    if (error)
        return error;
    if (present != wanted.size())
        return DriverError::of(DriverCode::KeyFileMustBeRebuilt);
    if (!m_readOnly) {
        // Best effort: a leftover that stays for now is removed at a later open.
        if (PostgresStatement *remove = prepare(serverSql(SqliteSchema::removeLeftovers(table)), true)) {
            remove->bind(1, primedVersionNow() + LeftoverAgeSeconds);
            remove->execute();
        }
        // The index needs both tables. A build that cannot be done now (another station
        // writing meanwhile) is done at a later open; searches scan until then.
        if (!m_searchIndex && m_sortRule == SortKey::RuleVersion && holdsTable(QStringLiteral("Name"))
            && holdsTable(QStringLiteral("Phone")))
            buildSearchIndex();
    }
    return {};
}

// Builds the whole statement list first, then runs it in one transaction that starts by taking the
// advisory lock. A second station waiting on that lock then finds everything made, and its IF NOT
// EXISTS statements do nothing.
DriverError PostgresConnection::createTables(const QList<TableDef> &tables)
{
    // pg_advisory_xact_lock is held until the transaction ends.
    QStringList statements{QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(CreationLock)};
    const bool fresh = !holdsTable(schemaTable);
    // In a database without the schema table, any table of ours already present is refused, not
    // taken over.
    if (fresh) {
        for (const TableDef &table : tables)
            if (holdsTable(table.table))
                return DriverError::system(
                    QStringLiteral("the database holds a table %1 that the program did not make").arg(table.table), 0);
        // The search index is made empty with the tables, so it is in the schema from the start.
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ITEM text PRIMARY KEY, VALUE text NOT NULL)")
                          .arg(schemaTable)
                   << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (JOB text PRIMARY KEY, STATE text NOT NULL)")
                          .arg(jobsTable)
                   << QStringLiteral(
                          "INSERT INTO %1 VALUES ('schema', '%2'), ('sort rule', '%3') ON CONFLICT DO NOTHING")
                          .arg(schemaTable)
                          .arg(SchemaVersion)
                          .arg(SortKey::RuleVersion | PostgresSearch::IndexedFlag)
                   << PostgresSearch::createTable() << PostgresSearch::createIndexes();
    }
    for (const TableDef &table : tables) {
        // Tables already made are skipped, so a new table can be added to an existing schema.
        if (holdsTable(table.table))
            continue;
        statements << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1").arg(sequenceName(table))
                   << createTableSql(table).replace(QStringLiteral("CREATE TABLE "),
                                                    QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        for (const QString &index : SqliteSchema::createIndexes(table))
            statements << QString(index).replace(QStringLiteral("CREATE INDEX "),
                                                 QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    }
    if (DriverError error = begin())
        return error;
    for (const QString &sql : std::as_const(statements)) {
        if (DriverError error = exec(sql)) {
            rollback();
            return error;
        }
    }
    return commit();
}

DriverError PostgresConnection::createTable(const TableDef &table)
{
    // Acquired and released here, so the call stands alone. Every table DataFile lists is made,
    // plus table if it is not among them.
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    // The whole schema at once, parents first, in one transaction.
    QList<TableDef> tables;
    for (const TableDef *known : DataFile::tables())
        tables << *known;
    bool listed = false;
    for (const TableDef &known : std::as_const(tables))
        listed = listed || known.table == table.table;
    if (!listed)
        tables << table;
    const DriverError error = createTables(tables);
    release();
    return error;
}

// The sort keys made again from their texts, where they differ from the fold.
DriverError PostgresConnection::refoldKeys(const TableDef &table)
{
    // Pairs each sort key column with its source column; a table with no sort keys has nothing to
    // refold.
    QStringList sources, keys;
    for (const ColumnDef &column : table.columns) {
        if (column.type == ColumnType::SortKey) {
            keys << column.name;
            sources << column.source;
        }
    }
    if (keys.isEmpty())
        return {};
    const QString &primary = table.columns.first().name;
    DriverError error;
    // Pages through the table by primary key, 5000 rows at a time, reading each sort key's source
    // text beside the stored key.
    PostgresStatement *read =
        prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 > $1 ORDER BY %1 LIMIT 5000")
                    .arg(primary, sources.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")), table.table),
                false, &error);
    QStringList set;
    // The primary key is $1 and the keys follow from $2: with two keys, "K1 = $2, K2 = $3".
    for (int i = 0; i < keys.size(); ++i)
        set << QStringLiteral("%1 = $%2").arg(keys.at(i)).arg(i + 2);
    PostgresStatement *write = prepare(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = $1").arg(table.table, set.join(QStringLiteral(", ")), primary),
        true, &error);
    if (!read || !write)
        return error;
    // Starts below every 32-bit number, since the primary key column is a server integer, so the
    // first page starts at the lowest row.
    qint64 after = std::numeric_limits<qint32>::min();
    for (;;) {
        read->reset();
        read->bind(1, after);
        // Changes are collected while the page is read and written only after the read is done.
        QList<QVariantList> changed;
        int rows = 0;
        Statement::Step step;
        while ((step = read->next()) == Statement::Step::Row) {
            ++rows;
            const QVariantList row = read->row();
            after = row.at(0).toLongLong();
            QVariantList update{row.at(0)};
            bool differs = false;
            for (int i = 0; i < keys.size(); ++i) {
                const QString fold = SortKey::fold(row.at(1 + i).toString());
                differs = differs || fold != row.at(1 + keys.size() + i).toString();
                update << fold;
            }
            // Only rows whose fold differs are written, so refolding a table that is already
            // current costs only reads.
            if (differs)
                changed << update;
        }
        if (step == Statement::Step::Failed)
            return read->error();
        for (const QVariantList &update : std::as_const(changed)) {
            write->reset();
            write->bindAll(update);
            if (DriverError error = write->execute())
                return error;
        }
        keyRebuildProgress(false);
        // Only an empty page ends the loop, so a short page is followed by one more read.
        if (rows == 0)
            return {};
    }
}

// Refolds the keys and makes any missing index in one transaction. keyRebuildProgress(true) is
// reported whether this worked or not.
DriverError PostgresConnection::rebuildKeys(const TableDef &table)
{
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    DriverError error = begin();
    if (!error)
        error = refoldKeys(table);
    for (const QString &index : SqliteSchema::createIndexes(table)) {
        if (!error)
            error = exec(
                QString(index).replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS ")));
    }
    if (!error)
        error = commit();
    else
        rollback();
    keyRebuildProgress(true);
    release();
    return error;
}

DriverError PostgresConnection::upgradeSortRule(const QList<TableDef> &tables)
{
    if (DriverError error = acquire(OpenMode::ReadWrite))
        return error;
    DriverError error = begin();
    // Stations that still write by the old rule wait for the table locks, then find the new rule.
    for (const TableDef &table : tables) {
        if (!error)
            error = exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table.table));
    }
    for (const TableDef &table : tables) {
        if (!error)
            error = refoldKeys(table);
    }
    // The words are folded by the rule too.
    if (!error && m_searchIndex)
        error = exec(QStringLiteral("TRUNCATE %1").arg(PostgresSearch::Table));
    if (!error && m_searchIndex)
        error = fillSearchIndex();
    // The new rule is recorded in the same transaction, with the index flag kept as it was.
    if (!error)
        error = exec(QStringLiteral("UPDATE %1 SET VALUE = '%2' WHERE ITEM = 'sort rule'")
                         .arg(schemaTable)
                         .arg(SortKey::RuleVersion | (m_searchIndex ? PostgresSearch::IndexedFlag : 0)));
    if (!error)
        error = commit();
    else
        rollback();
    keyRebuildProgress(true);
    release();
    return error;
}

// The schema's record of the index, in the transaction that builds it.
static QStringList indexedSchema()
{
    return {QStringLiteral("UPDATE %1 SET VALUE = '%2' WHERE ITEM = 'sort rule'")
                .arg(schemaTable)
                .arg(SortKey::RuleVersion | PostgresSearch::IndexedFlag),
            QStringLiteral("UPDATE %1 SET VALUE = '%2' WHERE ITEM = 'schema'").arg(schemaTable).arg(SchemaVersion)};
}

// Under the creation lock and a SHARE lock on Name and Phone (writers wait, readers go on), the
// flag is read again. If another station built the index meanwhile, this one only commits.
DriverError PostgresConnection::buildSearchIndex()
{
    if (DriverError error = begin())
        return error;
    // Writers wait meanwhile, and one station builds it: the others find it built.
    DriverError error = exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(CreationLock));
    if (!error)
        error = exec(QStringLiteral("LOCK TABLE Name, Phone IN SHARE MODE"));
    const int rule = error ? 0 : storedSortRule(&error);
    if (error) {
        rollback();
        return error;
    }
    if (rule & PostgresSearch::IndexedFlag) {
        m_searchIndex = true;
        return commit();
    }
    keyRebuildProgress(false);
    // SET LOCAL lasts only for this transaction.
    QStringList statements{QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"), PostgresSearch::createTable()};
    // The word table is created if needed, its indexes dropped and its rows removed. It is filled
    // before its indexes are made again and the flag recorded.
    statements << PostgresSearch::dropIndexes() << QStringLiteral("TRUNCATE %1").arg(PostgresSearch::Table);
    for (const QString &sql : std::as_const(statements))
        if (!error)
            error = exec(sql);
    if (!error)
        error = fillSearchIndex();
    for (const QString &sql : PostgresSearch::createIndexes() + indexedSchema())
        if (!error)
            error = exec(sql);
    if (!error)
        error = commit();
    else
        rollback();
    keyRebuildProgress(true);
    // After a failure, writes go on without the index until a later open builds it.
    m_searchIndex = !error;
    return error;
}

bool PostgresConnection::indexBuiltSince()
{
    DriverError error;
    const int rule = storedSortRule(&error);
    // A read error counts as not built.
    return !error && (rule & PostgresSearch::IndexedFlag);
}

Connection::Unopened PostgresConnection::examineUnopened(QString *what)
{
    // True when this call makes the session itself, which is then released at the end.
    const bool opened = !m_db;
    if (opened && acquire(OpenMode::ReadOnly))
        return Unopened::Unreadable;
    Unopened found = Unopened::Foreign;
    // Empty when neither the schema table nor any table of ours exists; otherwise Foreign, with
    // the reason put in *what.
    if (!holdsTable(schemaTable)) {
        bool any = false;
        for (const TableDef *table : DataFile::tables())
            any = any || holdsTable(table->table);
        found = any ? Unopened::Foreign : Unopened::Empty;
    }
    if (found == Unopened::Foreign)
        *what = QStringLiteral("its tables were made by another program");
    if (opened)
        release();
    return found;
}

// For each table, looks for invalid indexes, missing foreign keys and rows whose parent is gone.
// Findings are added to problems, and progress() is called once per table.
DriverError PostgresConnection::checkIntegrity(const std::function<void()> &progress, QStringList *problems)
{
    if (!m_db)
        return notOpen();
    DriverError error;
    for (const TableDef *table : DataFile::tables()) {
        // Every index whole: one left invalid by a build that stopped is no key.
        const QVariant invalid =
            value(QStringLiteral("SELECT string_agg(c.relname::text, ', ') FROM pg_index i JOIN pg_class c ON c.oid = "
                                 "i.indexrelid WHERE i.indrelid = %1 AND NOT i.indisvalid")
                      .arg(qualified(table->table)),
                  &error);
        if (error)
            return error;
        if (!invalid.isNull())
            problems->append(
                QStringLiteral("table %1: keys left unfinished: %2").arg(table->table, invalid.toString()));
        for (const ParentLink &link : table->parents) {
            // Any foreign key on the table counts here.
            const qint64 links = value(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conrelid = %1 AND "
                                                      "contype = 'f'")
                                           .arg(qualified(table->table)),
                                       &error)
                                     .toLongLong();
            // Rows whose link column matches no row of the parent, for example a Phone row whose
            // card column names no card.
            const qint64 orphans =
                value(QStringLiteral("SELECT count(*) FROM %1 WHERE NOT EXISTS (SELECT 1 FROM %2 WHERE %2.%3 = %1.%3)")
                          .arg(table->table, link.parent, link.column),
                      &error)
                    .toLongLong();
            if (error)
                return error;
            if (links == 0)
                problems->append(QStringLiteral("table %1: the link of its rows to %2 is missing from the database")
                                     .arg(table->table, link.parent));
            if (orphans > 0)
                problems->append(QStringLiteral("table %1: %2 row(s) whose %3 is missing")
                                     .arg(table->table)
                                     .arg(orphans)
                                     .arg(link.parent));
        }
        progress();
    }
    return {};
}

} // namespace norva
