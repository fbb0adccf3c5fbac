#include "TpsFile.h"

#include "Cp1252.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace norva {

namespace {

constexpr quint32 HeaderSize = 0x200;
constexpr quint32 PageUnit = 0x100;
constexpr quint32 PageHeader = 13;
constexpr int MaxDepth = 64;
// What one kept record, segment, definition or name costs beside its bytes.
constexpr quint64 EntryCost = 32;

LegacyType typeOf(int code)
{
    switch (code) {
    case 0x01: return LegacyType::Byte;
    case 0x02: return LegacyType::Short;
    case 0x03: return LegacyType::UShort;
    case 0x04: return LegacyType::Date;
    case 0x05: return LegacyType::Time;
    case 0x06: return LegacyType::Long;
    case 0x07: return LegacyType::ULong;
    case 0x08: return LegacyType::SReal;
    case 0x09: return LegacyType::Real;
    case 0x0A: return LegacyType::Decimal;
    case 0x12: return LegacyType::String;
    case 0x13: return LegacyType::CString;
    case 0x14: return LegacyType::PString;
    case 0x16: return LegacyType::Group;
    default: return LegacyType::Unknown;
    }
}

// Reads the parts of a table definition in order; any read past the end makes ok false.
struct DefinitionReader {
    Bytes b;
    quint64 pos = 0;
    bool ok = true;

