#include "SqliteSchema.h"
#include "Stations.h"

namespace norva::SqliteSchema {

namespace {

using Purpose = StatementRequest::Purpose;

QString join(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

QString columnSql(const TableDef &table, const ColumnDef &column, bool primary, bool withLinks)
{
    if (primary)
        return column.name + QStringLiteral(" INTEGER PRIMARY KEY");
    if (column.type == ColumnType::Integer) {
        QString sql = column.name + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
        for (const ParentLink &link : table.parents) {
            if (withLinks && link.column == column.name)
                sql += QStringLiteral(" REFERENCES %1 (%2) ON DELETE CASCADE").arg(link.parent, link.column);
        }
        return sql;
    }
    // Without a default: a program that does not know the column cannot add a row without its key.
    if (column.type == ColumnType::SortKey)
        return column.name + QStringLiteral(" TEXT NOT NULL");
    QString sql = QStringLiteral("%1 TEXT NOT NULL DEFAULT '%2'").arg(column.name, column.blank);
    if (column.type == ColumnType::NoCaseText)
        sql += QStringLiteral(" COLLATE NORVA_NOCASE");
    return sql;
}

// An optional key leaves out the rows whose text is blank (the text, not its key: a text of
// marks alone has a blank key and is still a name).
QString blankFilter(const TableDef &table, const KeyDef &key)
{
    const ColumnDef *first = table.column(key.columns.first());
    const QString column = first && first->type == ColumnType::SortKey ? first->source : key.columns.first();
    return QStringLiteral("rtrim(%1) <> ''").arg(column);
}

QString selectAll(const TableDef &table)
{
    return QStringLiteral("SELECT %1, VERSION FROM %2").arg(join(table.columnNames()), table.table);
}

QString params(int first, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("?%1").arg(first + i);
    return join(list);
}

// "COLUMN = ?n, ..." of every column but the primary, numbered as in the row.
QString assignments(const TableDef &table)
{
    QStringList list;
    for (int i = 1; i < table.columns.size(); ++i)
        list << QStringLiteral("%1 = ?%2").arg(table.columns.at(i).name).arg(i + 1);
    return join(list);
}

QString page(const TableDef &table, const StatementRequest &request)
{
    const KeyDef &key = table.keys.at(request.key);
    QStringList conditions;
    if (key.optional)
        conditions << blankFilter(table, key);
    if (request.bounded) {
        const QString op = request.backward ? (request.inclusive ? QStringLiteral("<=") : QStringLiteral("<"))
                                            : (request.inclusive ? QStringLiteral(">=") : QStringLiteral(">"));
        conditions << QStringLiteral("(%1) %2 (%3)").arg(join(key.columns), op, params(2, int(key.columns.size())));
    }
    QStringList order;
    for (const QString &column : key.columns)
        order << (request.backward ? column + QStringLiteral(" DESC") : column);
    return QStringLiteral("%1%2 ORDER BY %3 LIMIT ?1")
        .arg(selectAll(table),
             conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
             join(order));
}

// One statement for what a page would ask row by row: the first row of a key for each of
// several values of its first column (a page of cards' first phones).
QString firstOfEach(const TableDef &table, const StatementRequest &request)
{
    const KeyDef &key = table.keys.at(request.key);
    const QString &primary = table.columns.first().name;
    QStringList values;
    for (int i = 1; i <= StatementRequest::EachLimit; ++i)
        values << QStringLiteral("SELECT CAST(?%1 AS INTEGER) AS wanted").arg(i);
    return QStringLiteral("%1 WHERE %2 IN (SELECT (SELECT q.%2 FROM %3 q WHERE q.%4 = v.wanted ORDER BY %5 LIMIT 1) "
                          "FROM (%6) v)")
        .arg(selectAll(table), primary, table.table, key.columns.first(), join(key.columns),
             values.join(QStringLiteral(" UNION ALL ")));
}

} // namespace

QString createTable(const TableDef &table, bool withLinks)
{
    QStringList columns;
    for (int i = 0; i < table.columns.size(); ++i)
        columns << columnSql(table, table.columns.at(i), i == 0, withLinks);
    columns << QStringLiteral("VERSION INTEGER NOT NULL DEFAULT 1");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.table, join(columns));
}

QStringList createIndexes(const TableDef &table)
{
    QStringList list;
    for (const KeyDef &key : table.keys) {
        if (!table.hasIndex(key))
            continue;
        QString sql =
            QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(table.indexName(key), table.table, join(key.columns));
        if (key.optional)
            sql += QStringLiteral(" WHERE ") + blankFilter(table, key);
        list << sql;
    }
    list << QStringLiteral("CREATE INDEX %1 ON %2 (VERSION) WHERE VERSION <= 0")
                .arg(primedIndexName(table), table.table);
    return list;
}

QString primedIndexName(const TableDef &table)
{
    return table.table + QStringLiteral("_Primed");
}

QString anyPrimed(const TableDef &table)
{
    return QStringLiteral("SELECT 1 FROM %1 WHERE VERSION <= 0 LIMIT 1").arg(table.table);
}

// A primed row's version: minus the time it was primed shifted left by Stations::TagBits, with
// the tag of the station that primed it in those bits; rows primed by earlier versions, or by a
// station without a tag, hold minus the time alone, above -2^32.
constexpr qint64 SlottedBelow = -(qint64(1) << 32);

QString primedTime()
{
    return QStringLiteral("(CASE WHEN VERSION <= %1 THEN (-VERSION) >> %2 ELSE -VERSION END)")
        .arg(SlottedBelow)
        .arg(Stations::TagBits);
}

QString removeLeftovers(const TableDef &table)
{
    QStringList conditions{QStringLiteral("VERSION <= 0"), QStringLiteral("-%1 > ?1").arg(primedTime())};
    for (const ColumnDef &column : table.columns) {
        if (column.type != ColumnType::Integer)
            conditions << QStringLiteral("rtrim(%1) = ''").arg(column.name);
    }
    for (const ChildLink &child : table.children) {
        conditions << QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE %1.%2 = %3.%4)")
                          .arg(child.table, child.column, table.table, table.columns.first().name);
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.table, conditions.join(QStringLiteral(" AND ")));
}

