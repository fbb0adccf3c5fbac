#include "HostileFiles.h"

#include "OldCardFileWriter.h"
#include "ByteWriting.h"

#include <QtEndian>

namespace norva::test {

namespace {

// One field of a TopSpeed table definition.
QByteArray tpsField(quint8 type, const QByteArray &name, quint16 count, quint16 length, quint16 ordinal)
{
    QByteArray f;
    f.append(char(type));
    addU16(f, 0);
    f.append(name).append('\0');
    addU16(f, count);
    addU16(f, length);
    addU16(f, 0);
    addU16(f, ordinal);
    return f;
}

QByteArray datInput(const QByteArray &dat, const QByteArray &mem = {})
{
    QByteArray in;
    addU32(in, quint32(dat.size()));
    return in + dat + mem;
}

QByteArray datHeader(quint16 flags, quint32 records, quint16 fields, quint16 arrays, quint16 recLen, quint32 offset)
{
    QByteArray h(85, '\0');
    h[0] = 0x43;
    h[1] = 0x33;
    putU16(h, 0x02, flags);
    putU32(h, 0x05, records);
    putU16(h, 0x0D, fields);
    putU16(h, 0x11, arrays);
    putU16(h, 0x13, recLen);
    putU32(h, 0x15, offset);
    h.replace(0x25, 6, "HOSTIL");
    return h;
}

QByteArray datField(quint8 type, quint16 length, quint16 array)
{
    QByteArray d(27, '\0');
    d[0] = char(type);
    d.replace(1, 16, QByteArray("H:F").leftJustified(16, ' '));
    putU16(d, 19, length);
    putU16(d, 23, array);
    return d;
}

} // namespace

QByteArray tpsOneTable(quint16 recordLength, const QByteArray &fields, quint16 fieldCount, int records,
                       const QByteArray &data, bool compress)
{
    constexpr quint32 Table = 1;
    std::vector<TpsLeaf> leaves(1);
    auto add = [&](const QByteArray &rec, quint16 headerLength) {
        TpsLeaf &leaf = leaves.back();
        leaf.payload.append(char(0xC0));
        addU16(leaf.payload, quint16(rec.size()));
        addU16(leaf.payload, headerLength);
        leaf.payload += rec;
        ++leaf.count;
    };
    QByteArray def;
    addU32be(def, Table);
    def.append(char(0xFA));
    addU16(def, 0);
    addU16(def, 1);
    addU16(def, recordLength);
    addU16(def, fieldCount);
    addU16(def, 0);
    addU16(def, 0);
    add(def + fields, 7);
    QByteArray name = QByteArray(1, char(0xFE)) + "UNNAMED";
    QByteArray nameRec = name;
    addU32be(nameRec, Table);
    add(nameRec, quint16(name.size()));
    bool afterRecord = false;
    for (int i = 0; i < records; ++i) {
        QByteArray rec;
        addU32be(rec, Table);
        rec.append(char(0xF3));
        addU32be(rec, quint32(i + 2));
        // One record to a page when records are long; many share one otherwise.
        if (leaves.back().payload.size() + rec.size() + data.size() > 60000) {
            leaves.emplace_back();
            afterRecord = false;
        }
        if (data.isEmpty() && afterRecord) {
            // Only the record number's low bytes differ from the record before.
            leaves.back().payload.append(char(7));
            leaves.back().payload += rec.right(2);
            ++leaves.back().count;
        } else {
            add(rec + data, 9);
        }
        afterRecord = true;
    }
    return tpsFromLeaves(leaves, compress, quint32(records + 1));
}

std::vector<HostileFile> hostileFiles()
{
    std::vector<HostileFile> files;

    {
        // One record of 65,530 bytes whose one field is a 65,535 x 4 array of the whole record,
        // every element at offset 0: 17 GB of values from 65 KB.
        const quint16 recLen = 65535;
        QByteArray array;
        addU16(array, 0);
        addU16(array, 2);
        addU16(array, 0);
        addU16(array, 65535);
        addU16(array, 0);
        addU16(array, 4);
        addU16(array, 0);
        const QByteArray descriptors = datField(3, recLen - 5, 1) + array;
        QByteArray dat = datHeader(0x80, 1, 1, 1, recLen, quint32(85 + descriptors.size())) + descriptors;
        dat += QByteArray(recLen, ' ');
        dat[85 + descriptors.size()] = 0; // a live slot
        files.push_back({QStringLiteral("dat-array-of-stride-0"), true, datInput(dat), HostileFile::ReaderRefuses,
                         QStringLiteral("would yield more than"), true});
    }
    {
        // 2,000 records of 65,535 one-byte values, each stored as its 9-byte head only and
        // sharing all but two bytes of it with the record before: 131 MB of values from 7 KB.
        const QByteArray fields = tpsField(0x01, "H:B", 65535, 65535, 0);
        files.push_back({QStringLiteral("tps-padded-records"), false, tpsOneTable(65535, fields, 1, 2000, {}),
                         HostileFile::ReaderRefuses, QStringLiteral("would yield more than"), true});
    }
    {
        // One record whose 30,000 values are named by a 20,000-character field name: the CSV
        // header alone would be 3.6 GB.
        const QByteArray fields = tpsField(0x01, "H:" + QByteArray(20000, 'N'), 30000, 30000, 0);
        files.push_back({QStringLiteral("tps-long-name-array"), false, tpsOneTable(30000, fields, 1, 1, {}),
                         HostileFile::InspectRefuses, QStringLiteral("would print as more than"), true});
    }
    {
        // The smallest REAL prints as 326 characters in plain decimal: records of 8,000 of them
        // are 40 times longer as text than as values.
        QByteArray data;
        for (int i = 0; i < 8000; ++i)
            data += QByteArray::fromHex("0100000000000000");
        const QByteArray fields = tpsField(0x09, "H:R", 8000, 64000, 0);
        files.push_back({QStringLiteral("tps-smallest-reals"), false, tpsOneTable(64000, fields, 1, 60, data),
                         HostileFile::InspectRefuses, QStringLiteral("would print as more than"), false});
    }
    {
        // 2,000 records whose memos all start at the same chain of 261 blocks, a memo of
        // 65,535 characters: 131 MB of notes from 79 KB.
        const quint16 recLen = 6;
        const QByteArray descriptors = datField(5, 1, 0);
        QByteArray dat = datHeader(0x80 | 0x08, 2000, 1, 0, recLen, quint32(85 + descriptors.size()));
        putU16(dat, 0x43, 65535);
        dat += descriptors;
        for (int i = 0; i < 2000; ++i) {
            QByteArray slot(recLen, '\0');
            putU32(slot, 1, 1);
            dat += slot;
        }
        QByteArray mem(6, '\0');
        mem[0] = 0x4D;
        mem[1] = 0x33;
        for (quint32 block = 1; block <= 261; ++block) {
            QByteArray b;
            addU32(b, block < 261 ? block + 1 : 0);
            mem += b + QByteArray(252, 'm');
        }
        files.push_back(
            {QStringLiteral("dat-shared-memo-chain"), true, datInput(dat, mem), HostileFile::Bounded, {}, true});
    }
    {
        // A header that claims 3 GB.
        QByteArray tps = tpsOneTable(1, tpsField(0x01, "H:B", 1, 1, 0), 1, 1, {});
        putU32(tps, 0x06, 0xC0000000u);
        putU32(tps, 0x0A, 0xC0000000u);
        files.push_back({QStringLiteral("tps-header-says-3gb"), false, tps, HostileFile::ReaderRefuses,
                         QStringLiteral("larger than any card file"), true});
    }
    return files;
}

} // namespace norva::test