    quint8 u8()
    {
        ok = ok && b.has(pos, 1);
        return ok ? b.u8(pos++) : 0;
    }
    quint16 u16()
    {
        ok = ok && b.has(pos, 2);
        const quint16 v = ok ? b.u16(pos) : 0;
        pos += 2;
        return v;
    }
    QString text()
    {
        const quint64 start = pos;
        while (ok && b.has(pos, 1) && b.u8(pos) != 0)
            ++pos;
        ok = ok && b.has(pos, 1);
        const QString s = ok ? decodeCp1252(QByteArrayView(b.data() + start, qsizetype(pos - start))) : QString();
        ++pos;
        return s;
    }
    // External file names of memos and keys: an empty one is followed by a 0x01 byte.
    QString fileName()
    {
        const QString s = text();
        if (ok && s.isEmpty())
            u8();
        return s;
    }
};

// A field as its descriptor gives it, before its elements are placed.
struct RawField {
    int type;
    quint16 offset, count, length, ordinal;
    int places;
};

// The field descriptors, as far as the definition holds whole ones.
std::vector<RawField> readFields(DefinitionReader &r, quint16 count, LegacyTable &table)
{
    std::vector<RawField> raws;
    for (int i = 0; i < count && r.ok; ++i) {
        RawField f{};
        f.type = r.u8();
        f.offset = r.u16();
        LegacyField field;
        field.name = r.text();
        f.count = r.u16();
        f.length = r.u16();
        r.u16(); // flags
        f.ordinal = r.u16();
        if (f.type == 0x0A) {
            f.places = r.u8();
            r.u8(); // bytes per element, known from the length
        } else if (f.type == 0x12 || f.type == 0x13 || f.type == 0x14) {
            r.u16(); // bytes per element
            if (r.text().isEmpty())
                r.u8();
        }
        if (!r.ok)
            break;
        field.rawType = f.type;
        field.type = typeOf(f.type);
        field.places = f.places;
        table.fields.push_back(std::move(field));
        raws.push_back(f);
    }
    return raws;
}

void readMemos(DefinitionReader &r, quint16 count, LegacyTable &table)
{
    for (int i = 0; i < count && r.ok; ++i) {
        LegacyMemo memo;
        r.fileName();
        memo.name = r.text();
        memo.length = r.u16();
        const quint16 flags = r.u16();
        memo.blob = flags & 0x04;
        memo.binary = flags & 0x02;
        if (r.ok)
            table.memos.push_back(std::move(memo));
    }
}

// The keys, each with the ordinals of its fields (linked to fields once those are known).
std::vector<std::vector<quint16>> readKeys(DefinitionReader &r, quint16 count, LegacyTable &table)
{
    std::vector<std::vector<quint16>> keyOrdinals;
    for (int i = 0; i < count && r.ok; ++i) {
        LegacyKey key;
        r.fileName();
        key.name = r.text();
        const quint8 flags = r.u8();
        key.unique = !(flags & 0x01);
        key.opt = flags & 0x02;
        key.noCase = flags & 0x04;
        key.primary = flags & 0x10;
        const quint16 parts = r.u16();
        std::vector<quint16> ordinals;
        for (int c = 0; c < parts && r.ok; ++c) {
            ordinals.push_back(r.u16());
            r.u16(); // descending flag
        }
        if (r.ok) {
            table.keys.push_back(std::move(key));
            keyOrdinals.push_back(std::move(ordinals));
        }
    }
    return keyOrdinals;
}

// Where each element of each field lies, arrays expanded, including those that a dimensioned
// group around a field gives it; at most `limit` elements in all, which `elements` counts.
bool placeElements(const std::vector<RawField> &raws, quint16 recordLength, quint64 limit, LegacyTable &table,
                   quint64 &elements, QString &why)
{
    struct Group {
        quint32 start, end0;
        std::vector<quint32> shifts; // from element 0, for every element of the group
    };
    std::vector<Group> groups;
    const std::vector<quint32> top{0};
    for (size_t i = 0; i < raws.size(); ++i) {
        const RawField &f = raws[i];
        LegacyField &field = table.fields[i];
        if (f.count == 0) {
            why = QStringLiteral("field %1 has no elements").arg(field.name);
            return false;
        }
        while (!groups.empty() && !(f.offset >= groups.back().start && f.offset < groups.back().end0))
            groups.pop_back();
        const std::vector<quint32> &outer = groups.empty() ? top : groups.back().shifts;
        field.elementSize = f.length / f.count;
        if (outer.size() * quint64(f.count) + elements > limit) {
            why = QStringLiteral("implausible array dimensions");
            return false;
        }
        field.dimensioned = f.count > 1 || outer.size() > 1;
        for (quint32 shift : outer) {
            for (quint32 j = 0; j < f.count; ++j) {
                const quint64 at = quint64(f.offset) + shift + quint64(j) * field.elementSize;
                if (at + field.elementSize > recordLength) {
                    why = QStringLiteral("field %1 reaches past the record").arg(field.name);
                    return false;
                }
                field.elementOffsets.push_back(quint32(at));
            }
        }
        elements += field.elementOffsets.size();
        if (field.type == LegacyType::Group) {
            field.groupLength = field.elementOffsets.back() + field.elementSize - field.elementOffsets.front();
            Group g{f.offset, quint32(f.offset + field.elementSize), {}};
            for (quint32 shift : outer) {
                for (quint32 j = 0; j < f.count; ++j)
                    g.shifts.push_back(shift + j * field.elementSize);
            }
            groups.push_back(std::move(g));
        }
    }
    return true;
}

// Each key's parts name the first field of their ordinal, looked up once: a hostile
// definition may hold many fields and keys of many parts.
bool linkKeys(const std::vector<RawField> &raws, const std::vector<std::vector<quint16>> &keyOrdinals,
              LegacyTable &table, QString &why)
{
    std::map<quint16, int> byOrdinal;
    for (size_t i = 0; i < raws.size(); ++i)
        byOrdinal.emplace(raws[i].ordinal, int(i));
    for (size_t k = 0; k < table.keys.size(); ++k) {
        for (quint16 ordinal : keyOrdinals[k]) {
            const auto it = byOrdinal.find(ordinal);
            if (it == byOrdinal.end()) {
                why = QStringLiteral("key %1 names a missing field").arg(table.keys[k].name);
                return false;
            }
            table.keys[k].fields.push_back(it->second);
        }
    }
    return true;
}

// elementBudget: what the file's other tables left of the elements its size allows.
bool parseDefinition(Bytes bytes, LegacyTable &table, quint64 &elementBudget, QString &why)
{
    DefinitionReader r{bytes};
    r.u16(); // driver version
    const quint16 recordLength = r.u16();
    const quint16 fieldCount = r.u16();
    const quint16 memoCount = r.u16();
    const quint16 keyCount = r.u16();
    const QString cutShort = QStringLiteral("its definition is cut short");
    if (!r.ok) {
        why = cutShort;
        return false;
    }
    table.recordLength = recordLength;
    const std::vector<RawField> raws = readFields(r, fieldCount, table);
    readMemos(r, memoCount, table);
    const std::vector<std::vector<quint16>> keyOrdinals = readKeys(r, keyCount, table);
    if (!r.ok) {
        why = cutShort;
        return false;
    }
    quint64 elements = 0;
    const quint64 limit = qMin(legacy_limits::maxElements(recordLength), elementBudget);
    if (!placeElements(raws, recordLength, limit, table, elements, why) || !linkKeys(raws, keyOrdinals, table, why))
        return false;
    elementBudget -= elements;
    return true;
}

} // namespace

