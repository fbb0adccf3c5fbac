#pragma once

#include "LegacyFile.h"
#include "WindowedBytes.h"

namespace norva {

// The older DAT format: one table per file, memos in a companion .MEM file. Opening reads the
// descriptors and where each live record and its memo blocks lie; a loaded file's records and
// memos are then read from disk as they are asked for, so memory stays flat.
class DatFile final : public LegacyFile {
public:
    // memoFile: the .MEM file's bytes, or nullptr when there is none.
    static std::unique_ptr<DatFile> parse(QByteArray dat, const QByteArray *memoFile, QString *error);
    // Keeps the file and its .MEM file open, read-only, for as long as the object lives.
    static std::unique_ptr<DatFile> load(const QString &path, QString *error);
    // The header and descriptors alone, with no record: what a check of the layout needs of a
    // file of any size.
    static std::unique_ptr<DatFile> loadLayout(const QString &path, QString *error);
    // NAME.MEM beside NAME.DAT, whatever the case of its extension; empty when none exists.
    static QString findMemoFile(const QString &datPath);

    QString formatName() const override { return QStringLiteral("DAT"); }
    qsizetype recordCount(int table) const override;
    quint32 recordNumber(int table, qsizetype index) const override;
    QByteArray recordData(int table, qsizetype index) const override;
    QByteArray memo(int table, qsizetype index, int memo) const override;
    QString readError() const override;
    bool memoBlankPadded() const override { return true; }

    bool isOwned() const { return m_flags & 0x02; }
    bool isEncrypted() const { return m_flags & 0x04; }
    quint16 flags() const { return m_flags; }
    quint32 slotCount() const { return m_slots; }

private:
    DatFile() = default;
    // mem: nullptr when there is no .MEM file. Each key tried shares the same bytes.
    static std::unique_ptr<DatFile> parseSources(const std::shared_ptr<WindowedBytes> &dat,
                                                 const std::shared_ptr<WindowedBytes> &mem, QString *error);
    static std::unique_ptr<DatFile> parseWith(const std::shared_ptr<WindowedBytes> &dat,
                                              const std::shared_ptr<WindowedBytes> &mem, quint16 flags, quint8 k0,
                                              quint8 k1, QString *error);
    bool attachMemo(const std::shared_ptr<WindowedBytes> &mem, const QByteArray &header, LegacyTable &table,
                    QString *why);
    void countSlots(quint64 fileSize, quint32 headerCount);
    quint32 slotOffset(quint32 slot) const { return m_offset + (slot - 1) * m_recordLength; }
    bool findLiveRecords();
    bool followMemoChains();

    // Reading moves their windows, which is no change a caller sees.
    std::shared_ptr<WindowedBytes> m_dat;
    std::shared_ptr<WindowedBytes> m_mem;
    quint16 m_flags = 0;
    quint32 m_offset = 0;
    quint32 m_recordLength = 0; // with the 5-byte slot header
    quint32 m_slots = 0;
    quint16 m_memoLength = 0;
    bool m_hasMemo = false;
    bool m_scrambled = false; // records and memo text
    quint8 m_k0 = 0;
    quint8 m_k1 = 0;
    std::vector<quint32> m_live; // slot numbers of live records, from 1
    // The memo blocks of each live record in order: those of m_live[i] are
    // m_chainBlocks[m_chainStart[i] .. m_chainStart[i + 1]).
    std::vector<quint32> m_chainBlocks;
    std::vector<quint32> m_chainStart;
};

} // namespace norva
