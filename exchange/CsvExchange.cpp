/*
 * Turns cards into CSV lines and reads CSV text back into cards. On export, csvExportHeader names
 * the columns, csvExportRow fills them and puts an apostrophe before cells a spreadsheet would
 * run, and csvLine quotes and joins the cells. On import, CsvRows reads bounded pieces of lines,
 * decodes them and feeds them through a quote-aware scanner (take) that queues finished rows;
 * next() keeps reading until a row is queued. A quote found to be stray makes the reader seek back
 * to the line after the quote's, so the piece position, the carry and the line count are reset
 * together. readCsvCards maps the first row's names to columns and hands each later row, as a
 * card, to a CountingReceiver that fills the summary.
 */
#include "CsvExchange.h"

#include "TextDecoding.h"

#include <QIODevice>
#include <QRegularExpression>

namespace norva {

// Six fixed columns, then one Phone/Type pair per phone: phones 2 gives ten names ending "Phone
// 2", "Type 2", and phones 0 gives the six alone. readCsvCards tells our own export by comparing a
// header's first six cells with csvExportHeader(0), so renaming these changes what it recognises.
QStringList csvExportHeader(int phones)
{
    QStringList header{QStringLiteral("Name"),      QStringLiteral("Contact"),   QStringLiteral("Address 1"),
                       QStringLiteral("Address 2"), QStringLiteral("Address 3"), QStringLiteral("Notes")};
    for (int i = 1; i <= phones; ++i)
        header << QStringLiteral("Phone %1").arg(i) << QStringLiteral("Type %1").arg(i);
    return header;
}

namespace {

// The one set of first characters that both the guard on export and csvCellText on import go by,
// so the apostrophe added and the one taken off stay in step.
bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A spreadsheet would run the cell as a formula: its first character after any apostrophes
// starts one. The apostrophes are counted in so that one taken off on import gives the text back.
bool readsAsFormula(const QString &cell)
{
    // Leading apostrophes are skipped before the test: "''=A1" reads as a formula, so it goes out
    // as "'''=A1" and comes back as "''=A1". A cell of apostrophes only reads as no formula.
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    return i < cell.size() && startsFormula(cell[i]);
}

// "+1 555 0100", "-12": what other address books write and read as a phone.
bool usualPhone(const QString &phone)
{
    // A sign, then only digits, blanks, brackets, dots and dashes: "+1 555 0100" and "-12" pass,
    // "-=1" does not.
    static const QRegularExpression usual(QStringLiteral("^[+-][0-9 ().-]*$"));
    return usual.match(phone).hasMatch();
}

// A phone such as "+1 555 0100" goes out as it is; a phone "'+1" is no usual phone (the apostrophe
// fails the pattern), so it goes out as "''+1" and is read back as "'+1".
QString safeCell(const QString &cell, bool phone = false)
{
    if (!readsAsFormula(cell) || (phone && usualPhone(cell)))
        return cell;
    return u'\'' + cell;
}

} // namespace

// Six text cells in the header's order, then number and type per phone; the type is guarded as
// plain text. With phones 3 and a card of one phone the row has 8 cells against the header's 12.
QStringList csvExportRow(const ExchangeCard &card, int phones)
{
    const CardRecord &c = card.card;
    QStringList row;
    // This order must match the first six names of csvExportHeader.
    for (const QString *text : {&c.name, &c.contact, &c.address, &c.address2, &c.address3, &c.notes})
        row << safeCell(*text);
    // A row ends after its own phones: one card with many phones does not pad every other row.
    const int count = qMin(phones, int(card.phones.size()));
    for (int i = 0; i < count; ++i)
        row << safeCell(card.phones[size_t(i)].phone, true) << safeCell(card.phones[size_t(i)].phoneType);
    return row;
}

// One apostrophe comes off only when what follows it still reads as a formula, as safeCell would
// have guarded it: "'=1" gives "=1", while "'abc" stays as it is.
QString csvCellText(const QString &cell)
{
    return cell.startsWith(u'\'') && readsAsFormula(cell) ? cell.mid(1) : cell;
}

QByteArray csvLine(const QStringList &cells)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        const QString &c = cells[i];
        // The semicolon is quoted too, so a reader that splits on it, as CsvRows does when the
        // first line holds more of them than commas, keeps the cell whole; a quote inside is
        // doubled, so a"b,c goes out as "a""b,c".
        if (c.contains(u',') || c.contains(u'"') || c.contains(u'\r') || c.contains(u'\n') || c.contains(u';'))
            line += '"' + QString(c).replace(u'"', QStringLiteral("\"\"")).toUtf8() + '"';
        else
            line += c.toUtf8();
    }
    return line + "\r\n";
}