namespace {

// Decodes at most outSize bytes. partial: stops there, or where the bytes end; else anything
// but exactly outSize bytes is damage.
bool runLengthDecode(Bytes in, qsizetype outSize, QByteArray &out, bool partial)
{
    out.clear();
    out.reserve(outSize);
    quint64 pos = 0;
    auto count = [&](quint32 &n) {
        if (!in.has(pos, 1))
            return false;
        const quint8 b0 = in.u8(pos++);
        n = b0;
        if (b0 & 0x80) {
            if (!in.has(pos, 1))
                return false;
            n = (b0 & 0x7F) | (quint32(in.u8(pos++)) << 7);
        }
        return true;
    };
    // Whether n more bytes fit; a partial decoding takes what fits.
    auto fits = [&](quint32 &n) {
        if (out.size() + qsizetype(n) <= outSize)
            return true;
        n = quint32(outSize - out.size());
        return partial;
    };
    // Streams end either after a repeat count with one lone 0x00, or right after literals.
    while (quint64(in.size()) - pos > 1 && (!partial || out.size() < outSize)) {
        quint32 literal = 0;
        if (!count(literal))
            return partial;
        if (literal == 0)
            break;
        if (!in.has(pos, literal)) {
            if (!partial)
                return false;
            literal = quint32(quint64(in.size()) - pos);
        }
        if (!fits(literal))
            return false;
        out.append(in.data() + pos, qsizetype(literal));
        pos += literal;
        if (pos >= quint64(in.size()) || out.isEmpty())
            break;
        quint32 repeat = 0;
        if (!count(repeat))
            return partial;
        if (!fits(repeat))
            return false;
        out.append(qsizetype(repeat), out.back());
    }
    return partial || out.size() == outSize;
}

} // namespace

bool TpsFile::decodeRle(Bytes in, qsizetype outSize, QByteArray &out)
{
    return runLengthDecode(in, outSize, out, false);
}

namespace {

// A page read from its reference: a leaf's records decompressed, or an inner page's references
// to the pages below it.
struct Page {
    bool leaf = false;
    QByteArray bytes;  // leaf: the records in page form; inner: the references
    quint16 count = 0; // leaf: records on the page
};

} // namespace

// Where the pages come from: bytes held in memory, or the file on disk read a page at a time.
class TpsFile::Source {
public:
    explicit Source(QByteArray bytes) : m_bytes(std::move(bytes)), m_size(quint64(m_bytes.size())) {}
    explicit Source(std::unique_ptr<QFile> file)
        : m_file(std::move(file)), m_size(quint64(qMin(m_file->size(), legacy_limits::MaxFileSize)))
    {
    }

    quint64 size() const { return m_size; }
    // [at, at + len), or less where the file ends or cannot be read.
    QByteArray read(quint64 at, quint64 len)
    {
        if (at >= m_size)
            return {};
        len = qMin(len, m_size - at);
        if (!m_file)
            return m_bytes.mid(qsizetype(at), qsizetype(len));
        if (!m_file->seek(qint64(at)))
            return {};
        return m_file->read(qint64(len));
    }

