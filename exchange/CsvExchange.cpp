#include "CsvExchange.h"

#include "TextDecoding.h"

#include <QIODevice>
#include <QRegularExpression>

namespace norva {

QStringList csvExportHeader(int phones)
{
    QStringList header{QStringLiteral("Name"),      QStringLiteral("Contact"),   QStringLiteral("Address 1"),
                       QStringLiteral("Address 2"), QStringLiteral("Address 3"), QStringLiteral("Notes")};
    for (int i = 1; i <= phones; ++i)
        header << QStringLiteral("Phone %1").arg(i) << QStringLiteral("Type %1").arg(i);
    return header;
}

QStringList csvExportRow(const ExchangeCard &card, int phones)
{
    const CardRecord &c = card.card;
    QStringList row{c.name, c.contact, c.address, c.address2, c.address3, c.notes};
    for (int i = 0; i < phones; ++i) {
        if (size_t(i) < card.phones.size())
            row << card.phones[size_t(i)].phone << card.phones[size_t(i)].phoneType;
        else
            row << QString() << QString();
    }
    return row;
}

QByteArray csvLine(const QStringList &cells)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        const QString &c = cells[i];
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

CsvRows::CsvRows(QIODevice &in, TextEncoding encoding) : m_in(in), m_encoding(encoding)
{
    // The separator the first line uses more, outside quotes: the pieces of that line are kept
    // for reading it.
    int commas = 0, semicolons = 0;
    bool quoted = false;
    QString piece;
    do {
        piece = decodeText(m_in.readLine(), m_encoding);
        m_firstPieces.push_back(piece);
        for (QChar c : piece) {
            if (c == u'"')
                quoted = !quoted;
            else if (!quoted && (c == u'\n' || c == u'\r'))
                break;
            else if (!quoted && c == u',')
                ++commas;
            else if (!quoted && c == u';')
                ++semicolons;
        }
    } while (quoted && !piece.isEmpty());
    m_separator = semicolons > commas ? u';' : u',';
    m_row.line = 1;
}

bool CsvRows::next(CsvRow &row)
{
    while (m_ready.empty()) {
        QString piece;
        if (!m_firstPieces.empty()) {
            piece = std::move(m_firstPieces.front());
            m_firstPieces.pop_front();
        } else if (!m_in.atEnd()) {
            piece = decodeText(m_in.readLine(), m_encoding);
        } else {
            finish();
            break;
        }
        take(piece);
    }
    if (m_ready.empty())
        return false;
    row = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

void CsvRows::take(const QString &text)
{
    // A field of more than this is no card's: its row is skipped, and only its end is looked for.
    constexpr qsizetype MaxCell = 1 << 20;
    auto add = [&](QChar c) {
        if (m_cell.size() < MaxCell)
            m_cell += c;
        else
            m_row.tooLong = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (m_quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    add(u'"');
                    ++i;
                } else {
                    m_quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++m_line;
                add(c);
            }
        } else if (c == u'"' && m_cell.isEmpty() && !m_wasQuoted) {
            m_quoted = m_wasQuoted = true;
            m_quoteLine = m_line;
        } else if (c == m_separator) {
            m_row.cells << m_cell;
            m_cell.clear();
            m_wasQuoted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            m_row.cells << m_cell;
            m_ready.push_back(std::move(m_row));
            m_row = {};
            m_cell.clear();
            m_wasQuoted = false;
            m_row.line = ++m_line;
        } else {
            add(c);
        }
    }
}

void CsvRows::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_quoted) {
        m_unclosedAt = m_quoteLine;
        return;
    }
    if (!m_cell.isEmpty() || !m_row.cells.isEmpty()) {
        m_row.cells << m_cell;
        m_ready.push_back(std::move(m_row));
    }
}

namespace {

// What a column of a known header holds.
struct Columns {
    int name = -1, contact = -1, org = -1, display = -1, first = -1, middle = -1, last = -1, notes = -1;
    int address[3] = {-1, -1, -1};
    QList<int> addressParts; // street, city, region, code, country of another program
    struct Phone {
        int number, type;      // type -1: fixed by the column's own name
        QString fixedType;
    };
    QList<Phone> phones;

    bool any() const
    {
        return name >= 0 || contact >= 0 || org >= 0 || display >= 0 || first >= 0 || last >= 0
            || !phones.isEmpty() || notes >= 0;
    }
};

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
    if (l.contains(QLatin1String("business")) || l.contains(QLatin1String("work")) || l.contains(QLatin1String("company")))
        return QStringLiteral("WORK");
    return {};
}

