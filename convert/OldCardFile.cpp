/*
 * Reads version 1.0 card files, DAT or TopSpeed, as a read-only FileManager. load checks the table
 * against the fixed 212-byte layout, then RecordSlots copies every record and its notes into a
 * temporary file while a KeyColumn gathers each NAME, and the LegacyFile is dropped. A key's
 * sorted order is built from those values on first use; setOrder, setStoredOrder or
 * setNamelessOrder fill Opened::order and reset the position, and next or previous step through
 * it, decoding one slot into m_buffer. Stepping before any order is set reports
 * RecordNotAvailable. The file path comes from a per-format name variable guarded by a mutex.
 */
#include "OldCardFile.h"

#include "legacy/Bytes.h"
#include "legacy/Cp1252.h"
#include "legacy/DatFile.h"
#include "legacy/LegacyFile.h"
#include "legacy/TpsFile.h"

#include "data/Collation.h"

#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <limits>

namespace norva {

namespace {

// One stored text field: its label without prefix, byte offset and width in the record, and the
// OldCardRecord member it fills.
struct OldField {
    const char *label;
    quint32 offset;
    quint32 length;
    QString OldCardRecord::*member;
};

constexpr quint32 OldRecordLength = 212;
// The fields lie end to end, each offset the previous offset plus its length, e.g. PHONE at 120
// plus 14 puts EXT at 134, and CONTACT at 182 plus 30 ends at 212; isOldCardLayout requires
// exactly this order.
const std::array<OldField, 10> oldFields{{
    {"NAME", 0, 30, &OldCardRecord::name},
    {"ADDRESS", 30, 30, &OldCardRecord::address},
    {"ADDRESS2", 60, 30, &OldCardRecord::address2},
    {"ADDRESS3", 90, 30, &OldCardRecord::address3},
    {"PHONE", 120, 14, &OldCardRecord::phone},
    {"EXT", 134, 10, &OldCardRecord::ext},
    {"PHONE2", 144, 14, &OldCardRecord::phone2},
    {"EXT2", 158, 10, &OldCardRecord::ext2},
    {"FAX", 168, 14, &OldCardRecord::fax},
    {"CONTACT", 182, 30, &OldCardRecord::contact},
}};
// Indexes into oldFields, used to slice the key fields out of a slot.
constexpr int NameField = 0;
constexpr int ContactField = 9;

QString label(const QString &fullName)
{
    // Keeps what follows the last colon, "OLD1:NAME" giving "NAME"; with no colon, lastIndexOf
    // gives -1 and the whole name is kept.
    return fullName.mid(fullName.lastIndexOf(u':') + 1);
}

// Guards paths, which holds one name variable per format, indexed by int(format): Dat 0, Tps 1.
QMutex pathLock;
QString paths[2];

// Stored text without the padding the driver may have left, padded again with blanks.
QString fieldText(QByteArrayView bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    // Example: "SMITH" followed by 25 NULs decodes to "SMITH" plus 25 blanks, so every field keeps
    // its stored width.
    return decodeCp1252(bytes.first(n)).leftJustified(bytes.size(), u' ');
}

// A key's stored bytes without the padding.
QByteArrayView keyBytes(QByteArrayView bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    // An all-blank or all-NUL key becomes empty, which KeyColumn treats as blank.
    return bytes.first(n);
}

} // namespace

void setOldCardFilePath(OldFormat format, const QString &path)
{
    QMutexLocker lock(&pathLock);
    // Longer paths are cut to OldPathCapacity characters.
    paths[int(format)] = path.left(OldPathCapacity);
}

QString oldCardFilePath(OldFormat format)
{
    QMutexLocker lock(&pathLock);
    return paths[int(format)];
}

bool isOldCardLayout(const LegacyTable &table, QString *why)
{
    auto no = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    // Checks run in order, record length, field count, each field, then the memo, and the first
    // mismatch sets why and stops.
    if (table.recordLength != OldRecordLength)
        return no(QStringLiteral("its records are %1 bytes long, not %2").arg(table.recordLength).arg(OldRecordLength));
    if (table.fields.size() != oldFields.size())
        return no(QStringLiteral("it has %1 fields, not %2").arg(table.fields.size()).arg(oldFields.size()));
    for (size_t i = 0; i < oldFields.size(); ++i) {
        const LegacyField &f = table.fields[i];
        const OldField &want = oldFields[i];
        // A field must match in label (ignoring case), type STRING, not be dimensioned, and match
        // offset and width.
        if (label(f.name).compare(QLatin1String(want.label), Qt::CaseInsensitive) != 0 || f.type != LegacyType::String
            || f.dimensioned || f.offset() != want.offset || f.elementSize != want.length)
            return no(QStringLiteral("field %1 is not STRING(%2) %3 at offset %4")
                          .arg(i + 1)
                          .arg(want.length)
                          .arg(QLatin1String(want.label))
                          .arg(want.offset));
    }
    if (table.memos.size() != 1)
        return no(QStringLiteral("it has %1 memos, not one").arg(table.memos.size()));
    const LegacyMemo &memo = table.memos.front();
    // The single memo must be NOTES, neither blob nor binary, and 240 long.
    if (label(memo.name).compare(QLatin1String("NOTES"), Qt::CaseInsensitive) != 0 || memo.blob || memo.binary
        || memo.length != OldCardRecord::NotesCapacity)
        return no(QStringLiteral("its memo is not MEMO(240) NOTES"));
    return true;
}

// A record's place in the working copy.
using RecordIndex = quint32;

// One key's value for every record, packed as its stored bytes: a few bytes a record, where a
// QString each took over a hundred.
class KeyColumn {
public:
    void append(QByteArrayView stored)
    {
        // Value i spans [m_ends[i - 1], m_ends[i]); appending "AB", "", "CDE" gives bytes "ABCDE"
        // and ends {2, 2, 5}, so value 1 is empty and blank.
        m_bytes += keyBytes(stored);
        m_ends.push_back(quint32(m_bytes.size()));
    }
    size_t size() const { return m_ends.size(); }
    bool isBlank(size_t i) const { return bytes(i).isEmpty(); }
    QString text(size_t i) const { return decodeCp1252(bytes(i)); }

private:
    QByteArrayView bytes(size_t i) const
    {
        const quint32 from = i == 0 ? 0 : m_ends[i - 1];
        return QByteArrayView(m_bytes).sliced(from, m_ends[i] - from);
    }

