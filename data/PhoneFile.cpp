/*
 * Describes the Phone table to the generic TableFile layer and converts its PhoneRecord buffer to
 * and from the row lists that layer reads and writes. tableDef builds the schema once, on first
 * call, and toRow and fromRow must keep the order of its first five columns.
 */
#include "PhoneFile.h"

namespace norva {

const TableDef &PhoneFile::tableDef()
{
    // PRIORITY_KEY is a SortKey column derived from PRIORITY, and PHN:CardKey orders a card's
    // phones by it and then by PHONEID. The link ties CARDID to the NAME column of table Name.
    static const TableDef def{
        QStringLiteral("Phone"),
        {
            {QStringLiteral("PHONEID"), ColumnType::Integer},
            {QStringLiteral("CARDID"), ColumnType::Integer},
            {QStringLiteral("PHONE"), ColumnType::Text},
            {QStringLiteral("PHONETYPE"), ColumnType::Text},
            {QStringLiteral("PRIORITY"), ColumnType::Text, QStringLiteral(" ")},
            {QStringLiteral("PRIORITY_KEY"), ColumnType::SortKey, QStringLiteral(" "), QStringLiteral("PRIORITY")},
        },
        {
            KeyDef{QStringLiteral("PHN:CardKey"),
                   {QStringLiteral("CARDID"), QStringLiteral("PRIORITY_KEY"), QStringLiteral("PHONEID")},
                   false,
                   false},
            KeyDef{QStringLiteral("PHN:IdKey"), {QStringLiteral("PHONEID")}, false, true},
        },
        {ParentLink{QStringLiteral("CARDID"), QStringLiteral("Name"), QStringLiteral("NAME"),
                    QStringLiteral("(phones without a card)")}},
    };
    return def;
}

PhoneFile::PhoneFile(Connection &connection)
    : TableFile(connection, tableDef(), QStringLiteral("CardPhone"), QStringLiteral("NorvaPBK\\!Phone"))
{
}

Level PhoneFile::setOrderAtCard(qint32 cardId)
{
    m_buffer.clear();
    m_buffer.cardId = cardId;
    m_buffer.priority.clear(); // below every stored priority
    // The seek takes its key values from the buffer: the card id, the empty priority and the phone
    // id of zero left by clear().
    return setOrder(CardKey, SeekFrom::Buffer);
}

QVariantList PhoneFile::toRow() const
{
    const PhoneRecord &b = m_buffer;
    // The entries follow PHONEID, CARDID, PHONE, PHONETYPE, PRIORITY; PRIORITY_KEY has no entry
    // here. Ids are widened to qint64.
    return {qint64(b.phoneId), qint64(b.cardId), b.phone, b.phoneType, b.priority};
}

void PhoneFile::fromRow(const QVariantList &row)
{
    PhoneRecord &b = m_buffer;
    // QList::value yields a null variant past the end, so a short row leaves zeros and empty
    // strings rather than reading out of range.
    b.phoneId = qint32(row.value(0).toLongLong());
    b.cardId = qint32(row.value(1).toLongLong());
    b.phone = row.value(2).toString();
    b.phoneType = row.value(3).toString();
    b.priority = row.value(4).toString();
}

} // namespace norva