QByteArray csvBom()
{
    return QByteArray("\xEF\xBB\xBF");
}

CsvRows::CsvRows(QIODevice &in, TextEncoding encoding) : m_in(in), m_lines(in, MaxImportedLine), m_encoding(encoding)
{
    // The separator the first line uses more, outside quotes; the line is read again as a row.
    const qint64 start = m_in.pos();
    // The first line is read straight from the device and the device put back, so that m_lines,
    // built on the same device, still begins with that line and yields it as the header row.
    const QString first = decodeText(m_in.readLine(MaxImportedLine), m_encoding);
    m_in.seek(start);
    int commas = 0, semicolons = 0;
    bool quoted = false;
    // Quotes only toggle, so a doubled quote toggles twice and changes nothing. "Name;Phone" gives
    // ';'; "\"a;b\",c" counts 1 comma and 0 semicolons and gives ','; a tie, none of either
    // included, gives ','.
    for (QChar c : first) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    m_separator = semicolons > commas ? u';' : u',';
    m_row.line = 1;
}

// Gives the next piece of a line from m_lines, behind any bytes carried from the piece before;
// false only when both are used up. lineEnds is true when the piece ends with LF or the input
// ends.
bool CsvRows::readPiece(QString &piece, bool &lineEnds)
{
    if (m_carry.isEmpty() && m_lines.atEnd())
        return false;
    QByteArrayView bytes = m_lines.next();
    QByteArray joined;
    if (!m_carry.isEmpty()) {
        // The carried bytes and the new ones are joined in a buffer of their own, as bytes is only
        // a view; joined lives until decodeText has read it.
        joined = m_carry;
        joined.append(bytes);
        bytes = joined;
        m_carry.clear();
    }
    lineEnds = bytes.endsWith('\n') || m_lines.atEnd();
    if (!lineEnds) {
        // A piece of a longer line: what it cuts goes with the next piece.
        if (m_encoding == TextEncoding::Utf8) {
            // The bytes of a character cut at the piece's end go to m_carry before bytes is cut
            // short, so decodeText never sees half a character.
            const qsizetype whole = completeUtf8(bytes);
            m_carry = bytes.sliced(whole).toByteArray();
            bytes.truncate(whole);
        }
        // A CR at the cut is held back as well: take would end a row on a CR left alone at a
        // piece's end and another on the LF beginning the next piece, giving an empty row. It is
        // prepended because it stands before any cut character's bytes.
        if (bytes.endsWith('\r')) {
            m_carry.prepend('\r');
            bytes.chop(1);
        }
    }
    piece = decodeText(bytes, m_encoding);
    return true;
}

