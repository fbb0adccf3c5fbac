#pragma once

// Cards as CSV (RFC 4180): our own columns out; our own and those of the common address
// books in.

#include "ExchangeCard.h"
#include "TextDecoding.h"

#include <QByteArray>
#include <QStringList>

#include <QString>

#include <deque>

class QIODevice;

namespace norva {

// The header: Name, Contact, Address 1-3, Notes, then Phone n and Type n for phones phones.
QStringList csvExportHeader(int phones);
// One card as a row of that header, phones in the card's order, as far as its last phone. A
// cell a spreadsheet would take for a formula (=, +, -, @, tab, CR first) gets an apostrophe
// before it, but for a phone written as phones usually are ("+1 555 0100").
QStringList csvExportRow(const ExchangeCard &card, int phones);
// A cell of our own export as it was before that apostrophe.
QString csvCellText(const QString &cell);
// A row as a line: fields quoted where they hold a separator, a quote or a line break; CR LF.
QByteArray csvLine(const QStringList &cells);
// The byte order mark that opens the file, so that spreadsheet programs read it as UTF-8.
QByteArray csvBom();

// A row as the file holds it, with the line it starts on.
struct CsvRow {
    QStringList cells;
    int line = 0;
    bool skipped = false; // too long for any card, or lost to a stray quote: not read
};

// The rows of CSV text, read from a device one at a time; separator ',' or ';' (the one the
// first line uses more). A quote that opens a field spanning lines and never closes, or closes
// with more text after it, was a stray one: its row is skipped and reading goes on from the
// line after the quote's, so that one such quote costs one row. No more than MaxImportedLine
// of a line or a row is held.
class CsvRows {
public:
    CsvRows(QIODevice &in, TextEncoding encoding);
    // The next row; false at the end.
    bool next(CsvRow &row);

private:
    bool readPiece(QString &piece, bool &lineEnds);
    void take(const QString &text);
    void endCell();
    void strayQuote();
    void finish();

    QIODevice &m_in;
    BoundedLines m_lines;
    TextEncoding m_encoding;
    QChar m_separator;
    QByteArray m_carry; // of a piece cut inside a character, or a CR whose LF may follow
    std::deque<CsvRow> m_ready;
    CsvRow m_row;
    QString m_cell;
    qsizetype m_rowSize = 0;
    qsizetype m_lastWidth = 0; // cells of the row before
    int m_line = 1;
    int m_quoteLine = 0;
    qint64 m_afterQuoteLine = -1; // where the line after an open quote's starts
    bool m_quoted = false;
    bool m_wasQuoted = false;
    bool m_closed = false; // a quoted field has just closed
    bool m_finished = false;
};

// Gives the cards of a CSV file one at a time, new cards without numbers: the header names the
// columns (our own export's, or those of the common address books); blank lines are left out,
// rows not read are listed in the summary. False with why when the header names no
// column we know, or when the receiver stopped.
bool readCsvCards(QIODevice &in, TextEncoding encoding, CardReceiver &to, ExchangeSummary &summary, QString *why);

} // namespace norva
