/*
 * Writes test card files in two old formats from OldCard lists and an OldLayout. One is a DAT file
 * with an optional MEM memo file, scrambled when given an owner key. The other is a TopSpeed file
 * of leaf pages under an optional index page. Both formats take each card's fixed-width record
 * from recordData. tpsFile gathers record entries into leaves, and tpsFromLeaves lays out the
 * pages and the header, run-length packing pages with encodeRle when that is shorter.
 * damageFullestLeaf then alters such a file in place.
 */
#include "OldCardFileWriter.h"

#include "ByteWriting.h"

#include "legacy/Cp1252.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace norva::test {

namespace {

QByteArray padded(const QByteArray &text, int length, char pad = ' ')
{
    // Cuts first, then pads: "ABCDEF" at length 4 gives "ABCD", and "AB" gives "AB  ".
    return text.left(length).leftJustified(length, pad);
}

QByteArray recordData(const OldCard &card, const OldLayout &layout)
{
    // Unused bytes stay spaces. A field whose offset plus length passes recordLength is left out,
    // and a card with fewer fields than the layout leaves the later ones blank.
    QByteArray data(layout.recordLength, ' ');
    for (size_t i = 0; i < layout.fields.size() && i < card.fields.size(); ++i) {
        const OldLayout::Field &f = layout.fields[i];
        if (f.offset + f.length <= layout.recordLength)
            data.replace(f.offset, f.length, padded(encodeCp1252(card.fields[i]), f.length));
    }
    return data;
}

void scramble(char *p, qsizetype len, quint8 k0, quint8 k1)
{
    // XORs even-indexed bytes with k0 and odd-indexed bytes with k1; with an odd length the last
    // byte is left unchanged.
    for (qsizetype i = 0; i + 1 < len; i += 2) {
        p[i] = char(quint8(p[i]) ^ k0);
        p[i + 1] = char(quint8(p[i + 1]) ^ k1);
    }
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

bool writeDat(const QString &datPath, const std::vector<OldCard> &cards, const OldLayout &layout, quint16 ownerKey)
{
    // k0 is the key's high byte and k1 its low byte. A zero key means no scrambling and no owner
    // flags.
    const quint8 k0 = quint8(ownerKey >> 8), k1 = quint8(ownerKey);
    const bool owned = ownerKey != 0;
    // Each record is a five-byte slot (a status byte and a memo pointer) followed by the layout's
    // record bytes.
    const int recLen = layout.recordLength + 5;
    const int numKeys = 2;
    QByteArray descriptors;
    for (const OldLayout::Field &f : layout.fields) {
        QByteArray d(27, '\0');
        // Descriptors are 27 bytes: type 3 for text and 1 otherwise, the padded 16-byte
        // prefix:label name, the offset at 17 and the length at 19. Only the first 26 bytes are
        // scrambled.
        d[0] = char(f.text ? 3 : 1);
        d.replace(1, 16, padded(layout.prefix + ':' + f.label, 16));
        putU16(d, 17, quint16(f.offset));
        putU16(d, 19, quint16(f.length));
        if (owned)
            scramble(d.data(), 26, k0, k1);
        descriptors += d;
    }
    // NAME_KEY and CONTACT_KEY, the way the driver keeps them (a reader needs no key file).
    const int keyFields[numKeys] = {0, int(layout.fields.size()) - 1};
    const char *keyNames[numKeys] = {"NAME_KEY", "CONTACT_KEY"};
    for (int k = 0; k < numKeys; ++k) {
        const OldLayout::Field &f = layout.fields[size_t(keyFields[k])];
        QByteArray d(19, '\0');
        d[0] = 1;
        d.replace(1, 16, padded(layout.prefix + ':' + keyNames[k], 16));
        d[17] = char(0x10 | 0x20);
        d[18] = char(f.length);
        if (owned)
            scramble(d.data(), 18, k0, k1);
        QByteArray c(6, '\0');
        c[0] = 3;
        // The component names its field by a one-based index.
        putU16(c, 1, quint16(keyFields[k] + 1));
        putU16(c, 3, quint16(f.offset));
        c[5] = char(f.length);
        if (owned)
            scramble(c.data(), 6, k0, k1);
        descriptors += d + c;
    }

    quint32 deleted = 0;
    for (const OldCard &c : cards)
        deleted += c.deleted ? 1 : 0;
    QByteArray header(85, '\0');
    header[0] = 0x43;
    header[1] = 0x33;
    quint16 flags = 0x20 | 0x80;
    if (layout.memo)
        flags |= 0x08;
    if (owned)
        flags |= 0x02 | 0x04;
    putU16(header, 0x02, flags);
    header[0x04] = char(numKeys);
    putU32(header, 0x05, quint32(cards.size()));
    // A non-negative datDeletedCount overrides the real count of deleted cards.
    putU32(header, 0x09, layout.datDeletedCount >= 0 ? quint32(layout.datDeletedCount) : deleted);
    putU16(header, 0x0D, quint16(layout.fields.size()));
    putU16(header, 0x13, quint16(recLen));
    putU32(header, 0x15, quint32(85 + descriptors.size()));
    putU32(header, 0x19, quint32(cards.size()));
    putU32(header, 0x1D, 1);
    header.replace(0x25, 12, padded("RECORD", 12));
    if (layout.memo) {
        header.replace(0x31, 12, padded(layout.memoLabel, 12));
        putU16(header, 0x43, quint16(layout.memoLength));
        putU16(header, 0x45, 60);
    }
    header.replace(0x3D, 3, padded(layout.prefix, 3));
    header.replace(0x40, 3, padded(layout.prefix, 3));
    if (owned) {
        // The checksum is the 16-bit sum of bytes 0 to 82, stored at 83 before scrambling. The
        // scramble then covers bytes 4 to 83, so bytes 0 to 3 and byte 84 stay plain.
        quint16 sum = 0;
        for (int i = 0; i < 83; ++i)
            sum = quint16(sum + quint8(header[i]));
        putU16(header, 83, sum);
        scramble(header.data() + 4, 80, k0, k1);
    }

    QByteArray dat = header + descriptors;
    QByteArray mem(6, '\0');
    mem[0] = 0x4D;
    mem[1] = 0x33;
    quint32 blocks = 0;
    for (const OldCard &card : cards) {
        quint32 pointer = 0;
        const QByteArray notes = encodeCp1252(card.notes);
        if (layout.memo && !card.deleted && !notes.isEmpty()) {
            // Chained blocks of 252 characters, NUL padded.
            for (qsizetype at = 0; at < notes.size(); at += 252) {
                const quint32 block = ++blocks;
                if (pointer == 0)
                    pointer = block;
                const bool last = at + 252 >= notes.size();
                QByteArray b(4, '\0');
                putU32(b, 0, last ? 0 : block + 1);
                QByteArray text = padded(notes.mid(at, 252), 252, '\0');
                // Only the text is scrambled; the block numbers stay plain.
                if (owned)
                    scramble(text.data(), text.size(), k0, k1);
                mem += b + text;
            }
        }
        QByteArray slot(5, '\0');
        slot[0] = char(card.deleted ? 0x10 : 0x02);
        // The slot holds the first block number, or 0 for a deleted card, empty notes or a layout
        // without memo.
        putU32(slot, 1, pointer);
        QByteArray data = recordData(card, layout);
        if (owned)
            scramble(data.data(), data.size(), k0, k1);
        dat += slot + data;
    }
    if (!save(datPath, dat))
        return false;
    if (!layout.memo)
        return true;
    const QFileInfo info(datPath);
    return save(info.dir().filePath(info.completeBaseName() + QStringLiteral(".MEM")), mem);
}

// Each run is a count of literal bytes, those bytes, then a count of extra copies of the last
// literal. Tracing "abccc": the literals stop at the first repeat, giving 03 a b c, and the two
// repeats give 02. A zero repeat count is left out when the literals reach the end.
QByteArray encodeRle(const QByteArray &bytes)
{
    QByteArray out;
    auto count = [&](qsizetype n) {
        // Counts below 128 take one byte. Larger counts write their low seven bits with the top
        // bit set, then n >> 7, so 300 becomes AC 02. Because MaxCount is 0x7FFF, that second byte
        // fits in 8 bits.
        if (n < 0x80) {
            out.append(char(n));
        } else {
            out.append(char(0x80 | (n & 0x7F)));
            out.append(char(n >> 7));
        }
    };
    constexpr qsizetype MaxCount = 0x7FFF;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        // Literals up to where a byte starts repeating, then the repeats.
        qsizetype p = i + 1;
        while (p < n && bytes[p] != bytes[p - 1] && p - i < MaxCount)
            ++p;
        qsizetype r = 0;
        while (p + r < n && bytes[p + r] == bytes[p - 1] && r < MaxCount)
            ++r;
        count(p - i);
        out.append(bytes.constData() + i, p - i);
        if (p + r < n || r > 0)
            count(r);
        i = p + r;
    }
    return out;
}

QByteArray tpsFile(const std::vector<OldCard> &cards, const OldLayout &layout, const TpsOptions &options)
{
    constexpr quint32 Table = 1;
    auto head = [&](quint8 kind) {
        QByteArray h;
        addU32be(h, Table);
        h.append(char(kind));
        return h;
    };
    struct Rec {
        QByteArray bytes;
        quint16 headerLength;
    };
    std::vector<Rec> records;
    // Each entry carries its header length: 9 for data records (table, kind and number), 7 for the
    // definition, 12 for memo segments, and the name's own length for the name record, whose table
    // number follows as data.
    records.push_back({QByteArray(), 0}); // the empty first record of a file
    quint32 number = Table;
    std::vector<quint32> numbers;
    for (const OldCard &card : cards) {
        // A deleted record is simply gone from a TopSpeed file; its number is not reused.
        numbers.push_back(++number);
        if (card.deleted)
            continue;
        QByteArray r = head(0xF3);
        addU32be(r, number);
        records.push_back({r + recordData(card, layout), 9});
    }

    QByteArray def;
    addU16(def, 1);
    addU16(def, quint16(layout.recordLength));
    addU16(def, quint16(layout.fields.size()));
    addU16(def, layout.memo ? 1 : 0);
    addU16(def, 2);
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const OldLayout::Field &f = layout.fields[i];
        def.append(char(f.text ? 0x12 : 0x13));
        addU16(def, quint16(f.offset));
        def.append(layout.prefix + ':' + f.label).append('\0');
        addU16(def, 1);
        addU16(def, quint16(f.length));
        addU16(def, 0);
        addU16(def, quint16(i));
        addU16(def, quint16(f.length));
        def.append('\0').append('\0'); // empty picture and the byte that follows it
    }
    if (layout.memo) {
        def.append('\0').append('\1');
        def.append(layout.prefix + ':' + layout.memoLabel).append('\0');
        addU16(def, layout.blob ? 0 : quint16(layout.memoLength));
        addU16(def, layout.blob ? 0x04 : 0);
    }
    const quint16 keyFields[2] = {0, quint16(layout.fields.size() - 1)};
    const char *keyNames[2] = {"NAME_KEY", "CONTACT_KEY"};
    for (int k = 0; k < 2; ++k) {
        def.append('\0').append('\1');
        def.append(layout.prefix + ':' + keyNames[k]).append('\0');
        def.append(char(0x01 | 0x02 | 0x04));
        addU16(def, 1);
        addU16(def, keyFields[k]);
        addU16(def, 0);
    }
    QByteArray defRec = head(0xFA);
    addU16(defRec, 0);
    records.push_back({defRec + def, 7});

