#pragma once

// Reading and writing exchange files by their kind, as the commands and windows use them.

#include "ExchangeCard.h"

#include <QSaveFile>
#include <QString>

namespace norva {

enum class ExchangeKind { VCard, Csv, OldPhoneBook, Unknown };

// By the name's extension: .vcf/.vcard, .csv, .tps.
ExchangeKind exchangeKindOf(const QString &path);

// Whether the file can be a source, before anything is read into the data file: its kind by
// name, a regular file of bounded size, and the earlier program's file opened once. False with why.
bool exchangeSourceAcceptable(const QString &path, QString *why);

// Reads a vCard, CSV or earlier program's file, giving its cards to the receiver one at a time
// as they are read; the summary counts them. False with why when nothing could be read from
// it, or when the receiver stopped.
bool readExchangeFile(const QString &path, CardReceiver &to, ExchangeSummary &summary, QString *why);

// Writes cards as vCard or CSV into a new file (or over a regular one), one at a time, all or
// nothing: the file is there only after commit.
class ExchangeFileWriter {
public:
    // phonesPerRow: CSV only, the phone columns, as many as the card with the most phones has.
    bool open(const QString &path, int phonesPerRow, QString *why);
    void write(const ExchangeCard &card);
    bool commit(QString *why);

private:
    void add(const QByteArray &bytes);

    QSaveFile m_file;
    bool m_csv = false;
    int m_phones = 0;
    qint64 m_bytes = 0; // written so far
};

// The cards given, as above.
bool writeExchangeFile(const QString &path, const std::vector<ExchangeCard> &cards, QString *why);

} // namespace norva
