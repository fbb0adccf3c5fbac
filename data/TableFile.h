#pragma once

#include "Connection.h"
#include "FileManager.h"
#include "TableDef.h"

#include <QStringList>
#include <QVariantList>
#include <deque>
#include <functional>

namespace norva {

// A table of the data file read and written through keyset paging: every read is an index
// seek from the last key seen, so its cost does not depend on the size of the file.
class TableFile : public FileManager {
public:
    TableFile(Connection &connection, const TableDef &def, QString label, QString displayName);
    ~TableFile() override;

    int keyCount() const override { return int(m_def.keys.size()); }
    QString keyName(int key) const override { return m_def.keys.value(key).name; }
    Level setOrder(int key, SeekFrom from) override;
    // Positions before the first record whose sort text is at or after text, as the key orders
    // texts (for a SortKey key: whatever the text's case and accents, before all its ties).
    Level setOrderAtText(int key, const QString &text);
    Level next() override;
    Level previous() override;
    qint64 recordCount() override;
    // The records the key holds (an optional key leaves out the blank ones); -1 on failure.
    qint64 recordCount(int key);
    // Whether the table holds a record, without counting.
    bool hasRecords();
    // For each of values of the key's first column, the first record the key holds for it, all
    // read at once rather than a seek each: each found is in the buffer when `found` is called,
    // in no particular order. The cursor stays where it was; a failure is reported as a read's.
    Level readFirstOfEach(int key, const QList<qint64> &values, const std::function<void()> &found);

    Level primeAutoInc() override;
    Level insert() override;
    // Adds the buffer under the number it already holds, as an import that keeps the numbers of
    // another phone book does; a number in use fails as a duplicate key.
    Level insertAsNumbered();
    // The highest number in the table, 0 when it is empty; -1 when it cannot be read (reported,
    // and failure set). A writer holding a transaction may number on from it itself.
    qint64 lastNumber(DriverError *failure = nullptr);
    Level update(UpdateOrigin origin = UpdateOrigin::Program) override;
    DriverError deleteCurrent() override;
    DriverError refetch() override;
    void writeRolledBack() override { setRowVersion(m_versionBeforeWrite); }

    // Rows fetched per read. By default the first read of an order fetches a few rows, for
    // single lookups, and later reads a page; a caller that knows how many it wants says so.
    void setReadAhead(int rows) { m_firstRead = m_readAhead = qMax(1, rows); }
    void setDefaultReadAhead() { m_firstRead = FirstRead, m_readAhead = ReadAhead; }

    Connection &connection() { return m_connection; }
    const TableDef &definition() const { return m_def; }
    // The table as the open file holds it: the definition, or the first rule's layout while a
    // file sorted by that rule is read.
    const TableDef &layout() const { return m_layout; }

protected:
    // The buffer as a row in TableDef::columns order, and back; the version travels apart.
    virtual QVariantList toRow() const = 0;
    virtual void fromRow(const QVariantList &row) = 0;
    virtual qint64 rowVersion() const = 0;
    virtual void setRowVersion(qint64 version) = 0;
    virtual void cutBuffer() = 0;

    DriverError openPhysical(OpenMode mode) override;
    DriverError createPhysical() override;
    DriverError rebuildKeys() override;
    DriverError upgradeSortRule() override;
    void setRecoverTime(int ms) override;
    void closePhysical() override;

private:
    enum class Direction { Forward, Backward };
    Level step(Direction direction);
    DriverError fetchBatch(Direction direction);
    Level numberAndAdd(qint64 version);
    DriverError addWithNextNumber(qint64 *number, qint64 version);
    DriverError addRow(const QVariantList &row, qint64 version);
    DriverError writeOverPrimed(); // the buffer over the primed row it was numbered as
    QString uniqueKeyName() const;
    // The record, or the record it belongs to, was deleted by another station.
    Level reportGoneElsewhere(const DriverError &error);
    qint64 nextVersion() const;
    qint64 primaryValue() const;
    QVariantList keyValuesOf(const QVariantList &row) const;
    // The buffer's row with the sort keys the layout stores, made from it.
    QVariantList storedRow() const;
    void useLayout(const TableDef &layout);
    Statement *pageStatement(Direction direction, DriverError *error);
    Statement *statement(StatementRequest::Purpose purpose, DriverError *error = nullptr);

    Connection &m_connection;
    TableDef m_def;
    TableDef m_layout;
    bool m_physicallyOpen = false;

    // cursor
    int m_key = -1;
    Direction m_direction = Direction::Forward;
    QVariantList m_position; // key values to read on from; empty: from the edge
    QVariantList m_lastRow;  // the last row handed out (as stored), whose key is the position to come
    bool m_hasLastRow = false;
    bool m_inclusive = false;
    std::deque<QVariantList> m_batch;
    bool m_exhausted = false;
    static constexpr int FirstRead = 4;
    static constexpr int ReadAhead = 32;
    int m_firstRead = FirstRead;
    int m_readAhead = ReadAhead;
    int m_fetches = 0;
    qint64 m_versionBeforeWrite = 0;
    QList<QList<int>> m_keyColumns; // per key, the row positions of its columns
    QList<int> m_sortKeySources;    // per sort key column of the layout, the position of its text
};

} // namespace norva
