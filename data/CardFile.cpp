#include "CardFile.h"

namespace norva {

const TableDef &CardFile::tableDef()
{
    static const TableDef def{
        QStringLiteral("Name"),
        QStringLiteral("CREATE TABLE Name ("
                       "CARDID INTEGER PRIMARY KEY, "
                       "NAME TEXT NOT NULL DEFAULT '' COLLATE NORVA_NOCASE, "
                       "ADDRESS TEXT NOT NULL DEFAULT '', "
                       "ADDRESS2 TEXT NOT NULL DEFAULT '', "
                       "ADDRESS3 TEXT NOT NULL DEFAULT '', "
                       "CONTACT TEXT NOT NULL DEFAULT '' COLLATE NORVA_NOCASE, "
                       "NOTES TEXT NOT NULL DEFAULT '', "
                       "VERSION INTEGER NOT NULL DEFAULT 1)"),
        {QStringLiteral("CREATE INDEX Name_NameKey ON Name (NAME, CARDID) WHERE rtrim(NAME) <> ''"),
         QStringLiteral("CREATE INDEX Name_ContactKey ON Name (CONTACT, CARDID) WHERE rtrim(CONTACT) <> ''")},
        {QStringLiteral("CARDID"), QStringLiteral("NAME"), QStringLiteral("ADDRESS"), QStringLiteral("ADDRESS2"),
         QStringLiteral("ADDRESS3"), QStringLiteral("CONTACT"), QStringLiteral("NOTES")},
        {
            KeyDef{QStringLiteral("CARD:IdKey"), {QStringLiteral("CARDID")}, {}, true},
            KeyDef{QStringLiteral("CARD:NameKey"), {QStringLiteral("NAME"), QStringLiteral("CARDID")},
                   QStringLiteral("rtrim(NAME) <> ''"), false},
            KeyDef{QStringLiteral("CARD:ContactKey"), {QStringLiteral("CONTACT"), QStringLiteral("CARDID")},
                   QStringLiteral("rtrim(CONTACT) <> ''"), false},
        },
    };
    return def;
}

CardFile::CardFile(SqliteConnection &connection)
    : SqlTableFile(connection, tableDef(), QStringLiteral("Card"), QStringLiteral("NorvaPBK\\!Name"))
{
}

QVariantList CardFile::toRow() const
{
    const CardRecord &b = m_buffer;
    return {qint64(b.cardId), b.name, b.address, b.address2, b.address3, b.contact, b.notes};
}

void CardFile::fromRow(const QVariantList &row)
{
    CardRecord &b = m_buffer;
    b.cardId = qint32(row.value(0).toLongLong());
    b.name = row.value(1).toString();
    b.address = row.value(2).toString();
    b.address2 = row.value(3).toString();
    b.address3 = row.value(4).toString();
    b.contact = row.value(5).toString();
    b.notes = row.value(6).toString();
}

} // namespace norva
