/*
 * Wraps one prepared SQLite statement: bind fills parameters, next steps it, value and row read
 * the current row, execute runs a write once, and reset readies it for the next run. Text
 * parameters live in per-parameter buffers owned here, bound without a copy.
 */
#include "SqliteStatement.h"
#include "SqliteErrors.h"

#include <sqlite3.h>

namespace norva {

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_error = {};
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType: sqlite3_bind_null(m_stmt, index); break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: sqlite3_bind_int64(m_stmt, index, value.toLongLong()); break;
    default: {
        // A parameter below 1 is left unbound. A value that is neither null nor an integer type, a
        // double or bool too, goes in as its toString text.
        if (index < 1)
            return;
        if (size_t(index) > m_texts.size())
            m_texts.resize(size_t(index));
        // Encoded into the parameter's own buffer, which keeps its room from row to row; a
        // QString is read where the variant holds it.
        QByteArray &utf8 = m_texts[size_t(index) - 1];
        const bool isString = value.typeId() == QMetaType::QString;
        const QString converted = isString ? QString() : value.toString();
        const QString &text = isString ? *static_cast<const QString *>(value.constData()) : converted;
        const qsizetype room = m_encoder.requiredSpace(text.size());
        if (utf8.size() < room)
            utf8.resize(room);
        const char *end = m_encoder.appendToBuffer(utf8.data(), text);
        // SQLITE_STATIC: SQLite reads this buffer until the parameter is rebound or cleared, so it
        // must not change before then.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(end - utf8.constData()), SQLITE_STATIC);
    }
    }
}

Statement::Step SqliteStatement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::End;
    m_error = sqliteError(m_db, rc);
    // The failure is kept in m_error for the caller; the reset readies the statement for another
    // run.
    sqlite3_reset(m_stmt);
    return Step::Failed;
}

QVariant SqliteStatement::value(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_NULL: return QVariant();
    // Floats and blobs are read as UTF-8 text too.
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index)));
    }
    }
}

QVariantList SqliteStatement::row() const
{
    QVariantList values;
    const int count = sqlite3_column_count(m_stmt);
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(value(i));
    return values;
}

DriverError SqliteStatement::execute(int unchanged)
{
    const Step step = next();
    // Reset at once, so the statement can run again; with an unchanged code, a write that changed
    // no row fails with it.
    sqlite3_reset(m_stmt);
    if (step == Step::Failed)
        return m_error;
    if (unchanged != DriverCode::None && sqlite3_changes(m_db) == 0)
        return DriverError::of(unchanged);
    return {};
}

bool SqliteStatement::isReadOnly() const
{
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

} // namespace norva
