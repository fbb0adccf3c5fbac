#pragma once

#include "Bytes.h"
#include "LegacyFile.h"

namespace norva {

// The TopSpeed format: a B+tree of run-length compressed pages holding the records of every
// table of the file, their definitions and their memos.
class TpsFile final : public LegacyFile {
public:
    static std::unique_ptr<TpsFile> parse(QByteArray tps, QString *error);
    static std::unique_ptr<TpsFile> load(const QString &path, QString *error);

    // Decodes one page's payload; false when it does not come out at exactly outSize bytes.
    static bool decodeRle(Bytes in, qsizetype outSize, QByteArray &out);

    QString formatName() const override { return QStringLiteral("TopSpeed"); }
    qsizetype recordCount(int table) const override;
    quint32 recordNumber(int table, qsizetype index) const override;
    QByteArray recordData(int table, qsizetype index) const override;
    QByteArray memo(int table, qsizetype index, int memo) const override;

private:
    struct Slice {
        quint32 at = 0;
        quint32 len = 0;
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
    class Loader;

    TpsFile() = default;
    QByteArray slice(Slice s) const { return m_arena.mid(qsizetype(s.at), qsizetype(s.len)); }

    QByteArray m_arena; // the decoded bytes the tables refer to
    std::vector<std::vector<Record>> m_records; // per entry of tables(), by record number
    std::vector<Segment> m_segments;            // by table, owner, memo, number
};

} // namespace norva