    QByteArray m_bytes;
    std::vector<quint32> m_ends;
};

// The records of an opened file, copied once in stored order into slots of a temporary file:
// reading them in key order then costs one read each, whatever the format (a TopSpeed record
// read alone decodes its whole page), and memory stays flat however large the file is.
class RecordSlots {
public:
    // Slot layout: 212 bytes of record, a 2-byte notes length at 212, then up to 240 bytes of
    // notes at 214, so SlotSize is 454.
    static constexpr qsizetype NotesLengthAt = OldRecordLength;
    static constexpr qsizetype NotesAt = NotesLengthAt + 2;
    static constexpr qsizetype SlotSize = NotesAt + OldCardRecord::NotesCapacity;

    // Copies every record of the table; names gets each record's NAME. False, with why.
    bool copy(const LegacyFile &file, int table, KeyColumn &names, QString *why)
    {
        // Record indexes are quint32, so a table with more records than that type can count is
        // refused before anything is copied.
        const qsizetype n = file.recordCount(table);
        if (quint64(n) > std::numeric_limits<RecordIndex>::max()) {
            *why = QStringLiteral("the file has more records than can be converted");
            return false;
        }
        // Unbuffered: each record is read alone, and a buffer would read ahead for nothing.
        if (n > 0 && !m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            *why = QStringLiteral("no room for a working copy of the old file: ") + m_file.errorString();
            return false;
        }
        // The slot buffer is reused; filling it with zeros for each record leaves short data and
        // short notes zero padded.
        QByteArray slot(SlotSize, '\0');
        QByteArray pending; // slots written a run at a time
        auto writePending = [&] {
            // A write counts only when every pending byte went out; pending is cleared either way.
            const bool written = pending.isEmpty() || m_file.write(pending) == pending.size();
            pending.clear();
            if (!written)
                *why = QStringLiteral("no room for a working copy of the old file: ") + m_file.errorString();
            return written;
        };
        for (qsizetype i = 0; i < n; ++i) {
            const QByteArray data = file.recordData(table, i);
            // Memo 0 is the only memo, as isOldCardLayout required; notes beyond 240 bytes are
            // dropped.
            const QByteArray notes = file.memo(table, i, 0).left(OldCardRecord::NotesCapacity);
            slot.fill('\0');
            // Record data longer than 212 bytes is cut; shorter data leaves the rest zero.
            slot.replace(0, qMin<qsizetype>(data.size(), OldRecordLength), data.left(OldRecordLength));
            // The notes length is stored low byte first, e.g. 240 as 0xF0 then 0x00.
            slot[NotesLengthAt] = char(notes.size() & 0xFF);
            slot[NotesLengthAt + 1] = char(notes.size() >> 8);
            slot.replace(NotesAt, notes.size(), notes);
            const OldField &name = oldFields[NameField];
            // NAME is sliced from the slot rather than the raw data, so a short record gives zero
            // bytes and therefore a blank name.
            names.append(QByteArrayView(slot).sliced(name.offset, name.length));
            pending += slot;
            // Slots are flushed every 256 records, 116224 bytes at a time.
            if (pending.size() >= 256 * SlotSize && !writePending())
                return false;
        }
        if (!writePending())
            return false;
        // The file's read error is checked only after the loop, so damage met while reading still
        // fails the copy; m_count stays 0 on every failure.
        if (!file.readError().isEmpty()) {
            *why = file.readError();
            return false;
        }
        m_count = n;
        return true;
    }

