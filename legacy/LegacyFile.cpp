/*
 * Holds the parts both readers share: the type names, table lookup by name, and opening a file
 * under the size limit. It also holds the yield check that weighs a file's records against its
 * size, and LegacyFile::open, which picks the DAT or TopSpeed reader by the file's first two
 * bytes. That choice reads only two bytes through readOldFile, and the chosen reader then opens
 * the path itself.
 */
#include "LegacyFile.h"

#include "DatFile.h"
#include "TpsFile.h"

#include <QFile>
#include <QFileInfo>

namespace norva {

QString legacyTypeName(LegacyType type)
{
    switch (type) {
    case LegacyType::Byte: return QStringLiteral("BYTE");
    case LegacyType::Short: return QStringLiteral("SHORT");
    case LegacyType::UShort: return QStringLiteral("USHORT");
    case LegacyType::Long: return QStringLiteral("LONG");
    case LegacyType::ULong: return QStringLiteral("ULONG");
    case LegacyType::SReal: return QStringLiteral("SREAL");
    case LegacyType::Real: return QStringLiteral("REAL");
    case LegacyType::Decimal: return QStringLiteral("DECIMAL");
    case LegacyType::Date: return QStringLiteral("DATE");
    case LegacyType::Time: return QStringLiteral("TIME");
    case LegacyType::String: return QStringLiteral("STRING");
    case LegacyType::CString: return QStringLiteral("CSTRING");
    case LegacyType::PString: return QStringLiteral("PSTRING");
    case LegacyType::Group: return QStringLiteral("GROUP");
    case LegacyType::Unknown: break;
    }
    return QStringLiteral("UNKNOWN");
}

int LegacyFile::findTable(const QString &name) const
{
    for (size_t i = 0; i < m_tables.size(); ++i) {
        // Compared without case, so of two tables whose names differ only in case, the first one
        // wins.
        if (m_tables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool openOldFile(const QString &path, QFile &f, QString *error)
{
    const QFileInfo info(path);
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A missing path passes this check and then fails at open with the system's message.
    if (info.exists() && !info.isFile())
        return refuse(info.isDir() ? QStringLiteral("this is a folder, not a file")
                                   : QStringLiteral("this is not a regular file"));
    // The size is checked before the file is opened, so a file that is too large is refused
    // without any read.
    if (info.size() > legacy_limits::MaxFileSize)
        return refuse(QStringLiteral("the file is %1 MB long, larger than any card file can be "
                                     "(at most %2 MB)")
                          .arg(info.size() >> 20)
                          .arg(legacy_limits::MaxFileSize >> 20));
    f.setFileName(path);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(f.errorString());
    return true;
}

bool readOldFile(const QString &path, QByteArray &bytes, QString *error, qint64 maxBytes)
{
    QFile f;
    if (!openOldFile(path, f, error))
        return false;
    // Never past the limit, should the file grow while it is read.
    bytes = f.read(maxBytes < 0 ? legacy_limits::MaxFileSize : qMin(maxBytes, legacy_limits::MaxFileSize));
    return true;
}

quint64 valueCostPerRecord(const LegacyTable &table)
{
    // With this fixed cost per element, a record holding a 20-byte STRING and an array of 3 LONGs
    // costs (20+16) + 3*(4+16) = 96.
    constexpr quint64 ElementCost = 16;
    quint64 cost = 0;
    for (const LegacyField &f : table.fields) {
        if (f.type == LegacyType::Group)
            cost += quint64(f.groupLength) + ElementCost;
        else
            cost += quint64(f.elementOffsets.size()) * (quint64(f.elementSize) + ElementCost);
    }
    return cost;
}

bool LegacyFile::yieldWithinLimit(QString *why) const
{
    // A 1 MB source allows 64 MB + 1 MB = 65 MB.
    const quint64 limit = legacy_limits::maxYield(m_sourceSize);
    quint64 total = 0;
    for (size_t t = 0; t < m_tables.size(); ++t) {
        const quint64 perRecord = valueCostPerRecord(m_tables[t]);
        const quint64 records = quint64(recordCount(int(t)));
        // Checked one factor at a time: the product of two hostile counts overflows.
        if (perRecord > limit || (records > 0 && perRecord > (limit - total) / records)) {
            if (why)
                *why = QStringLiteral("its records would yield more than %1 MB of values from a "
                                      "file of %2 bytes (table %3: %4 records costing %5 each)")
                           .arg(limit >> 20)
                           .arg(m_sourceSize)
                           .arg(m_tables[t].name)
                           .arg(records)
                           .arg(perRecord);
            return false;
        }
        // The test above keeps this product and the new total within limit.
        total += records * perRecord;
    }
    return true;
}

std::unique_ptr<LegacyFile> LegacyFile::open(const QString &path, QString *error)
{
    QByteArray start;
    // Two bytes are enough to tell the formats apart, and reading them also applies openOldFile's
    // checks. A file shorter than two bytes matches neither signature and goes to the TopSpeed
    // reader.
    if (!readOldFile(path, start, error, 2))
        return nullptr;
    if (start == QByteArrayView("C3"))
        return DatFile::load(path, error);
    if (start == QByteArrayView("M3")) {
        if (error)
            *error = QStringLiteral("this is the memo file of a DAT file; open the .DAT file");
        return nullptr;
    }
    std::unique_ptr<LegacyFile> tps = TpsFile::load(path, error);
    // Neither signature: say so for both formats, not only for the one tried last.
    if (!tps && error && error->startsWith(QLatin1String("not a TopSpeed file")))
        *error = QStringLiteral("neither a DAT file nor a TopSpeed file, or a TopSpeed file "
                                "encrypted with an owner password");
    return tps;
}

} // namespace norva
