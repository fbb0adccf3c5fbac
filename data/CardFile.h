/*
 * Declares the typed buffer over the Name table: TableFile drives reads and writes through the
 * protected overrides, which copy, version and cut the CardRecord that buffer() exposes.
 */
#pragma once

#include "Records.h"
#include "TableFile.h"

namespace norva {

// Card: table Name of the data file, shown in messages as "NorvaPBK\!Name".
class CardFile : public TableFile {
public:
    // The values are positions in tableDef's list of keys.
    enum Key { IdKey = 0, NameKey = 1, ContactKey = 2 };

    explicit CardFile(Connection &connection);

    CardRecord &buffer() { return m_buffer; }
    const CardRecord &buffer() const { return m_buffer; }
    void clearBuffer() override { m_buffer.clear(); }

    static const TableDef &tableDef();

protected:
    QVariantList toRow() const override;
    void fromRow(const QVariantList &row) override;
    qint64 rowVersion() const override { return m_buffer.rowVersion; }
    void setRowVersion(qint64 version) override { m_buffer.rowVersion = version; }
    void cutBuffer() override { m_buffer.cutFields(); }

private:
    CardRecord m_buffer;
};

} // namespace norva
