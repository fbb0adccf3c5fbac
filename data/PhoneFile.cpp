#include "PhoneFile.h"

namespace norva {

const TableDef &PhoneFile::tableDef()
{
    static const TableDef def{
        QStringLiteral("Phone"),
        QStringLiteral("CREATE TABLE Phone ("
                       "PHONEID INTEGER PRIMARY KEY, "
                       "CARDID INTEGER NOT NULL DEFAULT 0, "
                       "PHONE TEXT NOT NULL DEFAULT '', "
                       "PHONETYPE TEXT NOT NULL DEFAULT '', "
                       "PRIORITY TEXT NOT NULL DEFAULT ' ' COLLATE NORVA_NOCASE, "
                       "VERSION INTEGER NOT NULL DEFAULT 1)"),
        {QStringLiteral("CREATE INDEX Phone_CardKey ON Phone (CARDID, PRIORITY, PHONEID)")},
        {QStringLiteral("PHONEID"), QStringLiteral("CARDID"), QStringLiteral("PHONE"), QStringLiteral("PHONETYPE"),
         QStringLiteral("PRIORITY")},
        {
            KeyDef{QStringLiteral("PHN:CardKey"),
                   {QStringLiteral("CARDID"), QStringLiteral("PRIORITY"), QStringLiteral("PHONEID")}, {}, false},
            KeyDef{QStringLiteral("PHN:IdKey"), {QStringLiteral("PHONEID")}, {}, true},
        },
    };
    return def;
}

PhoneFile::PhoneFile(SqliteConnection &connection)
    : SqlTableFile(connection, tableDef(), QStringLiteral("CardPhone"), QStringLiteral("NorvaPBK\\!Phone"))
{
}

Level PhoneFile::setOrderAtCard(qint32 cardId)
{
    m_buffer.clear();
    m_buffer.cardId = cardId;
    m_buffer.priority.clear(); // below every stored priority
    return setOrder(CardKey, SeekFrom::Buffer);
}

QVariantList PhoneFile::toRow() const
{
    const PhoneRecord &b = m_buffer;
    return {qint64(b.phoneId), qint64(b.cardId), b.phone, b.phoneType, b.priority};
}

void PhoneFile::fromRow(const QVariantList &row)
{
    PhoneRecord &b = m_buffer;
    b.phoneId = qint32(row.value(0).toLongLong());
    b.cardId = qint32(row.value(1).toLongLong());
    b.phone = row.value(2).toString();
    b.phoneType = row.value(3).toString();
    b.priority = row.value(4).toString();
}

} // namespace norva
