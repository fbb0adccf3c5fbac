#pragma once

// Cards as CSV (RFC 4180): our own columns out; our own and those of the common address
// books in.

#include "ExchangeCard.h"

#include <QByteArray>
#include <QStringList>

namespace norva {

// The header: Name, Contact, Address 1-3, Notes, then Phone n and Type n for phones phones.
QStringList csvExportHeader(int phones);
// One card as a row of that header, phones in the card's order.
QStringList csvExportRow(const ExchangeCard &card, int phones);
// A row as a line: fields quoted where they hold a separator, a quote or a line break; CR LF.
QByteArray csvLine(const QStringList &cells);
// The byte order mark that opens the file, so that spreadsheet programs read it as UTF-8.
QByteArray csvBom();

// Rows as the file holds them, with the line each starts on; false at an unclosed quote.
struct CsvRow {
    QStringList cells;
    int line = 0;
};
// Splits CSV text; separator ',' or ';' (the one the header uses more).
std::vector<CsvRow> splitCsv(const QString &text, int *unclosedAt);

// Cards of a CSV file, new cards without numbers: the header names the columns (our own
// export's, or those of the common address books); blank lines are left out,
// a quote left open skips the rest from its row on. False with why when the header names no
// column we know.
bool readCsvCards(const QByteArray &bytes, ExchangeBatch &batch, QString *why);

} // namespace norva