    if (layout.memo) {
        for (size_t i = 0; i < cards.size(); ++i) {
            if (cards[i].deleted)
                continue;
            const QByteArray notes = encodeCp1252(cards[i].notes);
            // Notes go out as 256-byte segments, numbered from 0, under the card's own record
            // number, which numbers holds by card index.
            for (qsizetype at = 0, seg = 0; at < notes.size(); at += 256, ++seg) {
                QByteArray m = head(0xFC);
                addU32be(m, numbers[i]);
                m.append('\0');
                addU16be(m, quint16(seg));
                records.push_back({m + notes.mid(at, 256), 12});
            }
        }
    }
    QByteArray name = QByteArray(1, char(0xFE)) + options.tableName;
    QByteArray nameRec = name;
    addU32be(nameRec, Table);
    records.push_back({nameRec, quint16(name.size())});

    // Leaves of recordsPerPage records, each record whole (no shared prefix).
    std::vector<QByteArray> pages;
    std::vector<quint16> counts;
    // recordsPerPage must be positive. Each entry is 0xC0, the record's size, its header length
    // and its bytes.
    for (size_t at = 0; at < records.size(); at += size_t(options.recordsPerPage)) {
        QByteArray payload;
        quint16 n = 0;
        for (size_t i = at; i < records.size() && i < at + size_t(options.recordsPerPage); ++i, ++n) {
            payload.append(char(0xC0));
            addU16(payload, quint16(records[i].bytes.size()));
            addU16(payload, records[i].headerLength);
            payload += records[i].bytes;
        }
        pages.push_back(payload);
        counts.push_back(n);
    }