    // The page at ref; an empty answer when it could be read, else what is wrong with it.
    QString readPage(quint32 ref, Page &out)
    {
        const quint64 at = quint64(ref) * PageUnit + HeaderSize;
        const QByteArray head = read(at, PageHeader);
        if (head.size() < qsizetype(PageHeader))
            return QStringLiteral("page reference %1 past the end of the file").arg(ref);
        const Bytes h(head);
        const quint16 size = h.u16(4);
        const quint16 unpacked = h.u16(6);
        const quint16 count = h.u16(10);
        const QByteArray page = size >= PageHeader ? read(at, size) : QByteArray();
        if (h.u32(0) != at || size < PageHeader || unpacked < PageHeader || page.size() < qsizetype(size))
            return QStringLiteral("damaged page at offset %1").arg(at);
        out.leaf = h.u8(12) == 0;
        out.count = count;
        if (!out.leaf) {
            out.bytes = page.mid(PageHeader, qMin<qsizetype>(count, (size - PageHeader) / 4) * 4);
        } else if (size == unpacked) {
            out.bytes = page.mid(PageHeader);
        } else if (!decodeRle(Bytes(page.constData() + PageHeader, size - PageHeader), unpacked - PageHeader,
                              out.bytes)) {
            return QStringLiteral("page at offset %1 does not decompress").arg(at);
        }
        return {};
    }

    // The table and kind (five bytes) of the first record of the leaf at ref, decoded from the
    // start of its page alone; empty when they cannot be told so.
    QByteArray firstKey(quint32 ref)
    {
        constexpr quint64 Start = 64; // more than the first record's flags, lengths and key take
        const quint64 at = quint64(ref) * PageUnit + HeaderSize;
        const QByteArray start = read(at, PageHeader + Start);
        const Bytes h(start);
        const quint16 size = h.u16(4);
        if (start.size() <= qsizetype(PageHeader) || size < PageHeader || h.u16(10) == 0)
            return {};
        const Bytes coded(start.constData() + PageHeader, qMin<qsizetype>(start.size(), size) - PageHeader);
        QByteArray first;
        if (size == h.u16(6))
            first = coded.mid(0, 10);
        else if (!runLengthDecode(coded, 10, first, true))
            return {};
        const Bytes r(first);
        const quint8 flags = r.u8(0);
        const quint64 key = 1 + ((flags & 0x80) ? 2 : 0) + ((flags & 0x40) ? 2 : 0);
        if ((flags & 0x3F) != 0 || !r.has(key, 5))
            return {};
        return r.mid(key, 5);
    }

    // Whether the page at ref is a leaf, from its header alone.
    bool isLeaf(quint32 ref)
    {
        const QByteArray head = read(quint64(ref) * PageUnit + HeaderSize, PageHeader);
        return head.size() == qsizetype(PageHeader) && Bytes(head).u8(12) == 0;
    }

private:
    QByteArray m_bytes;
    std::unique_ptr<QFile> m_file;
    quint64 m_size = 0;
};

namespace {

// What a record leaves to be kept: from which byte on (table records, definitions, memos);
// -1 for records that are not kept as bytes.
qint64 keptFrom(Bytes rec)
{
    if (rec.size() < 5 || rec.u8(0) == 0xFE)
        return -1;
    switch (rec.u8(4)) {
    case 0xF3: return rec.size() >= 9 ? 9 : -1;
    case 0xFA: return rec.size() >= 7 ? 7 : -1;
    case 0xFC: return rec.size() >= 12 ? 12 : -1;
    default: return -1;
    }
}

enum class LeafDamage { None, FewerRecords, DamagedRecord };

// Calls take(record, headerLength) for every record of a leaf, each record whole: a record
// shares its first bytes with the one before it; take answers false to stop.
template <typename Take>
LeafDamage forEachLeafRecord(Bytes payload, quint16 count, Take take)
{
    QByteArray previous, current;
    quint64 pos = 0;
    quint16 length = 0, headerLength = 0;
    for (int i = 0; i < count; ++i) {
        if (!payload.has(pos, 1))
            return LeafDamage::FewerRecords;
        const quint8 flags = payload.u8(pos++);
        if (flags & 0x80) {
            if (!payload.has(pos, 2))
                return LeafDamage::None;
            length = payload.u16(pos);
            pos += 2;
        }
        if (flags & 0x40) {
            if (!payload.has(pos, 2))
                return LeafDamage::None;
            headerLength = payload.u16(pos);
            pos += 2;
        }
        const int shared = flags & 0x3F;
        if (shared > previous.size() || shared > length || !payload.has(pos, length - shared))
            return LeafDamage::DamagedRecord;
        current = previous.left(shared);
        current.append(payload.data() + pos, length - shared);
        pos += length - shared;
        if (!take(Bytes(current), headerLength))
            return LeafDamage::None;
        std::swap(previous, current);
    }
    return LeafDamage::None;
}

} // namespace