// A failed read calls finish and loops again, as finish can seek back after a stray quote and
// leave more to read; the loop ends only with a row queued or reading finished.
bool CsvRows::next(CsvRow &row)
{
    while (m_ready.empty() && !m_finished) {
        QString piece;
        bool lineEnds = false;
        if (!readPiece(piece, lineEnds)) {
            finish();
            continue;
        }
        // Taken before take, which moves m_line on at each line break.
        const int line = m_line;
        take(piece);
        // The line of an open quote has ended here: where the next one starts is kept, to go
        // back to if the quote was a stray one.
        if (m_quoted && lineEnds && m_afterQuoteLine < 0 && line == m_quoteLine)
            m_afterQuoteLine = m_lines.pos() - m_carry.size();
    }
    if (m_ready.empty())
        return false;
    row = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

// A skipped row keeps no cells but its cell state is still reset, so the scan can go on to the
// row's end; clearing m_wasQuoted and m_closed lets the next cell open a quote again.
void CsvRows::endCell()
{
    if (!m_row.skipped) {
        if (m_row.cells.isEmpty())
            m_row.cells.reserve(m_lastWidth); // rows are mostly as wide as the one before
        m_row.cells << m_cell;
    }
    m_cell.clear();
    m_wasQuoted = m_closed = false;
}

// A skipped row with the line its row started on is queued; the text taken in since the quote is
// dropped. With no position kept or a failed seek, reading ends. Rows queued before stay queued.
void CsvRows::strayQuote()
{
    // Its row is lost; the lines after the quote's are read again as rows of their own.
    CsvRow lost;
    lost.line = m_row.line;
    lost.skipped = true;
    m_ready.push_back(std::move(lost));
    m_row = {};
    m_cell.clear();
    m_rowSize = 0;
    m_quoted = m_wasQuoted = m_closed = false;
    if (m_afterQuoteLine < 0 || !m_lines.seek(m_afterQuoteLine)) {
        m_finished = true; // the quote's line was the last
        return;
    }
    m_carry.clear();
    m_afterQuoteLine = -1;
    m_line = m_quoteLine + 1;
    m_row.line = m_line;
}

// Scans decoded text a character at a time, carrying the quote state, the cell and the row across
// calls, so a field or row can span pieces and lines.
void CsvRows::take(const QString &text)
{
    // A row longer than any card's is skipped: only its end is looked for.
    auto add = [&](QChar c) {
        // Every character, separators too, counts toward m_rowSize; past MaxImportedLine the row
        // is marked skipped but scanned on, to find where it ends.
        if (++m_rowSize <= MaxImportedLine)
            m_cell += c;
        else
            m_row.skipped = true;
    };
    // The plain characters from i on, added at once: up to the next that means something.
    auto addRun = [&](qsizetype &i, bool quoted) {
        // Inside quotes only a quote or LF stops a run (LF so lines are counted); outside, the
        // separator and CR stop it too. addRun is only called on a plain character, so the run
        // holds at least one.
        qsizetype end = i;
        while (end < text.size()) {
            const QChar c = text[end];
            if (c == u'"' || c == u'\n' || (!quoted && (c == m_separator || c == u'\r')))
                break;
            ++end;
        }
        // Only the room left is copied: with room 3 and a run of 5, 3 characters go in, the row is
        // skipped, and m_rowSize grows by 5.
        const qsizetype room = qMax<qsizetype>(0, MaxImportedLine - m_rowSize);
        m_cell += QStringView(text).sliced(i, qMin(room, end - i));
        if (end - i > room)
            m_row.skipped = true;
        m_rowSize += end - i;
        // Set one before the run's end, as the loop's ++i steps onto the character that stopped
        // it.
        i = end - 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (m_quoted) {
            if (c == u'"') {
                // A doubled quote inside a quoted field is one quote; a single one closes the
                // field and marks it closed.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    add(u'"');
                    ++i;
                } else {
                    m_quoted = false;
                    m_closed = true;
                }
            } else if (c == u'\n') {
                // An LF inside quotes belongs to the cell but still counts a line, so later rows
                // keep their line numbers; a CR inside quotes is plain text.
                ++m_line;
                add(c);
            } else {
                addRun(i, true);
            }
        } else if (c == m_separator) {
            endCell();
            // Separators count toward the row's size, so a row of many empty cells is bounded too.
            if (++m_rowSize > MaxImportedLine)
                m_row.skipped = true;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one row end; a lone CR or a lone LF ends a row as well. The row's width is
            // kept for endCell to reserve the next row's cells.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endCell();
            m_lastWidth = m_row.cells.size();
            m_ready.push_back(std::move(m_row));
            m_row = {};
            m_rowSize = 0;
            m_row.line = ++m_line;
        } else if (m_closed && m_line > m_quoteLine) {
            // Text after the quote that closed a field of several lines: that quote opened no
            // field but was a stray one.
            strayQuote();
            return;
        } else if (c == u'"' && m_cell.isEmpty() && !m_wasQuoted) {
            // The position after the quote's line is unknown until next() sees that line end.
            m_quoted = m_wasQuoted = true;
            m_quoteLine = m_line;
            m_afterQuoteLine = -1;
        } else if (c == u'"') {
            add(c);
        } else {
            addRun(i, false);
        }
    }
}

// Called when the input runs out. A quote still open is stray: when strayQuote could seek back,
// reading goes on and this call ends.
void CsvRows::finish()
{
    if (m_finished)
        return;
    if (m_quoted) {
        strayQuote();
        if (!m_finished)
            return; // the lines after the quote are read again
    }
    m_finished = true;
    // A last line with no line break after it is still a row; input that ends with a line break
    // leaves nothing here. A last line of "" alone gives a row of one empty cell, as m_wasQuoted
    // shows.
    if (!m_cell.isEmpty() || !m_row.cells.isEmpty() || m_wasQuoted) {
        endCell();
        m_ready.push_back(std::move(m_row));
    }
}