QStringList removeAbandoned(const TableDef &table, const QList<LiveStation> &running)
{
    QStringList live;
    for (const LiveStation &station : running)
        live << QStringLiteral("(%1, %2)").arg(station.tag).arg(station.since);
    // "VERSION <= 0" as the index of primed rows says it: SQLite uses a partial index only for
    // a condition it can match with the index's own, and reads every row otherwise.
    const QString abandoned = QStringLiteral("VERSION <= 0 AND VERSION <= %1 AND NOT EXISTS (SELECT 1 FROM (VALUES %2) "
                                             "WHERE column1 = ((-VERSION) & %3) "
                                             "AND column2 <= ((-VERSION) >> %4))")
                                  .arg(SlottedBelow)
                                  .arg(live.join(QStringLiteral(", ")))
                                  .arg((1 << Stations::TagBits) - 1)
                                  .arg(Stations::TagBits);
    QStringList statements;
    for (const ChildLink &child : table.children) {
        statements << QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM %4 WHERE %5)")
                          .arg(child.table, child.column, table.columns.first().name, table.table, abandoned);
    }
    statements << QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.table, abandoned);
    return statements;
}

QString statement(const TableDef &table, const StatementRequest &request)
{
    const QString &primary = table.columns.first().name;
    const int count = int(table.columns.size());
    switch (request.purpose) {
    case Purpose::Page: return page(table, request);
    case Purpose::FirstOfEach: return firstOfEach(table, request);
    case Purpose::ByPrimary: return QStringLiteral("%1 WHERE %2 = ?1").arg(selectAll(table), primary);
    case Purpose::LastPrimary: return QStringLiteral("SELECT max(%1) FROM %2").arg(primary, table.table);
    case Purpose::Count:
        if (request.completeOnly) {
            QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE VERSION > 0").arg(table.table);
            for (const ParentLink &link : table.parents)
                sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 WHERE %1.%2 = %3.%2 AND %1.VERSION <= 0)")
                           .arg(link.parent, link.column, table.table);
            return sql;
        }
        // By an optional key: the rows it holds, counted from its partial index.
        if (request.key >= 0 && table.keys.at(request.key).optional)
            return QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                .arg(table.table, blankFilter(table, table.keys.at(request.key)));
        return QStringLiteral("SELECT count(*) FROM %1").arg(table.table);
    case Purpose::Any: return QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table.table);
    case Purpose::Add:
        return QStringLiteral("INSERT INTO %1 (%2, VERSION) VALUES (%3)")
            .arg(table.table, join(table.columnNames()), params(1, count + 1));
    case Purpose::WriteOver:
        // A row of another station that took the number after ours was deleted is not primed
        // any more, and is never written over.
        return QStringLiteral("UPDATE %1 SET %2, VERSION = %3 WHERE %4 = ?1 AND VERSION = ?%5")
            .arg(table.table, assignments(table))
            .arg(FirstVersion)
            .arg(primary)
            .arg(count + 1);
    case Purpose::Update:
        return QStringLiteral("UPDATE %1 SET %2, VERSION = ?%4 WHERE %3 = ?1 AND VERSION = ?%5")
            .arg(table.table, assignments(table), primary)
            .arg(count + 2)
            .arg(count + 1);
    case Purpose::Delete: return QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(table.table, primary);
    }
    return {};
}

QString normalized(QString sql)
{
    // A table renamed into place has its name quoted.
    return sql.remove(QLatin1Char('"')).simplified().toCaseFolded();
}

} // namespace norva::SqliteSchema