class TpsFile::Loader {
public:
    // layoutOnly: the definitions and names alone, from the leaves that may hold them.
    Loader(TpsFile &file, bool layoutOnly)
        : m_file(file), m_source(*file.m_source), m_visited(size_t(m_source.size()) / PageUnit + 1, false),
          m_budget(qMin<quint64>(m_source.size() * 32 + (1u << 20), 0xFFFFFFFFu)), m_layoutOnly(layoutOnly)
    {
    }

    bool overBudget() const { return m_overBudget; }

    void walk(quint32 ref, int depth)
    {
        if (m_overBudget)
            return;
        const quint64 at = quint64(ref) * PageUnit + HeaderSize;
        if (depth > MaxDepth) {
            warn(QStringLiteral("page tree deeper than %1 levels").arg(MaxDepth));
            return;
        }
        if (at + PageHeader > m_source.size()) {
            warn(QStringLiteral("page reference %1 past the end of the file").arg(ref));
            return;
        }
        if (m_visited[size_t(ref)]) {
            warn(QStringLiteral("page %1 referenced twice").arg(ref));
            return;
        }
        m_visited[size_t(ref)] = true;
        if (m_layoutOnly && m_source.isLeaf(ref)) {
            m_layoutLeaves.push_back(ref); // read once the walk has found them all
            return;
        }
        Page page;
        const QString damage = m_source.readPage(ref, page);
        if (!damage.isEmpty()) {
            warn(damage);
            lose(page.count);
            return;
        }
        if (page.leaf) {
            readLeaf(ref, page, at);
            return;
        }
        const Bytes refs(page.bytes);
        for (qsizetype i = 0; 4 * (i + 1) <= refs.size(); ++i)
            walk(refs.u32(quint64(4 * i)), depth + 1);
    }

    // After a walk for the layout: the leaves that may hold a definition or a name. Records run
    // in key order (table, then kind: data 0xF3, the definition 0xFA, memos 0xFC; names 0xFE
    // last), so a leaf whose first key and the next leaf's are of one table and both below, or
    // both above, the definition holds none of it.
    void readLayoutLeaves()
    {
        std::vector<QByteArray> firstKeys;
        for (quint32 ref : m_layoutLeaves)
            firstKeys.push_back(m_source.firstKey(ref));
        for (size_t i = 0; i < m_layoutLeaves.size() && !m_overBudget; ++i) {
            const QByteArray &a = firstKeys[i];
            const QByteArray b = i + 1 < firstKeys.size() ? firstKeys[i + 1] : QByteArray();
            const bool oneTable = a.size() == 5 && b.size() == 5 && a.left(4) == b.left(4);
            if (oneTable && (quint8(b[4]) < 0xFA || quint8(a[4]) > 0xFA))
                continue;
            const quint32 ref = m_layoutLeaves[i];
            Page page;
            const QString damage = m_source.readPage(ref, page);
            if (!damage.isEmpty()) {
                warn(damage);
                lose(page.count);
            } else
                readLeaf(ref, page, quint64(ref) * PageUnit + HeaderSize);
        }
    }

    std::vector<Definition> definitions;
    std::map<quint32, QString> names;
    std::map<quint32, std::vector<Record>> records;

private:
    void warn(const QString &text)
    {
        // One line per kind of damage is enough to tell the user; a hostile file may have many.
        if (m_file.m_warnings.size() < 20)
            m_file.m_warnings << text;
    }

