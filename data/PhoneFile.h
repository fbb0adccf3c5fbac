#pragma once

#include "Records.h"
#include "TableFile.h"

namespace norva {

// CardPhone: table Phone of the data file, shown in messages as "NorvaPBK\!Phone".
class PhoneFile : public TableFile {
public:
    enum Key { CardKey = 0, IdKey = 1 };

    explicit PhoneFile(Connection &connection);

    PhoneRecord &buffer() { return m_buffer; }
    const PhoneRecord &buffer() const { return m_buffer; }
    void clearBuffer() override { m_buffer.clear(); }

    // Positions before the first phone of a card in PHN:CardKey order; next() then reads the
    // card's phones until PHN:CARDID changes. Leaves the buffer cleared but for the card id.
    Level setOrderAtCard(qint32 cardId);

    static const TableDef &tableDef();

protected:
    QVariantList toRow() const override;
    void fromRow(const QVariantList &row) override;
    qint64 rowVersion() const override { return m_buffer.rowVersion; }
    void setRowVersion(qint64 version) override { m_buffer.rowVersion = version; }
    void cutBuffer() override { m_buffer.cutFields(); }

private:
    PhoneRecord m_buffer;
};

} // namespace norva