    qsizetype count() const { return m_count; }
    // The slot of a record: its data, then the length and bytes of its notes. Empty when it
    // could not be read back.
    QByteArray slot(qsizetype index)
    {
        // An index out of range, a failed seek or a short read all give an empty array, which step
        // reports as a file system error.
        if (index < 0 || index >= m_count || !m_file.seek(qint64(index) * SlotSize))
            return {};
        const QByteArray bytes = m_file.read(SlotSize);
        return bytes.size() == SlotSize ? bytes : QByteArray();
    }

private:
    // Makes the QTemporaryFile open that takes a mode callable, so copy can open the file
    // unbuffered.
    class ScratchFile : public QTemporaryFile {
    public:
        using QTemporaryFile::open; // with the mode, to read unbuffered
    };
    ScratchFile m_file;
    qsizetype m_count = 0;
};

struct OldCardFile::Opened {
    std::unique_ptr<LegacyFile> file; // until its records are copied into the slots
    int table = 0;
    qint64 unreadable = 0; // records the damaged file could not give
    RecordSlots copies;
    // Record indexes in the order set, and the place of the last record handed out in it.
    std::vector<RecordIndex> order;
    // -1 is before the first entry and order.size() is past the last; step moves between them.
    qsizetype position = -1;
    bool ordered = false;
    // Indexed by Key: NameKey 0, ContactKey 1.
    std::vector<RecordIndex> keyOrder[2]; // built on first use
    KeyColumn keyValues[2];               // the name's filled when the records are copied
    bool keyBuilt[2] = {false, false};

    qsizetype count() const { return copies.count(); }