Columns columnsOf(const QStringList &header)
{
    Columns c;
    static const QRegularExpression ours(QStringLiteral("^(phone|type) (\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression google(QStringLiteral("^phone (\\d+) - (value|type)$"), QRegularExpression::CaseInsensitiveOption);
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
        if (is({"name", "full name"}))
            c.name = i;
        else if (is({"contact", "contact person"}))
            c.contact = i;
        else if (is({"company", "organization", "organisation", "organization 1 - name", "company name"}))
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
        else if (is({"business street", "work address", "address 1 - street", "home street", "home address",
                     "business city", "work city", "address 1 - city", "home city", "business state", "work state",
                     "address 1 - region", "home state", "business postal code", "work zipcode",
                     "address 1 - postal code", "home postal code", "home zipcode", "business country/region",
                     "work country", "address 1 - country", "home country/region", "home country"}))
            c.addressParts << i;
        else if (is({"type", "phone type"}))
            plainType = i;
        else if ((m = ours.match(h)).hasMatch()) {
            auto &p = numbered[m.captured(2).toInt()];
            (m.captured(1).toLower() == QLatin1String("phone") ? p.first : p.second) = i + 1;
        } else if ((m = google.match(h)).hasMatch()) {
            auto &p = numbered[m.captured(1).toInt()];
            (m.captured(2).toLower() == QLatin1String("value") ? p.first : p.second) = i + 1;
        } else if ((l.contains(QLatin1String("phone")) || l.contains(QLatin1String("fax"))
                    || l.contains(QLatin1String("mobile")) || l.contains(QLatin1String("pager")))
                   && !l.contains(QLatin1String("type"))) {
            if (is({"phone", "phone number", "telephone"}))
                plainPhone = int(c.phones.size());
            c.phones << Columns::Phone{i, -1, typeOfHeader(h)};
        }
    }
    if (plainPhone >= 0 && plainType >= 0)
        c.phones[plainPhone].type = plainType;
    for (auto it = numbered.begin(); it != numbered.end(); ++it) {
        if (it->first > 0)
            c.phones << Columns::Phone{it->first - 1, it->second - 1, {}};
    }
    return c;
}

} // namespace

bool readCsvCards(QIODevice &in, TextEncoding encoding, CardReceiver &to, ExchangeSummary &summary, QString *why)
{
    CountingReceiver receiver(to, summary);
    CsvRows rows(in, encoding);
    CsvRow row;
    if (!rows.next(row)) {
        if (why)
            *why = QStringLiteral("the file holds no header line");
        return false;
    }
    const Columns cols = columnsOf(row.cells);
    if (!cols.any()) {
        if (why)
            *why = QStringLiteral("its header names no column of a phone book (such as Name or Phone 1)");
        return false;
    }
    while (rows.next(row)) {
        const QStringList &cells = row.cells;
        if (row.tooLong) {
            summary.skippedLines << row.line;
            continue;
        }
        auto cell = [&](int i) { return i >= 0 ? cells.value(i).trimmed() : QString(); };
        // A blank line is no card; a row of empty cells is a blank card, as we export one.
        if (cells.size() == 1 && cells.front().trimmed().isEmpty())
            continue;
        ExchangeCard c;
        QString person = cell(cols.display);
        if (person.isEmpty())
            person = QStringList{cell(cols.first), cell(cols.middle), cell(cols.last)}.join(u' ').simplified();
        // Our own columns say what is the name; in another program's the company is the card's
        // name and the person its contact.
        if (cols.name >= 0 && (cols.contact >= 0 || cell(cols.org).isEmpty())) {
            c.card.name = cell(cols.name);
            c.card.contact = cell(cols.contact);
        } else if (!cell(cols.org).isEmpty()) {
            c.card.name = cell(cols.org);
            c.card.contact = cols.name >= 0 ? cell(cols.name) : person;
        } else {
            c.card.name = person;
        }
        if (c.card.contact.isEmpty() && cols.contact >= 0)
            c.card.contact = cell(cols.contact);
        c.card.name = singleLine(c.card.name, CardRecord::NameCapacity);
        c.card.contact = singleLine(c.card.contact, CardRecord::ContactCapacity);
        QStringList lines;
        if (cols.address[0] >= 0 || cols.address[1] >= 0 || cols.address[2] >= 0) {
            for (int a : cols.address)
                lines << cell(a);
        } else if (!cols.addressParts.isEmpty()) {
            QString street = cell(cols.addressParts.value(0));
            lines = street.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
            QStringList rest;
            for (qsizetype k = 1; k < cols.addressParts.size() && k < 5; ++k)
                rest << cell(cols.addressParts[k]);
            lines << rest.join(u' ').simplified();
            lines.removeAll(QString());
        }
        c.card.address = singleLine(lines.value(0), CardRecord::AddressCapacity);
        c.card.address2 = singleLine(lines.value(1), CardRecord::AddressCapacity);
        c.card.address3 = singleLine(lines.value(2), CardRecord::AddressCapacity);
        c.card.notes = importedNotes(cells.value(cols.notes));
        for (const Columns::Phone &p : cols.phones) {
            const QString number = singleLine(cell(p.number), PhoneRecord::PhoneCapacity);
            if (number.isEmpty())
                continue;
            PhoneRecord ph;
            ph.phone = number;
            ph.phoneType = singleLine(p.type >= 0 ? cell(p.type) : p.fixedType, PhoneRecord::PhoneTypeCapacity);
            c.phones.push_back(ph);
        }
        if (!receiver.card(c)) {
            if (why)
                *why = QStringLiteral("stopped");
            return false;
        }
    }
    if (rows.unclosedAt() > 0)
        summary.skippedLines << rows.unclosedAt();
    return true;
}

} // namespace norva
