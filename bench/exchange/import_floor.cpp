// The floor of an import: the rows an import wrote, written again by SQLite alone into a new
// file of the same schema (tables, indexes, triggers), with the program's settings, in one
// transaction. The search index's tables hold no content of their own: what the program indexes
// of each row is computed from the imported rows beforehand, so the floor pays the index's
// writing but not the folding. The rows are read into memory first; only the writing is timed.
// Run by hand, or by time_import.sh: build-dir/bench/exchange/import_floor IMPORTED.db NEW.db

#include "data/sqlite/SqliteCollation.h"
#include "data/sqlite/SqliteSearch.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<std::monostate, sqlite3_int64, std::string>;

struct Table {
    std::string name;
    int columns = 0;
    std::vector<Value> values; // row after row
    bool withRowid = false;    // a virtual table: its rows keep their rowid, the first value
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool exec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "?");
    sqlite3_free(message);
    return false;
}

std::string text(sqlite3_stmt *stmt, int column)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return t ? std::string(t, size_t(sqlite3_column_bytes(stmt, column))) : std::string();
}

// The schema's statements in the order they were made, and the rows of every plain table.
bool readSource(const char *path, std::vector<std::string> &schema, std::vector<Table> &tables)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    norva::registerFoldFunction(db);
    norva::SqliteSearch::registerFunctions(db);
    const QStringList indexTables = norva::SqliteSearch::indexTables();
    const QStringList indexContents = norva::SqliteSearch::indexContents();
    sqlite3_stmt *stmt = nullptr;
    // A virtual table's shadow tables are made by the virtual table itself.
    sqlite3_prepare_v2(db,
                       "SELECT type, name, sql FROM sqlite_master m WHERE sql IS NOT NULL "
                       "AND name NOT LIKE 'sqlite_%' AND NOT EXISTS (SELECT 1 FROM sqlite_master v "
                       "WHERE v.sql LIKE 'CREATE VIRTUAL TABLE%' AND m.name LIKE v.name || '\\_%' ESCAPE '\\') "
                       "ORDER BY rowid",
                       -1, &stmt, nullptr);
    std::vector<std::string> plain, virtuals;
    std::string triggers;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string sql = text(stmt, 2);
        schema.push_back(sql);
        if (text(stmt, 0) == "trigger")
            triggers += sql;
        else if (text(stmt, 0) == "table")
            (sql.rfind("CREATE VIRTUAL", 0) == 0 ? virtuals : plain).push_back(text(stmt, 1));
    }
    sqlite3_finalize(stmt);
    // A virtual table (a text index) that no trigger fills is filled by the program: its rows
    // are written as well, after the tables.
    for (const std::string &name : virtuals)
        if (triggers.find(name) == std::string::npos)
            plain.push_back(name);
    for (const std::string &name : plain) {
        const bool isVirtual = std::find(virtuals.begin(), virtuals.end(), name) != virtuals.end();
        Table table{name, 0, {}, isVirtual};
        const qsizetype index = indexTables.indexOf(QString::fromStdString(name));
        const std::string query = index >= 0 ? indexContents.at(index).toStdString()
            : isVirtual                      ? "SELECT rowid, * FROM \"" + name + "\" ORDER BY rowid"
                                             : "SELECT * FROM \"" + name + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", query.c_str(), sqlite3_errmsg(db));
            return false;
        }
        table.columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < table.columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL: table.values.emplace_back(std::monostate{}); break;
                case SQLITE_INTEGER: table.values.emplace_back(sqlite3_column_int64(stmt, c)); break;
                default: table.values.emplace_back(text(stmt, c));
                }
            }
        }
        sqlite3_finalize(stmt);
        tables.push_back(std::move(table));
    }
    sqlite3_close(db);
    return true;
}

// Not inlined: count_import.sh counts this function's instructions alone.
[[gnu::noinline]] bool write(const char *path, const std::vector<std::string> &schema, const std::vector<Table> &tables)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    // The settings the program opens its data file with.
    bool ok = exec(db, "PRAGMA journal_mode=WAL") && exec(db, "PRAGMA synchronous=NORMAL")
        && exec(db, "PRAGMA foreign_keys=ON") && exec(db, "PRAGMA cache_size=-16384");
    ok = ok && exec(db, "BEGIN IMMEDIATE");
    for (size_t i = 0; ok && i < schema.size(); ++i)
        ok = exec(db, schema[i]);
    for (const Table &table : tables) {
        if (!ok)
            break;
        std::string sql = "INSERT INTO \"" + table.name + "\"";
        if (table.withRowid) {
            sql += "(rowid";
            sqlite3_stmt *names = nullptr;
            sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table.name + "\"").c_str(), -1, &names, nullptr);
            for (int c = 0; c < sqlite3_column_count(names); ++c)
                sql += std::string(",\"") + sqlite3_column_name(names, c) + "\"";
            sqlite3_finalize(names);
            sql += ")";
        }
        sql += " VALUES (";
        for (int c = 0; c < table.columns; ++c)
            sql += c ? ",?" : "?";
        sql += ")";
        sqlite3_stmt *insert = nullptr;
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
        for (size_t at = 0; ok && at < table.values.size(); at += size_t(table.columns)) {
            for (int c = 0; c < table.columns; ++c) {
                const Value &v = table.values[at + size_t(c)];
                if (const auto *n = std::get_if<sqlite3_int64>(&v))
                    sqlite3_bind_int64(insert, c + 1, *n);
                else if (const auto *s = std::get_if<std::string>(&v))
                    sqlite3_bind_text(insert, c + 1, s->data(), int(s->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(insert, c + 1);
            }
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", table.name.c_str(), sqlite3_errmsg(db));
        sqlite3_finalize(insert);
    }
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_floor IMPORTED.db NEW.db\n");
        return 2;
    }
    std::vector<std::string> schema;
    std::vector<Table> tables;
    if (!readSource(argv[1], schema, tables))
        return 1;
    size_t rows = 0;
    for (const Table &t : tables)
        rows += t.columns ? t.values.size() / size_t(t.columns) : 0;
    const double cpu = cpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    if (!write(argv[2], schema, tables))
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::printf("%.3f %.3f %zu\n", cpuSeconds() - cpu, seconds, rows);
    return 0;
}