    void buildKey(int key)
    {
        // A key is built once per open file; later calls reuse it.
        if (keyBuilt[key])
            return;
        const qsizetype n = count();
        KeyColumn &values = keyValues[key];
        // Name values were filled during the copy; contact values are read back from the slots
        // only when that key is first used.
        if (key == ContactKey) {
            values = KeyColumn();
            const OldField &f = oldFields[ContactField];
            for (qsizetype i = 0; i < n; ++i) {
                const QByteArray slot = copies.slot(i);
                // A slot that could not be read back gives an empty contact, which is left out as
                // blank.
                values.append(slot.size() >= qsizetype(OldRecordLength)
                                  ? QByteArrayView(slot).sliced(f.offset, f.length)
                                  : QByteArrayView());
            }
        }
        std::vector<RecordIndex> &ids = keyOrder[key];
        ids.clear();
        // Indexes go in ascending, so the stable sorts below keep equal values in stored order.
        for (qsizetype i = 0; i < n; ++i) {
            if (!values.isBlank(size_t(i))) // OPT: a blank name has no entry
                ids.push_back(RecordIndex(i));
        }
        // compareNoCase is the rule. Sorting on keys folded once is several times faster than
        // folding inside every comparison; one pass with the rule confirms the result, and
        // should the two ever disagree the rule sorts again. The folded keys are packed into
        // one string, record i's at [foldedAt[i], foldedAt[i + 1]).
        {
            QString folded;
            std::vector<quint32> foldedAt;
            foldedAt.reserve(size_t(n) + 1);
            for (qsizetype i = 0; i < n; ++i) {
                // Example: values "Ann", blank, "Bo" give folded "annbo" and foldedAt {0, 3, 3,
                // 5}; a blank record gets an empty range.
                foldedAt.push_back(quint32(folded.size()));
                if (!values.isBlank(size_t(i)))
                    folded += values.text(size_t(i)).toCaseFolded();
            }
            foldedAt.push_back(quint32(folded.size()));
            auto foldedKey = [&](RecordIndex i) {
                return QStringView(folded).sliced(foldedAt[size_t(i)], foldedAt[size_t(i) + 1] - foldedAt[size_t(i)]);
            };
            std::stable_sort(ids.begin(), ids.end(),
                             [&](RecordIndex a, RecordIndex b) { return foldedKey(a).compare(foldedKey(b)) < 0; });
        }
        bool inOrder = true;
        QString previous; // each value decoded once
        // Adjacent pairs are checked with compareNoCase, and the loop stops at the first pair out
        // of order.
        for (size_t k = 0; k < ids.size() && inOrder; ++k) {
            QString current = values.text(size_t(ids[k]));
            inOrder = k == 0 || compareNoCase(previous, current) <= 0;
            previous = std::move(current);
        }
        if (!inOrder) {
            std::stable_sort(ids.begin(), ids.end(), [&](RecordIndex a, RecordIndex b) {
                return compareNoCase(values.text(size_t(a)), values.text(size_t(b))) < 0;
            });
        }
        keyBuilt[key] = true;
    }
};

// The FileManager name depends on the format: OldRolodex1 for DAT, OldRolodex2 for TopSpeed.
OldCardFile::OldCardFile(OldFormat format)
    : FileManager(format == OldFormat::Dat ? QStringLiteral("OldRolodex1") : QStringLiteral("OldRolodex2"), QString()),
      m_format(format)
{
}

OldCardFile::~OldCardFile() = default;

QString OldCardFile::prefix() const
{
    return m_format == OldFormat::Dat ? QStringLiteral("OLD1") : QStringLiteral("OLD2");
}

QStringList OldCardFile::fieldNames() const
{
    // Eleven names, the ten fields then NOTES, each with the prefix, e.g. "OLD1:NAME".
    QStringList names;
    for (const OldField &f : oldFields)
        names << prefix() + u':' + QLatin1String(f.label);
    names << prefix() + QStringLiteral(":NOTES");
    return names;
}

QString OldCardFile::keyName(int key) const
{
    switch (key) {
    case NameKey: return prefix() + QStringLiteral(":NAME_KEY");
    case ContactKey: return prefix() + QStringLiteral(":CONTACT_KEY");
    // Any key other than the two gives an empty name.
    default: return {};
    }
}

DriverError OldCardFile::load(OldFormat format, const QString &path, std::unique_ptr<Opened> &out, QString *why,
                              bool layoutOnly)
{
    QString file = path;
    QString tableName = QStringLiteral("UNNAMED");
    if (format == OldFormat::Tps) {
        // The driver splits "FILE\!TABLE"; without a table part the default table is meant.
        const qsizetype bang = path.indexOf(QLatin1String("\\!"));
        if (bang >= 0) {
            file = path.left(bang);
            tableName = path.mid(bang + 2);
        }
    }
    // An extension is added only when there is none, e.g. "CARDS" becomes "CARDS.DAT" while
    // "CARDS.OLD" is kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += format == OldFormat::Dat ? QStringLiteral(".DAT") : QStringLiteral(".TPS");
    const QFileInfo info(file);
    // A blank or missing path gives FileNotFound; an unreadable file or a folder gives
    // AccessDenied.
    if (file.trimmed().isEmpty() || !info.exists()) {
        if (why)
            *why = QStringLiteral("no such file");
        return DriverError::of(DriverCode::FileNotFound);
    }
    if (!info.isReadable() || info.isDir()) {
        if (why)
            *why = QStringLiteral("the file cannot be read");
        return DriverError::of(DriverCode::AccessDenied);
    }

    QString reason;
    auto opened = std::make_unique<Opened>();
    if (format == OldFormat::Dat) {
        // layoutOnly reads the header and definitions only, so probing skips the records.
        std::unique_ptr<DatFile> dat = layoutOnly ? DatFile::loadLayout(file, &reason) : DatFile::load(file, &reason);
        // Version 1.0 declared no owner: the driver could not open an owned file.
        if (dat && dat->isOwned()) {
            reason = QStringLiteral("the file is protected by an owner password");
            dat.reset();
        }
        opened->file = std::move(dat);
    } else {
        opened->file = layoutOnly ? TpsFile::loadLayout(file, &reason) : TpsFile::load(file, &reason);
        if (opened->file) {
            opened->table = opened->file->findTable(tableName);
            if (opened->table < 0) {
                reason = QStringLiteral("the file has no table %1").arg(tableName);
                opened->file.reset();
            }
        }
    }
    // A DAT file has one table, so table stays 0 for it.
    if (opened->file && !isOldCardLayout(opened->file->tables()[size_t(opened->table)], &reason)) {
        reason = QStringLiteral("not a version 1.0 card file: ") + reason;
        opened->file.reset();
    }
    if (!opened->file) {
        if (why)
            *why = reason;
        return DriverError::system(reason, 0);
    }
    if (!layoutOnly) {
        // The unreadable count is taken before the LegacyFile is released, since it is gone
        // afterwards.
        const bool copied = opened->copies.copy(*opened->file, opened->table, opened->keyValues[NameKey], &reason);
        opened->unreadable = opened->file->unreadableRecords();
        opened->file.reset(); // everything is in the slots now
        if (!copied) {
            if (why)
                *why = reason;
            return DriverError::system(reason, 0);
        }
    }
    out = std::move(opened);
    return {};
}

DriverError OldCardFile::probePath(OldFormat format, const QString &path, QString *why)
{
    std::unique_ptr<Opened> opened;
    return load(format, path, opened, why, true);
}

bool OldCardFile::probe(OldFormat format)
{
    // Goes through probePath, which loads layout only, so no working copy is made.
    return probePath(format, oldCardFilePath(format)).ok();
}

DriverError OldCardFile::openPhysical(OpenMode)
{
    // Opening twice without closing is refused.
    if (m_open)
        return DriverError::of(DriverCode::FileAlreadyOpen);
    QString path = oldCardFilePath(m_format);
    // Trailing blanks of the name variable are dropped before the path is used and shown.
    while (path.endsWith(u' '))
        path.chop(1);
    setDisplayName(path);
    // After createPhysical, exactly one open gives an empty file with count 0; the flag is cleared
    // so the next open reads from disk.
    if (m_createdEmpty) {
        // What creating a missing file would have given: a file without records.
        m_createdEmpty = false;
        m_open = std::make_unique<Opened>();
        return {};
    }
    return load(m_format, path, m_open, nullptr);
}

DriverError OldCardFile::createPhysical()
{
    // Old files are never written; a missing one reads as an empty file.
    m_createdEmpty = true;
    return {};
}

void OldCardFile::closePhysical()
{
    // Dropping Opened deletes the temporary working copy with it.
    m_open.reset();
    m_createdEmpty = false;
}

Level OldCardFile::setOrder(int key, SeekFrom from)
{
    // An unknown key is a program error; a closed file only notifies.
    if (key != NameKey && key != ContactKey)
        return Level::Program;
    if (!m_open)
        return Level::Notify;
    Opened &o = *m_open;
    o.buildKey(key);
    // order is a copy, so later setStoredOrder or setNamelessOrder calls leave the cached key
    // order intact.
    o.order = o.keyOrder[key];
    o.ordered = true;
    switch (from) {
    case SeekFrom::Start: o.position = -1; break;
    // Placing the position past the end makes previous() give the last entry.
    case SeekFrom::End: o.position = qsizetype(o.order.size()); break;
    case SeekFrom::Buffer: {
        QString wanted = key == NameKey ? m_buffer.name : m_buffer.contact;
        while (wanted.endsWith(u' ') || wanted.endsWith(QChar(0)))
            wanted.chop(1);
        const KeyColumn &values = o.keyValues[key];
        // The position is set one before the first entry not less than wanted, so next() lands on
        // it: with "Adams", "Baker", "Clark" and wanted "b", the partition point is 1 and next
        // gives "Baker".
        auto it = std::partition_point(o.order.begin(), o.order.end(), [&](RecordIndex i) {
            return compareNoCase(values.text(size_t(i)), wanted) < 0;
        });
        o.position = qsizetype(it - o.order.begin()) - 1;
        break;
    }
    }
    return Level::Benign;
}

Level OldCardFile::setStoredOrder()
{
    if (!m_open)
        return Level::Notify;
    Opened &o = *m_open;
    // Every record from 0 to count - 1, blank names included.
    o.order.resize(size_t(o.count()));
    for (size_t i = 0; i < o.order.size(); ++i)
        o.order[i] = RecordIndex(i);
    o.ordered = true;
    o.position = -1;
    return Level::Benign;
}

Level OldCardFile::setNamelessOrder()
{
    if (!m_open)
        return Level::Notify;
    Opened &o = *m_open;
    o.buildKey(NameKey);
    o.order.clear();
    const KeyColumn &names = o.keyValues[NameKey];
    // Name values were built during the copy, so blank names can be picked out without reading any
    // slot.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names.isBlank(i))
            o.order.push_back(RecordIndex(i));
    }
    o.ordered = true;
    o.position = -1;
    return Level::Benign;
}

