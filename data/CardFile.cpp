/*
 * Describes the Name table of the data file and moves the card buffer to and from a row of its
 * first seven columns. tableDef builds the definition on its first call and returns that same
 * object afterwards. The constructor hands the definition and the table's labels to TableFile,
 * which calls toRow and fromRow when it writes and reads.
 */
#include "CardFile.h"

namespace norva {

const TableDef &CardFile::tableDef()
{
    // The key order is IdKey, NameKey, ContactKey, as the CardFile::Key values index them;
    // NAME_KEY and CONTACT_KEY are sort-key columns over NAME and CONTACT and have no field in the
    // record.
    static const TableDef def{
        QStringLiteral("Name"),
        {
            {QStringLiteral("CARDID"), ColumnType::Integer},
            {QStringLiteral("NAME"), ColumnType::Text},
            {QStringLiteral("ADDRESS"), ColumnType::Text},
            {QStringLiteral("ADDRESS2"), ColumnType::Text},
            {QStringLiteral("ADDRESS3"), ColumnType::Text},
            {QStringLiteral("CONTACT"), ColumnType::Text},
            {QStringLiteral("NOTES"), ColumnType::Text},
            {QStringLiteral("NAME_KEY"), ColumnType::SortKey, {}, QStringLiteral("NAME")},
            {QStringLiteral("CONTACT_KEY"), ColumnType::SortKey, {}, QStringLiteral("CONTACT")},
        },
        {
            KeyDef{QStringLiteral("CARD:IdKey"), {QStringLiteral("CARDID")}, false, true},
            KeyDef{QStringLiteral("CARD:NameKey"),
                   {QStringLiteral("NAME_KEY"), QStringLiteral("NAME"), QStringLiteral("CARDID")},
                   true,
                   false},
            KeyDef{QStringLiteral("CARD:ContactKey"),
                   {QStringLiteral("CONTACT_KEY"), QStringLiteral("CONTACT"), QStringLiteral("CARDID")},
                   true,
                   false},
        },
        {},
        {ChildLink{QStringLiteral("Phone"), QStringLiteral("CARDID")}},
    };
    return def;
}

CardFile::CardFile(Connection &connection)
    : TableFile(connection, tableDef(), QStringLiteral("Card"), QStringLiteral("NorvaPBK\\!Name"))
{
}

QVariantList CardFile::toRow() const
{
    const CardRecord &b = m_buffer;
    // Same order as the first seven columns; the sort-key columns are not part of the row.
    return {qint64(b.cardId), b.name, b.address, b.address2, b.address3, b.contact, b.notes};
}

void CardFile::fromRow(const QVariantList &row)
{
    CardRecord &b = m_buffer;
    // A short row gives defaults, because value() past the end yields an empty QVariant, so 0 or
    // an empty string.
    b.cardId = qint32(row.value(0).toLongLong());
    b.name = row.value(1).toString();
    b.address = row.value(2).toString();
    b.address2 = row.value(3).toString();
    b.address3 = row.value(4).toString();
    b.contact = row.value(5).toString();
    b.notes = row.value(6).toString();
}

} // namespace norva