    // The records of a page that could not be read; one when even its count could not be.
    void lose(quint16 records) { m_file.m_unreadable += qMax<qint64>(records, 1); }

    // Entries cost their bookkeeping as well as their bytes: a page of empty records repeated by
    // prefix sharing decodes to few bytes but many entries.
    bool charge(quint64 bytes)
    {
        m_used += bytes + EntryCost;
        if (m_used > m_budget)
            m_overBudget = true;
        return !m_overBudget;
    }

    void readLeaf(quint32 ref, const Page &leaf, quint64 at)
    {
        const quint32 index = quint32(m_file.m_leaves.size());
        quint32 kept = 0;
        quint16 seen = 0;
        const LeafDamage damage =
            forEachLeafRecord(Bytes(leaf.bytes), leaf.count, [&](Bytes rec, quint16 headerLength) {
                ++seen;
                take(rec, headerLength, Slice{index, kept, 0});
                const qint64 from = keptFrom(rec);
                if (from >= 0)
                    kept += quint32(rec.size() - from);
                return !m_overBudget;
            });
        if (damage == LeafDamage::FewerRecords)
            warn(QStringLiteral("page at offset %1 holds fewer records than it says").arg(at));
        else if (damage == LeafDamage::DamagedRecord)
            warn(QStringLiteral("damaged record on the page at offset %1").arg(at));
        if (damage != LeafDamage::None && leaf.count > seen)
            m_file.m_unreadable += leaf.count - seen;
        m_file.m_leaves.push_back({ref, kept});
    }

    void take(Bytes rec, quint16 headerLength, Slice slice)
    {
        if (rec.size() == 0)
            return;
        if (rec.u8(0) == 0xFE) {
            if (headerLength >= 1 && rec.has(headerLength, 4) && charge(headerLength)) {
                names[rec.u32be(headerLength)] = decodeCp1252(QByteArrayView(rec.data() + 1, headerLength - 1));
            }
            return;
        }
        const qint64 from = keptFrom(rec);
        const quint8 kind = rec.u8(4);
        if (m_layoutOnly && kind != 0xFA)
            return; // records and memos are no part of the layout
        if (from < 0 || !charge(quint64(rec.size() - from)))
            return;
        slice.len = quint32(rec.size() - from);
        const quint32 table = rec.u32be(0);
        if (kind == 0xF3)
            records[table].push_back(Record{rec.u32be(5), slice});
        else if (kind == 0xFA)
            definitions.push_back(Definition{table, rec.u16(5), slice});
        else
            m_file.m_segments.push_back(Segment{table, rec.u32be(5), rec.u8(9), rec.u16be(10), slice});
    }

    TpsFile &m_file;
    Source &m_source;
    std::vector<bool> m_visited;
    quint64 m_budget;
    quint64 m_used = 0;
    bool m_overBudget = false;
    bool m_layoutOnly;
    std::vector<quint32> m_layoutLeaves;
};

namespace {

// The header's signature and stated length, before the rest of a file is read or parsed.
bool headerAcceptable(const QByteArray &tps, QString *error)
{
    const Bytes b(tps);
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (b.size() < qsizetype(HeaderSize) || b.u32(0) != 0
        || QByteArrayView(tps.constData() + 0x0E, 4) != QByteArrayView("tOpS"))
        return refuse(QStringLiteral("not a TopSpeed file, or one encrypted with an owner password"));
    if (qint64(b.u32(0x06)) > legacy_limits::MaxFileSize)
        return refuse(QStringLiteral("its header says it is %1 MB long, larger than any card file "
                                     "can be (at most %2 MB)")
                          .arg(b.u32(0x06) >> 20)
                          .arg(legacy_limits::MaxFileSize >> 20));
    return true;
}

} // namespace

TpsFile::TpsFile() = default;
TpsFile::~TpsFile() = default;

std::unique_ptr<TpsFile> TpsFile::parse(QByteArray tps, QString *error)
{
    if (!headerAcceptable(tps, error))
        return nullptr;
    return build(std::make_unique<Source>(std::move(tps)), error);
}

