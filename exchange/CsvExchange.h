#pragma once

// Cards as CSV (RFC 4180): our own columns out; our own and those of the common address
// books in.

#include "ExchangeCard.h"
#include "TextDecoding.h"

#include <QByteArray>
#include <QStringList>

#include <deque>

class QIODevice;

namespace norva {

// The header: Name, Contact, Address 1-3, Notes, then Phone n and Type n for phones phones.
QStringList csvExportHeader(int phones);
// One card as a row of that header, phones in the card's order.
QStringList csvExportRow(const ExchangeCard &card, int phones);
// A row as a line: fields quoted where they hold a separator, a quote or a line break; CR LF.
QByteArray csvLine(const QStringList &cells);
// The byte order mark that opens the file, so that spreadsheet programs read it as UTF-8.
QByteArray csvBom();

// A row as the file holds it, with the line it starts on.
struct CsvRow {
    QStringList cells;
    int line = 0;
    bool tooLong = false; // a field too long for any card: not kept
};

// The rows of CSV text, read from a device one at a time; separator ',' or ';' (the one the
// first line uses more).
class CsvRows {
public:
    CsvRows(QIODevice &in, TextEncoding encoding);
    // The next row; false at the end.
    bool next(CsvRow &row);
    // The line of a quote left open at the end, whose row and what follows it are no rows; 0 if none.
    int unclosedAt() const { return m_unclosedAt; }

private:
    void take(const QString &text);
    void finish();

    QIODevice &m_in;
    TextEncoding m_encoding;
    QChar m_separator;
    std::deque<QString> m_firstPieces;
    std::deque<CsvRow> m_ready;
    CsvRow m_row;
    QString m_cell;
    int m_line = 1;
    int m_quoteLine = 0;
    int m_unclosedAt = 0;
    bool m_quoted = false;
    bool m_wasQuoted = false;
    bool m_finished = false;
};

// Gives the cards of a CSV file one at a time, new cards without numbers: the header names the
// columns (our own export's, or those of the common address books); blank lines are left out,
// a quote left open skips the rest from its row on. False with why when the header names no
// column we know, or when the receiver stopped.
bool readCsvCards(QIODevice &in, TextEncoding encoding, CardReceiver &to, ExchangeSummary &summary, QString *why);

} // namespace norva
