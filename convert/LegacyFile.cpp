/*
 * Opens an old file by its first two bytes, handing "C3" files to DatFile and everything else
 * except "M3" files to TpsFile, and turns a failure into one readable reason. readOldFile is the
 * shared reader, here used to fetch just those two bytes. The file also names each LegacyType for
 * display and looks up tables by name.
 */
#include "LegacyFile.h"

#include "DatFile.h"
#include "TpsFile.h"

#include <QFile>
#include <QFileInfo>

namespace norva {

// Unknown, and any value the switch does not list, falls through to "UNKNOWN".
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

// The first table whose name matches without regard to case wins; -1 tells the caller there is
// none.
int LegacyFile::findTable(const QString &name) const
{
    for (size_t i = 0; i < m_tables.size(); ++i) {
        if (m_tables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// A folder or other non-regular file is caught before opening so the reason is specific; a path
// that does not exist passes that check and fails at open with QFile's own error text.
bool readOldFile(const QString &path, QByteArray &bytes, QString *error, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = info.isDir() ? QStringLiteral("this is a folder, not a file")
                                  : QStringLiteral("this is not a regular file");
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // A negative maxBytes reads the whole file; otherwise at most maxBytes, so a shorter file
    // returns fewer bytes and still counts as read.
    bytes = maxBytes < 0 ? f.readAll() : f.read(maxBytes);
    return true;
}

std::unique_ptr<LegacyFile> LegacyFile::open(const QString &path, QString *error)
{
    QByteArray start;
    // A file shorter than two bytes yields fewer bytes, matches neither signature, and is tried as
    // TopSpeed below.
    if (!readOldFile(path, start, error, 2))
        return nullptr;
    if (start == QByteArrayView("C3"))
        return DatFile::load(path, error);
    if (start == QByteArrayView("M3")) {
        if (error)
            *error = QStringLiteral("this is the memo file of a DAT file; open the .DAT file");
        return nullptr;
    }
    // Any file without a DAT or memo signature is tried as TopSpeed.
    std::unique_ptr<LegacyFile> tps = TpsFile::load(path, error);
    // Neither signature: say so for both formats, not only for the one tried last.
    if (!tps && error && error->startsWith(QLatin1String("not a TopSpeed file")))
        *error = QStringLiteral("neither a DAT file nor a TopSpeed file, or a TopSpeed file "
                                "encrypted with an owner password");
    return tps;
}

} // namespace norva