std::unique_ptr<TpsFile> TpsFile::load(const QString &path, QString *error)
{
    auto f = std::make_unique<QFile>();
    if (!openOldFile(path, *f, error))
        return nullptr;
    if (!headerAcceptable(f->read(HeaderSize), error))
        return nullptr;
    return build(std::make_unique<Source>(std::move(f)), error);
}

std::unique_ptr<TpsFile> TpsFile::loadLayout(const QString &path, QString *error)
{
    auto f = std::make_unique<QFile>();
    if (!openOldFile(path, *f, error))
        return nullptr;
    if (!headerAcceptable(f->read(HeaderSize), error))
        return nullptr;
    return build(std::make_unique<Source>(std::move(f)), error, true);
}

std::unique_ptr<TpsFile> TpsFile::build(std::unique_ptr<Source> source, QString *error, bool layoutOnly)
{
    std::unique_ptr<TpsFile> file(new TpsFile);
    file->m_source = std::move(source);
    Source &src = *file->m_source;
    const QByteArray headerBytes = src.read(0, HeaderSize);
    const Bytes header(headerBytes);
    file->m_sourceSize = src.size();
    if (header.u32(0x06) != quint32(src.size()))
        file->m_warnings
            << QStringLiteral("the file is %1 bytes long, its header says %2").arg(src.size()).arg(header.u32(0x06));
    Loader loader(*file, layoutOnly);
    loader.walk(header.u32(0x1C), 0);
    if (layoutOnly)
        loader.readLayoutLeaves();
    if (loader.overBudget()) {
        if (error)
            *error = QStringLiteral("damaged TopSpeed file: it decompresses to implausibly much data");
        return nullptr;
    }

    // Definitions come in parts; a table whose parts do not make a definition is left out.
    std::stable_sort(loader.definitions.begin(), loader.definitions.end(),
                     [](const Definition &a, const Definition &b) {
                         return a.table != b.table ? a.table < b.table : a.part < b.part;
                     });
    // Each table may be as large as a record allows, but many tables of a small file may not
    // add up to more than its size justifies.
    quint64 elementBudget = legacy_limits::maxElementsInFile(src.size());
    for (size_t i = 0; i < loader.definitions.size();) {
        const quint32 number = loader.definitions[i].table;
        QByteArray definition;
        quint32 expected = 0;
        bool complete = true;
        for (; i < loader.definitions.size() && loader.definitions[i].table == number; ++i) {
            const Definition &d = loader.definitions[i];
            if (d.part < expected)
                continue; // a repeated part
            if (d.part != expected)
                complete = false;
            definition += file->slice(d.data);
            expected = d.part + 1u;
        }
        LegacyTable table;
        table.number = number;
        auto name = loader.names.find(number);
        table.name = name != loader.names.end() ? name->second : QString::number(number);
        QString why;
        if (!complete) {
            file->m_warnings << QStringLiteral("table %1: parts of its definition are missing").arg(table.name);
            continue;
        }
        if (!parseDefinition(Bytes(definition), table, elementBudget, why)) {
            file->m_warnings << QStringLiteral("table %1: %2").arg(table.name, why);
            continue;
        }
        std::vector<Record> recs = std::move(loader.records[number]);
        std::stable_sort(recs.begin(), recs.end(),
                         [](const Record &a, const Record &b) { return a.number < b.number; });
        recs.erase(std::unique(recs.begin(), recs.end(),
                               [](const Record &a, const Record &b) { return a.number == b.number; }),
                   recs.end());
        recs.shrink_to_fit();
        file->m_tables.push_back(std::move(table));
        file->m_records.push_back(std::move(recs));
    }
    std::stable_sort(file->m_segments.begin(), file->m_segments.end(), [](const Segment &a, const Segment &b) {
        return std::tie(a.table, a.owner, a.memo, a.number) < std::tie(b.table, b.owner, b.memo, b.number);
    });
    // Records shorter than their table are padded; hundreds of bytes could stand for
    // gigabytes of values.
    if (!file->yieldWithinLimit(error)) {
        if (error)
            error->prepend(QStringLiteral("damaged TopSpeed file: "));
        return nullptr;
    }
    if (!file->m_readError.isEmpty()) {
        if (error)
            *error = file->m_readError;
        return nullptr;
    }
    return file;
}