namespace {

// What a column of a known header holds.
struct Columns {
    // Column indexes of the header, -1 where absent.
    int name = -1, contact = -1, org = -1, display = -1, first = -1, middle = -1, last = -1, notes = -1;
    int address[3] = {-1, -1, -1};
    // In the header's order; readCsvCards takes the first as the street and the next four as the
    // rest of the address.
    QList<int> addressParts;               // street, city, region, code, country of another program
    int formatted = -1;                    // a whole address, its lines as they are written
    QList<std::pair<int, QString>> extras; // columns for Notes, with their label
    struct Phone {
        // Indexes of the number column and its type column.
        int number, type; // type -1: fixed by the column's own name
        QString fixedType;
    };
    QList<Phone> phones;

    // Address, middle-name and formatted-address columns alone do not count: a header of only
    // "Address 1,Address 2" is refused.
    bool any() const
    {
        return name >= 0 || contact >= 0 || org >= 0 || display >= 0 || first >= 0 || last >= 0 || !phones.isEmpty()
            || notes >= 0 || !extras.isEmpty();
    }
};

// The order of the tests decides mixed names: "Business Fax" gives FAX, "Mobile Phone" gives CELL,
// "Business Phone 2" gives WORK, "Primary Phone" gives nothing.
QString typeOfHeader(const QString &h)
{
    const QString l = h.toLower();
    if (l.contains(QLatin1String("fax")))
        return QStringLiteral("FAX");
    if (l.contains(QLatin1String("mobile")) || l.contains(QLatin1String("cell")))
        return QStringLiteral("CELL");
    if (l.contains(QLatin1String("pager")))
        return QStringLiteral("PAGER");
    if (l.contains(QLatin1String("home")))
        return QStringLiteral("HOME");
    if (l.contains(QLatin1String("business")) || l.contains(QLatin1String("work"))
        || l.contains(QLatin1String("company")))
        return QStringLiteral("WORK");
    return {};
}

Columns columnsOf(const QStringList &header)
{
    Columns c;
    static const QRegularExpression ours(QStringLiteral("^(phone|type) (\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression google(QStringLiteral("^phone (\\d+) - (value|type|label)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression email(QStringLiteral("^e-?mail( \\d+)?( - value| address)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression web(QStringLiteral("^(web ?page|web ?site|website \\d+ - value|url)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression title(QStringLiteral("^(job title|organization( 1)? - title|organization title)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression department(
        QStringLiteral("^(department|organization( 1)? - department|organization department)$"),
        QRegularExpression::CaseInsensitiveOption);
    // Columns are stored as index + 1, so a pair's default 0 means no column and subtracting 1
    // later gives -1. "Phone 2" at index 7 with no "Type 2" gives {8, 0}, then a phone with number
    // column 7 and type -1.
    QMap<int, std::pair<int, int>> numbered; // n -> number column, type column
    // A one-phone list ("Name,Phone,Type"): its plain type column is the plain phone's.
    int plainPhone = -1, plainType = -1;
    for (int i = 0; i < header.size(); ++i) {
        const QString h = header[i].trimmed();
        const QString l = h.toLower();
        auto is = [&](std::initializer_list<const char *> names) {
            for (const char *n : names)
                if (l == QLatin1String(n))
                    return true;
            return false;
        };
        QRegularExpressionMatch m;
        // Each trimmed name is lowered and tested in this order, the first match winning. A later
        // display-name or nickname column does not replace the first; for the other single columns
        // a later one replaces an earlier one.
        if (is({"name", "full name"}))
            c.name = i;
        else if (is({"contact", "contact person"}))
            c.contact = i;
        else if (is({"company", "organization", "organisation", "organization 1 - name", "organization name",
                     "company name"}))
            c.org = i;
        else if (is({"display name", "nickname"}) && c.display < 0)
            c.display = i;
        else if (is({"first name", "given name"}))
            c.first = i;
        else if (is({"middle name", "additional name"}))
            c.middle = i;
        else if (is({"last name", "family name", "surname"}))
            c.last = i;
        else if (is({"notes", "note"}))
            c.notes = i;
        else if (is({"address 1", "address 2", "address 3"}))
            c.address[l.back().digitValue() - 1] = i;
        else if (is({"business street",
                     "work address",
                     "address 1 - street",
                     "home street",
                     "home address",
                     "business city",
                     "work city",
                     "address 1 - city",
                     "home city",
                     "business state",
                     "work state",
                     "address 1 - region",
                     "home state",
                     "business postal code",
                     "work zipcode",
                     "address 1 - postal code",
                     "home postal code",
                     "home zipcode",
                     "business country/region",
                     "work country",
                     "address 1 - country",
                     "home country/region",
                     "home country"}))
            c.addressParts << i;
        else if (is({"type", "phone type"}))
            plainType = i;
        else if (is({"address 1 - formatted"}))
            c.formatted = i;
        else if (email.match(h).hasMatch())
            c.extras << std::pair{i, QStringLiteral("E-mail")};
        else if (web.match(h).hasMatch())
            c.extras << std::pair{i, QStringLiteral("Web")};
        else if (is({"birthday", "birth date", "birthdate"}))
            c.extras << std::pair{i, QStringLiteral("Birthday")};
        else if (title.match(h).hasMatch())
            c.extras << std::pair{i, QStringLiteral("Title")};
        else if (department.match(h).hasMatch())
            c.extras << std::pair{i, QStringLiteral("Department")};
        else if ((m = ours.match(h)).hasMatch()) {
            auto &p = numbered[m.captured(2).toInt()];
            (m.captured(1).toLower() == QLatin1String("phone") ? p.first : p.second) = i + 1;
        } else if ((m = google.match(h)).hasMatch()) {
            auto &p = numbered[m.captured(1).toInt()];
            (m.captured(2).toLower() == QLatin1String("value") ? p.first : p.second) = i + 1;
        } else if (((l.contains(QLatin1String("phone")) && !l.contains(QLatin1String("phonetic")))
                    || l.contains(QLatin1String("fax")) || l.contains(QLatin1String("mobile"))
                    || l.contains(QLatin1String("pager")))
                   && !l.contains(QLatin1String("type"))) {
            // Only these plain names can take the plain "Type" column; with several of them the
            // last one gets it.
            if (is({"phone", "phone number", "telephone"}))
                plainPhone = int(c.phones.size());
            // A phone-like name other than the numbered forms above, such as "Home Phone" or
            // "Mobile", gives a phone column whose type comes from its name; names holding "type"
            // or "phonetic" are not phones.
            c.phones << Columns::Phone{i, -1, typeOfHeader(h)};
        }
    }
    if (plainPhone >= 0 && plainType >= 0)
        c.phones[plainPhone].type = plainType;
    // The map runs by ascending n, so numbered phones follow the named phone columns in number
    // order ("Phone 10" after "Phone 2"); an n with a type column but no number column gives no
    // phone.
    for (auto it = numbered.begin(); it != numbered.end(); ++it) {
        if (it->first > 0)
            c.phones << Columns::Phone{it->first - 1, it->second - 1, {}};
    }
    return c;
}

// The values of a cell that holds several, as Google writes them ("a ::: b").
const QLatin1StringView ValuesMark(" ::: ");

// "a ::: b ::: " gives a and b; a blank cell gives no value at all.
QStringList values(const QString &cell)
{
    if (!cell.contains(ValuesMark)) { // the usual cell: one value, no list split off
        const QString value = cell.trimmed();
        return value.isEmpty() ? QStringList() : QStringList{value};
    }
    QStringList out = cell.split(ValuesMark);
    for (QString &v : out)
        v = v.trimmed();
    out.removeAll(QString());
    return out;
}

} // namespace

bool readCsvCards(QIODevice &in, TextEncoding encoding, CardReceiver &to, ExchangeSummary &summary, QString *why)
{
    CountingReceiver receiver(to, summary);
    CsvRows rows(in, encoding);
    CsvRow row;
    // The first row is the header; when there is none, row stays default and skipped is false.
    if (!rows.next(row) || row.skipped) {
        if (why)
            *why = row.skipped ? QStringLiteral("its header line could not be read")
                               : QStringLiteral("the file holds no header line");
        return false;
    }
    const Columns cols = columnsOf(row.cells);
    if (!cols.any()) {
        if (why)
            *why = QStringLiteral("its header names no column of a phone book (such as Name or Phone 1)");
        return false;
    }
    // Our own export guards cells against spreadsheets' formulas; its apostrophes come off.
    const bool ours = row.cells.mid(0, 6) == csvExportHeader(0);
    while (rows.next(row)) {
        if (ours) {
            for (QString &c : row.cells)
                c = csvCellText(c);
        }
        const QStringList &cells = row.cells;
        if (row.skipped) {
            summary.skippedLines << row.line;
            continue;
        }
        // Cells are trimmed; an absent column, or one past a short row's end, gives an empty text.
        auto cell = [&](int i) { return i >= 0 ? cells.value(i).trimmed() : QString(); };
        // A blank line is no card; a row of empty cells is a blank card, as we export one.
        if (cells.size() == 1 && cells.front().trimmed().isEmpty())
            continue;
        ExchangeCard c;
        // The display name when there is one, else first, middle and last name joined with single
        // blanks.
        const auto person = [&] {
            const QString display = cell(cols.display);
            return !display.isEmpty()
                ? display
                : QStringList{cell(cols.first), cell(cols.middle), cell(cols.last)}.join(u' ').simplified();
        };
        // Our own columns say what is the name; in another program's the company is the card's
        // name and the person its contact.
        const QString org = cols.name >= 0 && cols.contact >= 0 ? QString() : cell(cols.org);
        if (cols.name >= 0 && (cols.contact >= 0 || org.isEmpty())) {
            c.card.name = cell(cols.name);
            c.card.contact = cell(cols.contact);
        } else if (!org.isEmpty()) {
            c.card.name = org;
            c.card.contact = cols.name >= 0 ? cell(cols.name) : person();
        } else {
            c.card.name = person();
        }
        // The contact column fills in when the branch above left the contact empty: header
        // "Company, Contact Person" and row "Acme, Bob" give card Acme with contact Bob.
        if (c.card.contact.isEmpty() && cols.contact >= 0)
            c.card.contact = cell(cols.contact);
        c.card.name = singleLine(c.card.name, CardRecord::NameCapacity);
        c.card.contact = singleLine(c.card.contact, CardRecord::ContactCapacity);
        QStringList lines;
        // A formatted address comes first, then the Address 1-3 columns, then the parts of another
        // program's address; blank lines of a formatted address are dropped.
        if (!cell(cols.formatted).isEmpty()) {
            lines = cell(cols.formatted).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
            lines.removeAll(QString());
        } else if (cols.address[0] >= 0 || cols.address[1] >= 0 || cols.address[2] >= 0) {
            // Empty address columns are kept as empty lines, so Address 3 stays third.
            for (int a : cols.address)
                lines << cell(a);
        } else if (!cols.addressParts.isEmpty()) {
            // The street may hold several lines; the other parts go on one line after them: "1
            // Main St\nApt 2", "Springfield", "IL", "62701" give three lines, the last
            // "Springfield IL 62701".
            QString street = cell(cols.addressParts.value(0));
            lines = street.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
            QStringList rest;
            for (qsizetype k = 1; k < cols.addressParts.size() && k < 5; ++k)
                rest << cell(cols.addressParts[k]);
            lines << rest.join(u' ').simplified();
            lines.removeAll(QString());
        }
        // Lines past the third are dropped.
        c.card.address = singleLine(lines.value(0), CardRecord::AddressCapacity);
        c.card.address2 = singleLine(lines.value(1), CardRecord::AddressCapacity);
        c.card.address3 = singleLine(lines.value(2), CardRecord::AddressCapacity);
        // The notes cell is taken untrimmed, keeping its own line breaks.
        c.card.notes = importedNotes(cells.value(cols.notes), &summary);
        for (const auto &[column, label] : cols.extras) {
            for (const QString &value : values(cell(column)))
                addToNotes(c.card, label, value, summary);
        }
        for (const Columns::Phone &p : cols.phones) {
            QString type = p.type >= 0 ? cell(p.type) : p.fixedType;
            // Google marks the first of a kind with "* ".
            if (type.startsWith(QLatin1String("* ")))
                type = type.mid(2);
            for (const QString &value : values(cell(p.number))) {
                const QString number = singleLine(value, PhoneRecord::PhoneCapacity);
                if (number.isEmpty())
                    continue;
                PhoneRecord ph;
                ph.phone = number;
                ph.phoneType = singleLine(type, PhoneRecord::PhoneTypeCapacity);
                c.phones.push_back(ph);
            }
        }
        // A receiver that stops ends the import; cards it already took stay taken.
        if (!receiver.card(c)) {
            if (why)
                *why = QStringLiteral("stopped");
            return false;
        }
    }
    return true;
}

} // namespace norva