    std::vector<TpsLeaf> leaves;
    for (size_t i = 0; i < pages.size(); ++i)
        leaves.push_back({pages[i], counts[i]});
    return tpsFromLeaves(leaves, options.compress, number);
}

QByteArray tpsFromLeaves(const std::vector<TpsLeaf> &leaves, bool compress, quint32 lastNumber)
{
    // The first 0x200 bytes are the header, filled in after the pages so that it can hold the
    // final size and the root.
    QByteArray file(0x200, '\0');
    std::vector<quint32> refs;
    auto addPage = [&](const QByteArray &payload, quint16 count, quint8 level, bool pack) {
        const quint32 offset = quint32(file.size());
        QByteArray stored = payload;
        if (pack) {
            const QByteArray packed = encodeRle(payload);
            if (packed.size() < payload.size())
                stored = packed;
        }
        QByteArray page;
        addU32(page, offset);
        // The first size counts the stored bytes and the next two count the unpacked payload, each
        // including the 13-byte page head.
        addU16(page, quint16(13 + stored.size()));
        addU16(page, quint16(13 + payload.size()));
        addU16(page, quint16(13 + payload.size()));
        addU16(page, count);
        page.append(char(level));
        page += stored;
        // Pages are padded to 256-byte boundaries, so a page's reference is its 256-byte index
        // after the header: a page at 0x400 is 2.
        const qsizetype rounded = (page.size() + 0xFF) / 0x100 * 0x100;
        file += page.leftJustified(rounded, '\0');
        return (offset - 0x200) / 0x100;
    };
    for (const TpsLeaf &leaf : leaves)
        refs.push_back(addPage(leaf.payload, leaf.count, 0, compress));
    quint32 root = refs.front();
    // A single leaf is itself the root. Otherwise an unpacked level-1 page lists every leaf
    // reference and becomes the root.
    if (refs.size() > 1) {
        QByteArray children;
        for (quint32 r : refs)
            addU32(children, r);
        root = addPage(children, quint16(refs.size()), 1, false);
    }
    putU16(file, 0x04, 0x200);
    putU32(file, 0x06, quint32(file.size()));
    putU32(file, 0x0A, quint32(file.size()));
    file.replace(0x0E, 4, "tOpS");
    qToBigEndian(lastNumber, file.data() + 0x14);
    putU32(file, 0x1C, root);
    return file;
}