Level OldCardFile::step(int direction)
{
    if (!m_open || !m_open->ordered) {
        setLastError(DriverCode::RecordNotAvailable);
        return Level::Notify;
    }
    Opened &o = *m_open;
    const qsizetype size = qsizetype(o.order.size());
    const qsizetype to = o.position + direction;
    if (to < 0 || to >= size) {
        // Leaving the range parks the position at -1 or size, so a step back the other way gives
        // the first or last entry: size 3, at 2, next parks at 3, then previous gives entry 2.
        o.position = qBound<qsizetype>(-1, to, size);
        setLastError(DriverCode::RecordNotAvailable);
        return Level::Notify;
    }
    o.position = to;
    const QByteArray slot = o.copies.slot(o.order[size_t(to)]);
    if (slot.isEmpty()) {
        setLastError(DriverCode::FileSystemError);
        return report(MessageId::RecordRetrievalError,
                      DriverError::system(QStringLiteral("the working copy of the old file could not be read"), 0));
    }
    // A slot that was read back is SlotSize long, so its first 212 bytes always exist.
    const QByteArrayView data = QByteArrayView(slot).first(OldRecordLength);
    for (const OldField &f : oldFields)
        m_buffer.*f.member = fieldText(data.sliced(f.offset, f.length));
    const Bytes notes(slot.constData() + RecordSlots::NotesAt,
                      qMin<qsizetype>(Bytes(slot).u16(RecordSlots::NotesLengthAt), OldCardRecord::NotesCapacity));
    qsizetype n = notes.size();
    while (n > 0 && notes.data()[n - 1] == '\0')
        --n;
    m_buffer.notes = decodeCp1252(QByteArrayView(notes.data(), n));
    setLastError(DriverCode::None);
    return Level::Benign;
}

Level OldCardFile::next()
{
    return step(+1);
}

Level OldCardFile::previous()
{
    return step(-1);
}

qint64 OldCardFile::recordCount()
{
    // A closed file counts no records.
    return m_open ? m_open->count() : 0;
}

qint64 OldCardFile::unreadableRecords() const
{
    return m_open ? m_open->unreadable : 0;
}

// Each relation manager is bound to its own file; m_dat and m_tps are declared first, so they
// exist before the managers that take them.
OldCardFiles::OldCardFiles()
    : m_dat(OldFormat::Dat), m_tps(OldFormat::Tps), m_datRelations(m_dat, nullptr), m_tpsRelations(m_tps, nullptr)
{
}

} // namespace norva
