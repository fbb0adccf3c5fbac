#pragma once

#include "data/FileManager.h"
#include "data/RelationManager.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace norva {

class LegacyFile;
struct LegacyTable;

// The two storage formats of version 1.0 card files: OldRolodex1 and OldRolodex2.
enum class OldFormat { Dat, Tps };

// The name variables: one per format, shared by every thread, CSTRING(148).
constexpr int OldPathCapacity = 147;
void setOldCardFilePath(OldFormat format, const QString &path);
QString oldCardFilePath(OldFormat format);

// One version 1.0 card. Text fields hold their stored width, blank padded; notes up to 240.
struct OldCardRecord {
    static constexpr int NotesCapacity = 240;

    QString name;     // NAME, 30
    QString address;  // ADDRESS, 30
    QString address2; // ADDRESS2, 30
    QString address3; // ADDRESS3, 30
    QString phone;    // PHONE, 14
    QString ext;      // EXT, 10: an extension, or a word naming the kind of number
    QString phone2;   // PHONE2, 14
    QString ext2;     // EXT2, 10
    QString fax;      // FAX, 14
    QString contact;  // CONTACT, 30
    QString notes;    // NOTES: as stored, without trailing NULs

    void clear() { *this = OldCardRecord{}; }
};

// Whether a table has the stored layout of a version 1.0 card file: the 212-byte record with
// its ten text fields (names compared without their prefix), and the 240-character memo.
bool isOldCardLayout(const LegacyTable &table, QString *why = nullptr);

// OldRolodex1 (prefix OLD1, DAT) or OldRolodex2 (prefix OLD2, TopSpeed), on one thread.
// Read only. Opening reads every record once, in stored order, into a temporary working copy
// of fixed slots, and keys are built from it; records are then read from that copy one at a
// time, so memory does not grow with the file.
class OldCardFile : public FileManager {
public:
    enum Key { NameKey = 0, ContactKey = 1 };

    explicit OldCardFile(OldFormat format);
    ~OldCardFile() override;

    OldFormat format() const { return m_format; }
    QString prefix() const;
    // The full names of the fields and the memo, registered for expressions at open.
    QStringList fieldNames() const;

    OldCardRecord &buffer() { return m_buffer; }
    const OldCardRecord &buffer() const { return m_buffer; }

    int keyCount() const override { return 2; }
    QString keyName(int key) const override;
    // Key order: NOCASE, blank values left out (OPT), equal values in stored order.
    Level setOrder(int key, SeekFrom from) override;
    // Every record in stored order, blank names included.
    Level setStoredOrder();
    // The records the name key leaves out (blank names), in stored order.
    Level setNamelessOrder();
    Level next() override;
    Level previous() override;
    qint64 recordCount() override;
    // Records of the opened file that damage kept from being read (LegacyFile::unreadableRecords).
    qint64 unreadableRecords() const;
    void clearBuffer() override { m_buffer.clear(); }

    // Opens the file named by the format's name variable directly, read-only, and closes it
    // again: true when it opened, that is, when it is a readable version 1.0 card file. Only
    // its layout is read, so a large file is checked as fast as a small one.
    static bool probe(OldFormat format);
    // The same for a given path; why says what was wrong.
    static DriverError probePath(OldFormat format, const QString &path, QString *why = nullptr);

protected:
    DriverError openPhysical(OpenMode mode) override;
    DriverError createPhysical() override;
    void closePhysical() override;

private:
    struct Opened;
    // layoutOnly: the header and definitions alone, no record.
    static DriverError load(OldFormat format, const QString &path, std::unique_ptr<Opened> &out, QString *why,
                            bool layoutOnly = false);
    Level step(int direction);

    OldFormat m_format;
    OldCardRecord m_buffer;
    std::unique_ptr<Opened> m_open;
    bool m_createdEmpty = false;
};

// The two files with their relation managers, as one logical thread holds them.
class OldCardFiles {
public:
    OldCardFiles();
    OldCardFile &file(OldFormat format) { return format == OldFormat::Dat ? m_dat : m_tps; }
    RelationManager &relations(OldFormat format) { return format == OldFormat::Dat ? m_datRelations : m_tpsRelations; }

private:
    OldCardFile m_dat;
    OldCardFile m_tps;
    RelationManager m_datRelations;
    RelationManager m_tpsRelations;
};

} // namespace norva