const QByteArray &TpsFile::leafBytes(quint32 leaf) const
{
    for (const CachedLeaf &c : m_cache) {
        if (c.leaf == qint64(leaf))
            return c.kept;
    }
    CachedLeaf &c = m_cache[m_nextInCache];
    m_nextInCache = (m_nextInCache + 1) % m_cache.size();
    c.leaf = qint64(leaf);
    c.kept.clear();
    const Leaf &where = m_leaves[leaf];
    Page page;
    QString damage = m_source->readPage(where.ref, page);
    if (damage.isEmpty() && page.leaf) {
        c.kept.reserve(qsizetype(where.kept));
        forEachLeafRecord(Bytes(page.bytes), page.count, [&](Bytes rec, quint16) {
            const qint64 from = keptFrom(rec);
            if (from >= 0)
                c.kept.append(rec.data() + from, qsizetype(rec.size() - from));
            return c.kept.size() <= qsizetype(where.kept);
        });
    }
    // The page gave other records than when the file was opened.
    if (c.kept.size() != qsizetype(where.kept)) {
        if (m_readError.isEmpty())
            m_readError = QStringLiteral("the file changed or could no longer be read while it was in use");
        c.kept = QByteArray(qsizetype(where.kept), '\0');
    }
    return c.kept;
}

QByteArray TpsFile::slice(Slice s) const
{
    return leafBytes(s.leaf).mid(qsizetype(s.at), qsizetype(s.len));
}

qsizetype TpsFile::recordCount(int table) const
{
    if (table < 0 || size_t(table) >= m_records.size())
        return 0;
    return qsizetype(m_records[size_t(table)].size());
}

quint32 TpsFile::recordNumber(int table, qsizetype index) const
{
    if (index < 0 || index >= recordCount(table))
        return 0;
    return m_records[size_t(table)][size_t(index)].number;
}

QByteArray TpsFile::recordData(int table, qsizetype index) const
{
    if (index < 0 || index >= recordCount(table))
        return {};
    QByteArray data = slice(m_records[size_t(table)][size_t(index)].data);
    const qsizetype length = qsizetype(m_tables[size_t(table)].recordLength);
    if (data.size() > length)
        data.truncate(length);
    else if (data.size() < length)
        data.append(length - data.size(), '\0');
    return data;
}

QByteArray TpsFile::memo(int table, qsizetype index, int memo) const
{
    if (index < 0 || index >= recordCount(table) || memo < 0 || size_t(memo) >= m_tables[size_t(table)].memos.size())
        return {};
    const LegacyMemo &def = m_tables[size_t(table)].memos[size_t(memo)];
    const quint32 tableNumber = m_tables[size_t(table)].number;
    const quint32 owner = recordNumber(table, index);
    auto key = [](const Segment &s) { return std::make_tuple(s.table, s.owner, s.memo); };
    const auto wanted = std::make_tuple(tableNumber, owner, quint8(memo));
    auto it = std::lower_bound(m_segments.begin(), m_segments.end(), wanted,
                               [&](const Segment &s, const auto &w) { return key(s) < w; });
    QByteArray bytes;
    quint32 expected = 0;
    // Segments run 0, 1, 2...; what follows a gap cannot be placed.
    for (; it != m_segments.end() && key(*it) == wanted; ++it) {
        if (it->number < expected)
            continue;
        if (it->number != expected)
            break;
        bytes += slice(it->data);
        ++expected;
    }
    if (def.blob) {
        const quint32 length = Bytes(bytes).u32(0);
        return bytes.mid(4, qsizetype(qMin<quint64>(length, quint64(qMax<qsizetype>(bytes.size() - 4, 0)))));
    }
    qsizetype n = bytes.size();
    while (n > 0 && bytes[n - 1] == '\0')
        --n;
    bytes.truncate(n);
    if (def.length > 0 && bytes.size() > qsizetype(def.length))
        bytes.truncate(qsizetype(def.length));
    return bytes;
}

} // namespace norva
