#include "ExchangeFiles.h"

#include "CsvExchange.h"
#include "OldPhoneBook.h"
#include "VCardReader.h"
#include "VCardWriter.h"
#include "TextDecoding.h"
#include "data/FileTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace norva {

namespace {

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// An address book of a million cards is far below this.
constexpr qint64 MaxExchangeFile = qint64(1) << 30;

} // namespace

ExchangeKind exchangeKindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))
        return ExchangeKind::VCard;
    if (suffix == QLatin1String("csv"))
        return ExchangeKind::Csv;
    if (suffix == QLatin1String("tps"))
        return ExchangeKind::OldPhoneBook;
    return ExchangeKind::Unknown;
}

namespace {

// What can be told of a source from its name and folder entry.
bool plausibleSource(const QString &path, QString *why)
{
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind == ExchangeKind::Unknown)
        return fail(why, QStringLiteral("not a .vcf, .csv or .tps file"));
    const QFileInfo info(path);
    if (!info.exists())
        return fail(why, QStringLiteral("no such file"));
    if (!isRegularOrAbsent(path))
        return fail(why, QStringLiteral("this is not a regular file"));
    if (info.size() > MaxExchangeFile)
        return fail(why, QStringLiteral("the file is larger than 1 GB"));
    return true;
}

} // namespace

bool exchangeSourceAcceptable(const QString &path, QString *why)
{
    if (!plausibleSource(path, why))
        return false;
    // The earlier program's file is walked once to see that it is one.
    return exchangeKindOf(path) != ExchangeKind::OldPhoneBook || countOldCards(path, why) >= 0;
}

bool readExchangeFile(const QString &path, CardReceiver &to, ExchangeSummary &summary, QString *why)
{
    summary = {};
    const ExchangeKind kind = exchangeKindOf(path);
    if (!plausibleSource(path, why))
        return false;
    if (kind == ExchangeKind::OldPhoneBook) {
        if (!readOldPhoneBook(path, to, summary, why))
            return false;
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(why, f.errorString());
        const TextEncoding encoding = detectEncoding(f);
        if (!f.seek(0))
            return fail(why, f.errorString());
        if (kind == ExchangeKind::VCard) {
            if (!readVCards(f, encoding, to, summary))
                return fail(why, QStringLiteral("stopped"));
        } else if (!readCsvCards(f, encoding, to, summary, why)) {
            return false;
        }
        // A read that failed part way ends the reading: no partial file passes for a whole one.
        if (f.error() != QFileDevice::NoError)
            return fail(why, f.errorString());
    }
    if (summary.cards == 0)
        return fail(
            why,
            QStringLiteral("no card could be read from it")
                + (summary.skippedLines.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(summary.summary())));
    return true;
}

bool ExchangeFileWriter::open(const QString &path, int phonesPerRow, QString *why)
{
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind != ExchangeKind::VCard && kind != ExchangeKind::Csv)
        return fail(why, QStringLiteral("not a .vcf or .csv file name"));
    if (!isRegularOrAbsent(path))
        return fail(why, QStringLiteral("this is not a regular file"));
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(why, m_file.errorString());
    m_csv = kind == ExchangeKind::Csv;
    m_phones = phonesPerRow;
    if (m_csv) {
        add(csvBom());
        add(csvLine(csvExportHeader(m_phones)));
    }
    return true;
}

void ExchangeFileWriter::write(const ExchangeCard &card)
{
    // A failed write makes commit fail.
    const QByteArray bytes = m_csv ? csvLine(csvExportRow(card, m_phones)) : vCardOf(card);
    add(bytes);
}

void ExchangeFileWriter::add(const QByteArray &bytes)
{
    m_bytes += bytes.size();
    m_file.write(bytes);
}

bool ExchangeFileWriter::commit(QString *why)
{
    // A full disk can cut the file short without a failed write: what is there is counted.
    if (m_file.isOpen() && (!m_file.flush() || m_file.size() != m_bytes))
        m_file.cancelWriting();
    if (!m_file.commit()) {
        // A write cut short by a full disk shows only as "Unknown error": the disk has less
        // room than what was to be written.
        const QStorageInfo disk(QFileInfo(m_file.fileName()).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() < m_bytes)
            return fail(why, QStringLiteral("the disk is full"));
        return fail(why, m_file.errorString());
    }
    return true;
}

bool writeExchangeFile(const QString &path, const std::vector<ExchangeCard> &cards, QString *why)
{
    size_t phones = 0;
    for (const ExchangeCard &c : cards)
        phones = qMax(phones, c.phones.size());
    ExchangeFileWriter out;
    if (!out.open(path, int(phones), why))
        return false;
    for (const ExchangeCard &c : cards)
        out.write(c);
    return out.commit(why);
}

} // namespace norva
