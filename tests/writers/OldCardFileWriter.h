#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace norva::test {

// One version 1.0 card as the writer stores it; text is encoded as Windows-1252.
struct OldCard {
    std::array<QString, 10> fields; // NAME ADDRESS ADDRESS2 ADDRESS3 PHONE EXT PHONE2 EXT2 FAX CONTACT
    QString notes;
    bool deleted = false; // DAT: a deleted slot; TopSpeed: left out

    static OldCard named(const QString &name, const QString &contact = {}, const QString &notes = {})
    {
        OldCard c;
        c.fields[0] = name;
        c.fields[9] = contact;
        c.notes = notes;
        return c;
    }
};

// The stored layout; the default is the version 1.0 card layout. Tests change one thing
// at a time to see the probe refuse it.
struct OldLayout {
    struct Field {
        QByteArray label; // without prefix
        int offset;
        int length;
        bool text = true; // STRING; else a LONG (DAT) / CSTRING (TopSpeed) of the same size
    };
    QByteArray prefix = "OLD1";
    std::vector<Field> fields = {
        {"NAME", 0, 30},  {"ADDRESS", 30, 30}, {"ADDRESS2", 60, 30}, {"ADDRESS3", 90, 30}, {"PHONE", 120, 14},
        {"EXT", 134, 10}, {"PHONE2", 144, 14}, {"EXT2", 158, 10},    {"FAX", 168, 14},     {"CONTACT", 182, 30},
    };
    int recordLength = 212;
    bool memo = true;
    QByteArray memoLabel = "NOTES";
    int memoLength = 240;
    bool blob = false;           // TopSpeed only
    qint64 datDeletedCount = -1; // DAT header's count of deleted records; -1: as counted
};

// DAT: NAME.DAT and, when the layout has a memo, NAME.MEM beside it. ownerKey non-zero:
// owned and encrypted with that two-byte key.
bool writeDat(const QString &datPath, const std::vector<OldCard> &cards, const OldLayout &layout = {},
              quint16 ownerKey = 0);

// TopSpeed: one table with the cards in record number order, pages run-length compressed
// where that saves space, an inner page above the leaves when there is more than one.
struct TpsOptions {
    QByteArray tableName = "UNNAMED";
    int recordsPerPage = 200;
    bool compress = true;
};
QByteArray tpsFile(const std::vector<OldCard> &cards, const OldLayout &layout = {}, const TpsOptions &options = {});
bool writeTps(const QString &path, const std::vector<OldCard> &cards, const OldLayout &layout = {},
              const TpsOptions &options = {});

// A TopSpeed file of the given leaves (payloads of records in the page form, before run-length
// coding), with an inner page above them when there is more than one.
struct TpsLeaf {
    QByteArray payload;
    quint16 count = 0;
};
QByteArray tpsFromLeaves(const std::vector<TpsLeaf> &leaves, bool compress = true, quint32 lastNumber = 1);

// The run-length coding of TopSpeed pages.
QByteArray encodeRle(const QByteArray &bytes);

// Damages the last leaf page of the most records of a TopSpeed file on disk, as a failing disk
// would: its header says it unpacks to more than its bytes give. The records it held, or -1
// when the file has no such page.
int damageFullestLeaf(const QString &path);

} // namespace norva::test
