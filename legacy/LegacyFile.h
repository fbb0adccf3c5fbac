#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <vector>

class QFile;

namespace norva {

// What a field holds, common to both old storage formats.
enum class LegacyType : quint8 {
    Byte,
    Short,
    UShort,
    Long,
    ULong,
    SReal,
    Real,
    Decimal,
    Date,
    Time,
    String,  // fixed length, blank padded
    CString, // ends at the first NUL
    PString, // length byte first
    Group,   // raw bytes over the fields that follow it
    Unknown, // kept as raw bytes
};

QString legacyTypeName(LegacyType type);

struct LegacyField {
    QString name; // with prefix: "PRE:NAME"
    LegacyType type = LegacyType::Unknown;
    int rawType = 0;                     // the type code as stored
    quint32 elementSize = 0;             // bytes of one element
    quint32 groupLength = 0;             // Group only: bytes of the whole group, all elements
    int places = 0;                      // Decimal: digits after the point
    bool dimensioned = false;            // the field (or a group around it) has more than one element
    std::vector<quint32> elementOffsets; // into the record data, one per element, outermost first

    quint32 offset() const { return elementOffsets.empty() ? 0 : elementOffsets.front(); }
};

struct LegacyMemo {
    QString name;
    quint32 length = 0; // declared characters; 0 for a BLOB
    bool blob = false;
    bool binary = false;
};

struct LegacyKey {
    QString name;
    bool unique = false;
    bool noCase = false;
    bool opt = false;
    bool primary = false;
    std::vector<int> fields; // indexes into LegacyTable::fields
};

struct LegacyTable {
    QString name;
    quint32 number = 0;
    quint32 recordLength = 0; // bytes of record data
    std::vector<LegacyField> fields;
    std::vector<LegacyMemo> memos;
    std::vector<LegacyKey> keys;
};

// A read-only old data file of either format, read from disk as its records are asked for (a
// DAT record and its memo blocks, a TopSpeed page at a time). Records are given
// in stored order (DAT: slot order, live slots only; TopSpeed: record number order).
class LegacyFile {
public:
    virtual ~LegacyFile() = default;

    virtual QString formatName() const = 0;
    const std::vector<LegacyTable> &tables() const { return m_tables; }
    int findTable(const QString &name) const; // -1 when none, names compared without case
    // What was skipped while reading a damaged file that could still be read in part.
    const QStringList &warnings() const { return m_warnings; }
    // Records lost to damage: slots past the end of a cut DAT file, records on TopSpeed pages
    // that could not be read (a page whose count cannot be read counts as one). Some may have
    // been deleted records or notes: it is what may be missing, never less.
    qint64 unreadableRecords() const { return m_unreadable; }
    // Bytes the file was read from (with a DAT file's .MEM file): what every bound is measured by.
    quint64 sourceSize() const { return m_sourceSize; }

    virtual qsizetype recordCount(int table) const = 0;
    virtual quint32 recordNumber(int table, qsizetype index) const = 0;
    // Exactly the table's record length; short stored records are padded with zeros.
    virtual QByteArray recordData(int table, qsizetype index) const = 0;
    // Memo text as stored (cut at its declared length), or a BLOB's bytes.
    // DAT memos fill their blocks with blanks, which are not part of the text.
    virtual bool memoBlankPadded() const { return false; }
    virtual QByteArray memo(int table, qsizetype index, int memo) const = 0;
    // Why a record or memo read after opening came out empty (the file changed or could no
    // longer be read meanwhile); empty while all went well.
    virtual QString readError() const { return {}; }

    // Picks the reader by the file's first bytes. A DAT file's .MEM file is found beside it.
    static std::unique_ptr<LegacyFile> open(const QString &path, QString *error);

protected:
    // False, with why, when the records would yield more values than the file's size justifies.
    bool yieldWithinLimit(QString *why) const;

    std::vector<LegacyTable> m_tables;
    QStringList m_warnings;
    qint64 m_unreadable = 0;
    quint64 m_sourceSize = 0;
};

// What the values of one record of the table cost to read and show: each element's size (a
// group once over its whole length) and a fixed cost for each element, as formatting one
// takes time even when it is a single byte.
quint64 valueCostPerRecord(const LegacyTable &table);

// Opens an old file for reading after the checks below.
bool openOldFile(const QString &path, QFile &f, QString *error);
// Reads an old file, or its first maxBytes bytes. Regular files only: a device or a pipe could
// block or give bytes for ever. A file larger than legacy_limits::MaxFileSize is refused
// before any byte is read.
bool readOldFile(const QString &path, QByteArray &bytes, QString *error, qint64 maxBytes = -1);

// Bounds for anything a file claims about itself, so that a damaged or hostile file cannot
// make us allocate or loop far beyond what its size justifies.
namespace legacy_limits {
// Elements of all fields of one table, with arrays expanded.
inline quint64 maxElements(quint32 recordLength)
{
    return quint64(recordLength) * 4 + 256;
}
// Elements of all tables of one file together: one table of the largest record, and beyond it
// as many as the file has bytes.
inline quint64 maxElementsInFile(quint64 fileSize)
{
    return maxElements(0xFFFF) + fileSize * 4;
}
// What a file may yield: the cost of the values of all its records together (see
// valueCostPerRecord), and the bytes of text that inspect writes for it. Run-length coding makes a real TopSpeed file of blank records about
// 30 times smaller than its values; beyond 64 times the file is made to expand.
inline quint64 maxYield(quint64 fileSize)
{
    return fileSize * 64 + (quint64(1) << 20);
}
// A version 1.0 card takes under 500 bytes with its notes in either format, so 1 GB holds over
// two million cards, more than any phone book of the old program held.
constexpr qint64 MaxFileSize = qint64(1) << 30;
}

} // namespace norva
