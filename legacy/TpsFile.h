#pragma once

#include "Bytes.h"
#include "LegacyFile.h"

#include <array>

namespace norva {

// The TopSpeed format: a B+tree of run-length compressed pages holding the records of every
// table of the file, their definitions and their memos. Opening walks every page once and keeps
// where each record lies; a record's page is read and decoded again when the record is asked
// for, a few pages kept at a time, so that memory stays flat however large the file is.
class TpsFile final : public LegacyFile {
public:
    ~TpsFile() override;
    static std::unique_ptr<TpsFile> parse(QByteArray tps, QString *error);
    // Keeps the file open, read-only, for as long as the object lives.
    static std::unique_ptr<TpsFile> load(const QString &path, QString *error);
    // The tables' definitions and names alone, with no record: the header, the inner pages and
    // the few leaves that hold them are read, whatever the size of the file.
    static std::unique_ptr<TpsFile> loadLayout(const QString &path, QString *error);

    // Decodes one page's payload; false when it does not come out at exactly outSize bytes.
    static bool decodeRle(Bytes in, qsizetype outSize, QByteArray &out);

    QString formatName() const override { return QStringLiteral("TopSpeed"); }
    qsizetype recordCount(int table) const override;
    quint32 recordNumber(int table, qsizetype index) const override;
    QByteArray recordData(int table, qsizetype index) const override;
    QByteArray memo(int table, qsizetype index, int memo) const override;
    QString readError() const override { return m_readError; }

private:
    struct Slice {
        quint32 leaf = 0; // into m_leaves
        quint32 at = 0;   // into the bytes kept from that leaf's records
        quint32 len = 0;
    };
    struct Leaf {
        quint32 ref = 0;  // page reference
        quint32 kept = 0; // bytes kept from its records when it was first read
    };
    struct Record {
        quint32 number;
        Slice data;
    };
    struct Segment {
        quint32 table;
        quint32 owner;
        quint8 memo;
        quint16 number;
        Slice data;
    };
    struct Definition {
        quint32 table;
        quint16 part;
        Slice data;
    };
    class Source;
    class Loader;

    TpsFile();
    static std::unique_ptr<TpsFile> build(std::unique_ptr<Source> source, QString *error, bool layoutOnly = false);
    QByteArray slice(Slice s) const;
    const QByteArray &leafBytes(quint32 leaf) const;

    std::unique_ptr<Source> m_source;
    std::vector<Leaf> m_leaves;
    std::vector<std::vector<Record>> m_records; // per entry of tables(), by record number
    std::vector<Segment> m_segments;            // by table, owner, memo, number
    // The last leaves read again: records, memos and the next table's records are read side by side.
    struct CachedLeaf {
        qint64 leaf = -1;
        QByteArray kept;
    };
    mutable std::array<CachedLeaf, 4> m_cache;
    mutable size_t m_nextInCache = 0;
    mutable QString m_readError;
};

} // namespace norva
