#include "ExchangeFiles.h"

#include "CsvExchange.h"
#include "OldPhoneBook.h"
#include "VCardReader.h"
#include "VCardWriter.h"
#include "data/FileTarget.h"

#include "data/FileTarget.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace norva {

namespace {

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Exchange files are read whole; an address book of a million cards is far below this.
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

bool readExchangeFile(const QString &path, ExchangeBatch &batch, QString *why)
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
    if (kind == ExchangeKind::OldPhoneBook)
        return readOldPhoneBook(path, batch, why);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(why, f.errorString());
    const QByteArray bytes = f.read(MaxExchangeFile);
    if (kind == ExchangeKind::VCard) {
        batch = readVCards(bytes);
    } else if (!readCsvCards(bytes, batch, why)) {
        return false;
    }
    if (batch.cards.empty())
        return fail(why, QStringLiteral("no card could be read from it") + (batch.skippedLines.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(batch.summary())));
    return true;
}

bool writeExchangeFile(const QString &path, const std::vector<ExchangeCard> &cards, QString *why)
{
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind != ExchangeKind::VCard && kind != ExchangeKind::Csv)
        return fail(why, QStringLiteral("not a .vcf or .csv file name"));
    if (!isRegularOrAbsent(path))
        return fail(why, QStringLiteral("this is not a regular file"));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(why, f.errorString());
    if (kind == ExchangeKind::VCard) {
        for (const ExchangeCard &c : cards)
            f.write(vCardOf(c));
    } else {
        size_t phones = 0;
        for (const ExchangeCard &c : cards)
            phones = qMax(phones, c.phones.size());
        f.write(csvBom());
        f.write(csvLine(csvExportHeader(int(phones))));
        for (const ExchangeCard &c : cards)
            f.write(csvLine(csvExportRow(c, int(phones))));
    }
    if (!f.commit())
        return fail(why, f.errorString());
    return true;
}

} // namespace norva
