/*
 * Builds a TopSpeed file image with the Name table and, optionally, the Phone table. It first
 * gathers every record as bytes plus a header length, in this order: an empty first record, the
 * table definitions, each card with its notes segments, the phone rows, and the table name
 * records. It then packs them into leaves of recordsPerPage records and hands those to
 * tpsFromLeaves, with the last record number it gave out. writeOldPhoneBook only writes that image
 * to a file.
 */
#include "OldPhoneBookWriter.h"

#include "OldCardFileWriter.h"
#include "ByteWriting.h"

#include "legacy/Cp1252.h"

#include <QFile>

namespace norva::test {

namespace {

struct Field {
    quint8 type; // 0x06 LONG, 0x12 STRING, 0x13 CSTRING
    const char *name;
    quint16 offset, length;
};

// Each field's index goes into its entry, and the single key component names the last field
// (fields.size() - 1), so each table must list its ID field last, as both calls below do. Fields
// that are not LONG carry their length a second time, followed by two zero bytes.
QByteArray definition(quint16 recordLength, const std::vector<Field> &fields, bool notes, const char *key)
{
    QByteArray def;
    addU16(def, 1);
    addU16(def, recordLength);
    addU16(def, quint16(fields.size()));
    addU16(def, notes ? 1 : 0);
    addU16(def, 1);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        def.append(char(f.type));
        addU16(def, f.offset);
        def.append(f.name).append('\0');
        addU16(def, 1);
        addU16(def, f.length);
        addU16(def, 0);
        addU16(def, quint16(i));
        if (f.type != 0x06) {
            addU16(def, f.length);
            def.append('\0').append('\0');
        }
    }
    if (notes) {
        def.append('\0').append('\1');
        def.append("CARD:NOTES").append('\0');
        addU16(def, 4096);
        addU16(def, 0);
    }
    def.append('\0').append('\1');
    def.append(key).append('\0');
    def.append(char(0x10));
    addU16(def, 1);
    addU16(def, quint16(fields.size() - 1));
    addU16(def, 0);
    return def;
}

// Encodes the string, then cuts or pads it with NULs to exactly length bytes: "Anna" at 41 gives 4
// bytes and 37 NULs. A 41-byte name keeps no NUL.
QByteArray text(const QString &s, int length)
{
    return encodeCp1252(s).left(length).leftJustified(length, '\0');
}

QByteArray longValue(qint32 v)
{
    QByteArray b;
    addU32(b, quint32(v));
    return b;
}

} // namespace

QByteArray oldPhoneBook(const std::vector<OldPhoneBookCard> &cards, const std::vector<OldPhoneBookPhone> &phones,
                        const OldPhoneBookOptions &options)
{
    // The table numbers are also written into every record head, so data rows, memos and name
    // records must use the same values as their definitions.
    constexpr quint32 NameTable = 1, PhoneTable = 2;
    struct Rec {
        QByteArray bytes;
        quint16 headerLength;
    };
    std::vector<Rec> records;
    // An empty record with header length 0 fills the first slot of the first leaf, before any
    // definition.
    records.push_back({QByteArray(), 0});
    auto head = [](quint32 table, quint8 kind) {
        QByteArray h;
        addU32be(h, table);
        h.append(char(kind));
        return h;
    };
    auto defRec = [&](quint32 table, const QByteArray &def) {
        QByteArray r = head(table, 0xFA);
        addU16(r, 0);
        records.push_back({r + def, 7});
    };
    defRec(NameTable,
           definition(169,
                      {{0x13, "CARD:NAME", 0, 41},
                       {0x13, "CARD:ADDRESS", 41, 31},
                       {0x13, "CARD:ADDRESS2", 72, 31},
                       {0x13, "CARD:ADDRESS3", 103, 31},
                       {0x13, "CARD:CONTACT", 134, 31},
                       {0x06, "CARD:CARDID", 165, 4}},
                      true, "CARD:IdKey"));
    if (options.withPhoneTable) {
        defRec(PhoneTable,
               definition(51,
                          {{0x06, "PHN:CARDID", 0, 4},
                           {0x13, "PHN:PHONE", 4, 31},
                           {0x13, "PHN:PHONETYPE", 35, 11},
                           {0x12, "PHN:PRIORITY", 46, 1},
                           {0x06, "PHN:PHONEID", 47, 4}},
                          false, "PHN:IdKey"));
    }
    // Record numbers start after 2: two cards and three phones get 3 and 4, then 5 to 7, and 7 is
    // passed on as the last number. Without the Phone table, the numbers stay the same for the
    // cards.
    quint32 number = 2;
    for (const OldPhoneBookCard &c : cards) {
        const quint32 n = ++number;
        QByteArray r = head(NameTable, 0xF3);
        addU32be(r, n);
        r += text(c.name, 41) + text(c.address, 31) + text(c.address2, 31) + text(c.address3, 31) + text(c.contact, 31)
            + longValue(c.cardId);
        // The header length of 9 covers the table number, the kind byte and the record number.
        records.push_back({r, 9});
        const QByteArray notes = encodeCp1252(c.notes);
        // Notes are split into 256-byte segments numbered from 0. 600 bytes give segments 0, 1 and
        // 2, the last holding 88 bytes. Empty notes give no memo records.
        for (qsizetype at = 0, seg = 0; at < notes.size(); at += 256, ++seg) {
            QByteArray m = head(NameTable, 0xFC);
            addU32be(m, n);
            m.append('\0');
            addU16be(m, quint16(seg));
            records.push_back({m + notes.mid(at, 256), 12});
        }
    }
    if (options.withPhoneTable) {
        for (const OldPhoneBookPhone &p : phones) {
            QByteArray r = head(PhoneTable, 0xF3);
            addU32be(r, ++number);
            // Only the first encoded byte is kept, and an empty priority becomes a space rather
            // than a NUL.
            QByteArray priority = encodeCp1252(p.priority).left(1);
            r += longValue(p.cardId) + text(p.phone, 31) + text(p.phoneType, 11) + priority.leftJustified(1, ' ')
                + longValue(p.phoneId);
            records.push_back({r, 9});
        }
    }
    for (quint32 t : {NameTable, PhoneTable}) {
        if (t == PhoneTable && !options.withPhoneTable)
            continue;
        // The header length is the whole name, including its leading byte, so the table number
        // that follows is the record's data.
        const QByteArray name = QByteArray(1, char(0xFE)) + (t == NameTable ? "Name" : "Phone");
        QByteArray r = name;
        addU32be(r, t);
        records.push_back({r, quint16(name.size())});
    }
    std::vector<TpsLeaf> leaves;
    // With 5 records and recordsPerPage 2, the leaves hold 2, 2 and 1 records. Each entry is a
    // byte, the record length, the header length, then the record bytes.
    for (size_t at = 0; at < records.size(); at += size_t(options.recordsPerPage)) {
        TpsLeaf leaf;
        for (size_t i = at; i < records.size() && i < at + size_t(options.recordsPerPage); ++i, ++leaf.count) {
            leaf.payload.append(char(0xC0));
            addU16(leaf.payload, quint16(records[i].bytes.size()));
            addU16(leaf.payload, records[i].headerLength);
            leaf.payload += records[i].bytes;
        }
        leaves.push_back(leaf);
    }
    return tpsFromLeaves(leaves, true, number);
}

bool writeOldPhoneBook(const QString &path, const std::vector<OldPhoneBookCard> &cards,
                       const std::vector<OldPhoneBookPhone> &phones, const OldPhoneBookOptions &options)
{
    const QByteArray bytes = oldPhoneBook(cards, phones, options);
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace norva::test