bool writeTps(const QString &path, const std::vector<OldCard> &cards, const OldLayout &layout,
              const TpsOptions &options)
{
    return save(path, tpsFile(cards, layout, options));
}

int damageFullestLeaf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    QByteArray bytes = file.readAll();
    // Pages start at 512 + 256 n and begin with their own offset; byte 12 is 0 on a leaf.
    qint64 leaf = -1;
    quint16 most = 0;
    // A page is recognised by its first four bytes equalling its own offset and by a level byte of
    // 0. Ties go to the later page because of >=.
    for (qint64 at = 512; at + 13 <= bytes.size(); at += 256) {
        const quint16 count = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
        if (qFromLittleEndian<quint32>(bytes.constData() + at) == quint32(at) && bytes[at + 12] == 0 && count >= most) {
            leaf = at;
            most = count;
        }
    }
    if (leaf < 0)
        return -1;
    const quint16 unpacked = qFromLittleEndian<quint16>(bytes.constData() + leaf + 6);
    // Adds 7 to the first unpacked-size copy, so the page claims more bytes than its payload
    // holds. The function returns that leaf's record count, or -1 on any failure.
    qToLittleEndian<quint16>(quint16(unpacked + 7), bytes.data() + leaf + 6);
    return file.seek(0) && file.write(bytes) == bytes.size() ? most : -1;
}

} // namespace norva::test
