/*
 * Reads the earlier program's phone book through TpsFile: a Name table of cards and a Phone table
 * of phones. openOld loads the file and checks that both tables and their required fields are
 * there. countOldCards uses it only to count, and readOldPhoneBook to read through a
 * CountingReceiver. Cards are given first, in table order and with their numbers kept, without
 * phones. Then each phone is given with the source's numbers. Phones whose card number is not
 * among the cards go to one extra card, numbered one past the highest.
 */
#include "OldPhoneBook.h"

#include "legacy/LegacyCsv.h"
#include "legacy/TpsFile.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <memory>

namespace norva {

namespace {

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Fields of one table found by their label, whatever the prefix.
class TableReader {
public:
    // Holds a reference to the file, so it must not outlive the TpsFile it reads.
    TableReader(const LegacyFile &file, int table) : m_file(file), m_table(table) {}

    // Compares the label, ignoring case, with the part of each name after its last colon, so
    // "PRE:NAME" matches "NAME". A name with no colon is compared whole. The first match wins, and
    // -1 means there is none.
    int field(const char *label) const
    {
        const auto &fields = m_file.tables()[size_t(m_table)].fields;
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString &name = fields[i].name;
            if (name.mid(name.lastIndexOf(u':') + 1).compare(QLatin1String(label), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    // Uses the same matching rule, over the table's memos instead of its fields.
    int memo(const char *label) const
    {
        const auto &memos = m_file.tables()[size_t(m_table)].memos;
        for (size_t i = 0; i < memos.size(); ++i) {
            const QString &name = memos[i].name;
            if (name.mid(name.lastIndexOf(u':') + 1).compare(QLatin1String(label), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    // Text as stored: Windows-1252, trailing NULs and blanks removed.
    QString text(const QByteArray &data, int field) const
    {
        // An optional field such as ADDRESS or CONTACT that the table lacks comes back as -1 and
        // gives empty text; openOld checks only the required fields.
        if (field < 0)
            return {};
        const LegacyField &f = m_file.tables()[size_t(m_table)].fields[size_t(field)];
        return formatElement(f, data, f.offset());
    }
    // Text that is not a number gives 0 through toInt.
    qint32 number(const QByteArray &data, int field) const { return text(data, field).toInt(); }
    qsizetype count() const { return m_file.recordCount(m_table); }
    QByteArray data(qsizetype i) const { return m_file.recordData(m_table, i); }
    QString memoText(qsizetype i, int memo) const
    {
        if (memo < 0)
            return {};
        const LegacyTable &t = m_file.tables()[size_t(m_table)];
        return formatMemo(t.memos[size_t(memo)], m_file.memo(m_table, i, memo), false);
    }

private:
    const LegacyFile &m_file;
    int m_table;
};

// Returns null with why when loading fails or a table or required field is missing. Otherwise
// names and phones hold the two table indexes. Fields not listed below are optional.
std::unique_ptr<TpsFile> openOld(const QString &path, int &names, int &phones, QString *why)
{
    QString reason;
    std::unique_ptr<TpsFile> file = TpsFile::load(path, &reason);
    if (!file) {
        fail(why, reason);
        return nullptr;
    }
    names = file->findTable(QStringLiteral("Name"));
    phones = file->findTable(QStringLiteral("Phone"));
    if (names < 0 || phones < 0) {
        fail(why,
             QStringLiteral("not a phone book of the earlier program: it has no table %1")
                 .arg(names < 0 ? QStringLiteral("Name") : QStringLiteral("Phone")));
        return nullptr;
    }
    const TableReader n(*file, names), p(*file, phones);
    // Why names the first missing field of this list, in list order.
    for (const char *label : {"NAME", "CARDID"}) {
        if (n.field(label) < 0) {
            fail(why,
                 QStringLiteral("not a phone book of the earlier program: table Name has no field %1")
                     .arg(QLatin1String(label)));
            return nullptr;
        }
    }
    for (const char *label : {"CARDID", "PHONE", "PHONEID"}) {
        if (p.field(label) < 0) {
            fail(why,
                 QStringLiteral("not a phone book of the earlier program: table Phone has no field %1")
                     .arg(QLatin1String(label)));
            return nullptr;
        }
    }
    return file;
}

} // namespace

QString findOldPhoneBook(const QString &folder)
{
    const QDir dir(folder);
    // Hidden files are searched too, and the name is matched in any case. The first match in the
    // list is returned, and an empty string when there is none.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(QLatin1String("NorvaPBK.TPS"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

// Returns -1 with why when the file is not such a phone book. The phone count is set only on
// success.
qsizetype countOldCards(const QString &path, QString *why, qsizetype *phoneCount)
{
    int names = -1, phones = -1;
    const std::unique_ptr<TpsFile> file = openOld(path, names, phones, why);
    if (file && phoneCount)
        *phoneCount = file->recordCount(phones);
    return file ? file->recordCount(names) : -1;
}

bool readOldPhoneBook(const QString &path, CardReceiver &to, ExchangeSummary &summary, QString *why)
{
    int names = -1, phones = -1;
    const std::unique_ptr<TpsFile> file = openOld(path, names, phones, why);
    if (!file)
        return false;
    // Reset only once the file has opened, so a failed open leaves the summary as it was given.
    summary = {};
    summary.unreadableRecords = file->unreadableRecords();
    CountingReceiver receiver(to, summary);
    const TableReader n(*file, names), p(*file, phones);
    const int name = n.field("NAME"), address = n.field("ADDRESS"), address2 = n.field("ADDRESS2"),
              address3 = n.field("ADDRESS3"), contact = n.field("CONTACT"), cardId = n.field("CARDID");
    const int notes = n.memo("NOTES");
    const int phoneCard = p.field("CARDID"), phone = p.field("PHONE"), type = p.field("PHONETYPE"),
              priority = p.field("PRIORITY"), phoneId = p.field("PHONEID");

    // Uses the file's read error when there is one; otherwise the receiver returned false, and why
    // is "stopped".
    auto stopped = [&] {
        if (why)
            *why = file->readError().isEmpty() ? QStringLiteral("stopped") : file->readError();
        return false;
    };
    // The numbers of the cards given: a phone whose card is not among them goes to a card of
    // its own, given before the first such phone.
    QSet<qint32> ids;
    qint32 highest = 0;
    // Reused for every record. Each card field is assigned anew, and phones stays empty because
    // phones are given apart below.
    ExchangeCard c;
    for (qsizetype i = 0; i < n.count(); ++i) {
        const QByteArray data = n.data(i);
        c.card.cardId = n.number(data, cardId);
        c.card.name = storedLine(n.text(data, name), CardRecord::NameCapacity);
        c.card.address = storedLine(n.text(data, address), CardRecord::AddressCapacity);
        c.card.address2 = storedLine(n.text(data, address2), CardRecord::AddressCapacity);
        c.card.address3 = storedLine(n.text(data, address3), CardRecord::AddressCapacity);
        c.card.contact = storedLine(n.text(data, contact), CardRecord::ContactCapacity);
        c.card.notes = importedNotes(n.memoText(i, notes));
        ids.insert(c.card.cardId);
        // Starts from 0, so if the card numbers are 3, 7 and 5 the extra card is 8, and with no
        // cards it is 1.
        highest = qMax(highest, c.card.cardId);
        if (!receiver.card(c))
            return stopped();
    }
    const qint32 orphanCard = highest + 1;
    for (qsizetype i = 0; i < p.count(); ++i) {
        const QByteArray data = p.data(i);
        PhoneRecord r;
        r.cardId = p.number(data, phoneCard);
        r.phone = storedLine(p.text(data, phone), PhoneRecord::PhoneCapacity);
        r.phoneType = storedLine(p.text(data, type), PhoneRecord::PhoneTypeCapacity);
        // Kept to one character, padded with a blank: "" gives " " and "1" stays "1".
        r.priority = storedLine(p.text(data, priority), 1).leftJustified(1, u' ');
        r.phoneId = p.number(data, phoneId);
        // A phone for card 12 when the cards are 3, 5 and 7 goes under card 8.
        if (!ids.contains(r.cardId)) {
            r.cardId = orphanCard;
            // The post-increment gives the holder card only before the first such phone; later
            // ones are only counted.
            if (summary.orphanPhones++ == 0) {
                ExchangeCard holder;
                holder.card.cardId = orphanCard;
                holder.card.name = orphanCardName();
                if (!receiver.card(holder))
                    return stopped();
            }
        }
        if (!receiver.phone(r))
            return stopped();
    }
    // Pages that could no longer be read gave blank records.
    if (!file->readError().isEmpty())
        return stopped();
    return true;
}

} // namespace norva
