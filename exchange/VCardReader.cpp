#include "VCardReader.h"

#include "TextDecoding.h"
#include "VCardWriter.h"

#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QStringTokenizer>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace norva {

namespace {

// The parameters a card is read from; any other is passed over.
enum class Param { Type, Pref, Encoding, Charset, Label, NorvaType, NorvaPriority, Count };

// A property's values of those parameters, each in its own place: every TYPE and ENCODING, the
// first of any other (no card field reads a second), kept without a list.
class Params {
public:
    const QStringList &types() const { return m_types; }
    const QStringList &encodings() const { return m_encodings; }
    QString first(Param name) const { return m_firsts[size_t(name)]; }
    void add(Param name, QString value)
    {
        if (name == Param::Type)
            m_types << std::move(value);
        else if (name == Param::Encoding)
            m_encodings << std::move(value);
        else if (!m_given[size_t(name)]) {
            m_firsts[size_t(name)] = std::move(value);
            m_given[size_t(name)] = true;
        }
    }

private:
    QStringList m_types, m_encodings;
    std::array<QString, size_t(Param::Count)> m_firsts;
    std::array<bool, size_t(Param::Count)> m_given{};
};

// The properties a card is read from (FN and after), and BEGIN, END and VERSION; the values and
// parameters of any other property are never looked at.
enum class Kind { Other, Begin, End, Version, FN, N, Org, Adr, Note, Tel, Email, Url, Bday, Title };

struct Property {
    Kind kind = Kind::Other;
    Params params; // bare 2.1 words go to TYPE
    QString value; // decoded, still escaped
};

// A name as a file writes it, in any case, against one in upper case.
bool sameName(QByteArrayView name, std::string_view upper)
{
    if (name.size() != qsizetype(upper.size()))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? char(c - 32) : c) != upper[size_t(i)])
            return false;
    }
    return true;
}

Kind kindOf(QByteArrayView name)
{
    static constexpr std::pair<std::string_view, Kind> Names[] = {
        {"BEGIN", Kind::Begin},    {"END", Kind::End}, {"FN", Kind::FN},     {"N", Kind::N},
        {"ORG", Kind::Org},        {"ADR", Kind::Adr}, {"NOTE", Kind::Note}, {"TEL", Kind::Tel},
        {"EMAIL", Kind::Email},    {"URL", Kind::Url}, {"BDAY", Kind::Bday}, {"TITLE", Kind::Title},
        {"VERSION", Kind::Version}};
    for (const auto &[known, kind] : Names)
        if (sameName(name, known))
            return kind;
    return Kind::Other;
}

// The parameter read by that name, in any case; nothing for another.
std::optional<Param> paramOf(QByteArrayView name)
{
    static constexpr std::pair<std::string_view, Param> Names[] = {{"TYPE", Param::Type},
                                                                   {"PREF", Param::Pref},
                                                                   {"ENCODING", Param::Encoding},
                                                                   {"CHARSET", Param::Charset},
                                                                   {"LABEL", Param::Label},
                                                                   {"X-NORVA-TYPE", Param::NorvaType},
                                                                   {"X-NORVA-PRIORITY", Param::NorvaPriority}};
    for (const auto &[known, param] : Names)
        if (sameName(name, known))
            return param;
    return std::nullopt;
}

struct LogicalLine {
    QByteArray bytes;
    int line = 0;         // of its first physical line
    bool tooLong = false; // longer than MaxImportedLine: only its first part is held
};

bool isQuotedPrintable(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0
        && QLatin1StringView(line.constData(), colon)
               .contains(QLatin1StringView("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
}

// Physical lines joined, one logical line at a time: a line that starts with a blank continues
// the one before; a quoted-printable value that ends in '=' continues on the next line.
class Unfolder {
public:
    explicit Unfolder(QIODevice &in) : m_lines(in, MaxImportedLine + 2) { m_have = physical(m_next); }

    bool next(LogicalLine &out)
    {
        if (!m_have)
            return false;
        // The buffers change places: neither is shared, so neither is made again.
        out.bytes.swap(m_next);
        out.line = m_number;
        out.tooLong = m_nextTooLong;
        while ((m_have = physical(m_next))) {
            QByteArrayView more;
            if (m_next.startsWith(' ') || m_next.startsWith('\t')) {
                more = QByteArrayView(m_next).sliced(1);
            } else if (out.bytes.endsWith('=') && isQuotedPrintable(out.bytes)) {
                out.bytes.chop(1);
                more = m_next;
            } else {
                break;
            }
            // Past the limit only the end of the line is looked for.
            if (m_nextTooLong || out.bytes.size() + more.size() > MaxImportedLine)
                out.tooLong = true;
            else
                out.bytes += more;
        }
        return true;
    }

private:
    // The next line, of which no more than MaxImportedLine is kept.
    bool physical(QByteArray &line)
    {
        if (m_lines.atEnd())
            return false;
        QByteArrayView piece = m_lines.next();
        const bool ended = piece.endsWith('\n');
        // A byte order mark before BEGIN is no part of the property's name.
        if (m_number == 0 && piece.startsWith("\xEF\xBB\xBF"))
            piece = piece.sliced(3);
        if (piece.endsWith('\n'))
            piece.chop(1);
        if (piece.endsWith('\r'))
            piece.chop(1);
        line.resize(piece.size());
        std::memcpy(line.data(), piece.data(), size_t(piece.size()));
        m_nextTooLong = false;
        while (!ended && !m_lines.atEnd()) {
            // The rest of a longer line is read in pieces and dropped.
            m_nextTooLong = true;
            if (m_lines.next().endsWith('\n'))
                break;
        }
        ++m_number;
        return true;
    }

    BoundedLines m_lines;
    QByteArray m_next;
    int m_number = 0;
    bool m_have = false;
    bool m_nextTooLong = false;
};

QByteArray quotedPrintable(QByteArrayView in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            const QByteArray hex = QByteArray(in.data() + i + 1, 2);
            bool ok = false;
            const int v = hex.toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Splits at sep outside double quotes; the parts are views of text. A property has a few.
using Parts = QVarLengthArray<QByteArrayView, 8>;

Parts splitOutsideQuotes(QByteArrayView text, char sep)
{
    Parts parts;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == sep && !quoted) {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

// A parameter's value decoded, without its quotes and RFC 6868's escapes. The quotes are ASCII
// in either encoding: they come off before the value is decoded, which then is the result.
QString parameterValue(QByteArrayView raw, TextEncoding encoding)
{
    if (raw.size() >= 2 && raw.startsWith('"') && raw.endsWith('"'))
        raw = raw.sliced(1, raw.size() - 2);
    const QString decoded = decodeText(raw, encoding);
    qsizetype at = decoded.indexOf(u'^');
    if (at < 0)
        return decoded;
    const QStringView v = decoded;
    QString out;
    out.reserve(v.size());
    qsizetype from = 0;
    for (; at >= 0 && at + 1 < v.size(); at = v.indexOf(u'^', at + 1)) {
        const QChar n = v[at + 1];
        const QChar meant = n == u'n' || n == u'N' ? QChar(u'\n') : n == u'\'' ? QChar(u'"') : n;
        if (meant != n || n == u'^') {
            out += v.sliced(from, at - from);
            out += meant;
            from = at + 2;
            ++at; // the escaped character is not looked at again
        }
    }
    out += v.sliced(from);
    return out;
}

bool parseProperty(const QByteArray &line, TextEncoding encoding, Property &p)
{
    // The colon that ends the name and parameters lies outside quotes.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon <= 0)
        return false;
    const Parts head = splitOutsideQuotes(QByteArrayView(line).first(colon), ';');
    const QByteArrayView grouped = head.first().trimmed();
    const QByteArrayView name = grouped.sliced(grouped.lastIndexOf('.') + 1);
    if (name.isEmpty())
        return false;
    p.kind = kindOf(name);
    if (p.kind == Kind::Other)
        return true;
    for (qsizetype i = 1; i < head.size(); ++i) {
        // The name before '=' is ASCII in either encoding; only the value is decoded.
        const qsizetype eq = head[i].indexOf('=');
        if (eq >= 0) {
            const std::optional<Param> read = paramOf(head[i].first(eq).trimmed());
            if (!read)
                continue;
            const QByteArrayView raw = head[i].sliced(eq + 1);
            // TYPE lists come as TYPE=a,b or TYPE="a,b".
            if (*read == Param::Type) {
                const QString types = parameterValue(raw, encoding);
                if (!types.contains(u','))
                    p.params.add(Param::Type, types.trimmed().toLower());
                else
                    for (const QString &v : types.split(u','))
                        p.params.add(Param::Type, v.trimmed().toLower());
            } else {
                p.params.add(*read, parameterValue(raw, encoding));
            }
            continue;
        }
        const QString word = decodeText(head[i], encoding).trimmed().toUpper();
        if (word == QLatin1String("QUOTED-PRINTABLE") || word == QLatin1String("BASE64")
            || word == QLatin1String("8BIT"))
            p.params.add(Param::Encoding, word);
        else
            p.params.add(Param::Type, word.toLower());
    }
    const QByteArrayView rawValue = QByteArrayView(line).sliced(colon + 1);
    const QStringList &enc = p.params.encodings();
    const QString charset = p.params.first(Param::Charset);
    if (enc.contains(QStringLiteral("QUOTED-PRINTABLE"), Qt::CaseInsensitive))
        p.value = decodeCharset(quotedPrintable(rawValue), charset, encoding);
    else if (!charset.isEmpty())
        p.value = decodeCharset(rawValue, charset, encoding);
    else
        p.value = decodeText(rawValue, encoding);
    return true;
}

// A value's text with its escapes undone: "\n" a line break, a backslash before anything else
// that character; a backslash at the very end stays.
QString unescaped(QStringView value)
{
    qsizetype at = value.indexOf(u'\\');
    if (at < 0)
        return value.toString();
    QString out;
    out.reserve(value.size());
    qsizetype from = 0;
    for (; at >= 0 && at + 1 < value.size(); at = value.indexOf(u'\\', from)) {
        out += value.sliced(from, at - from);
        const QChar n = value[at + 1];
        if (n == u'n' || n == u'N')
            out += QLatin1StringView("\r\n");
        else
            out += n;
        from = at + 2;
    }
    out += value.sliced(from);
    return out;
}

QString text(const QString &value)
{
    return value.contains(u'\\') ? unescaped(value) : value;
}

// The components of a structured value, unescaped.
QStringList components(const QString &value)
{
    if (!value.contains(u'\\'))
        return value.split(u';');
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\')
            ++i; // an escaped character is never a separator
        else if (value[i] == u';') {
            parts << unescaped(QStringView(value).sliced(start, i - start));
            start = i + 1;
        }
    }
    parts << unescaped(QStringView(value).sliced(qMin(start, value.size())));
    return parts;
}

// "family;given;additional;prefix;suffix" as a person would write it.
QString personName(const QString &value)
{
    // A name without escapes, as most are, is read where it lies.
    const bool escaped = value.contains(u'\\');
    const QStringList unescapedParts = escaped ? components(value) : QStringList();
    QVarLengthArray<QStringView, 8> n;
    if (escaped) {
        for (const QString &part : unescapedParts)
            n.append(part);
    } else {
        for (const QStringView part : QStringTokenizer(value, u';'))
            n.append(part);
    }
    QString name;
    for (int i : {3, 1, 2, 0, 4}) {
        const QStringView w = i < n.size() ? n.at(i).trimmed() : QStringView();
        if (w.isEmpty())
            continue;
        if (!name.isEmpty())
            name += u' ';
        const qsizetype from = name.size();
        name += w;
        std::replace(name.begin() + from, name.end(), u',', u' ');
    }
    return name;
}

QString phoneTypeOf(const QStringList &types)
{
    if (types.size() == 1 && !types.first().isEmpty() && types.first() != QLatin1String("pref")) { // the usual
        const QString word = phoneTypeOfVCard(types.first());
        return !word.isEmpty() || types.first().startsWith(QLatin1String("x-")) ? word : types.first().toUpper();
    }
    QStringList known, other;
    for (const QString &t : types) {
        if (t == QLatin1String("pref") || t.isEmpty())
            continue;
        const QString word = phoneTypeOfVCard(t);
        if (!word.isEmpty())
            known << word;
        else if (!t.startsWith(QLatin1String("x-")))
            other << t.toUpper();
    }
    if (known.size() > 1) {
        known.removeAll(QStringLiteral("VOICE"));
        known.removeDuplicates();
    }
    return !known.isEmpty() ? known.join(u' ') : other.value(0);
}

ExchangeCard cardOf(const std::vector<Property> &props, ExchangeSummary &summary)
{
    ExchangeCard c;
    QStringList names;
    QString n, org;
    bool hasOrg = false;
    bool hasAddress = false;
    struct Phone {
        PhoneRecord record;
        int pref;
    };
    std::vector<Phone> phones;
    // Values without a place on the card, for its Notes after the NOTE.
    QList<std::pair<QString, QString>> extras;
    for (const Property &p : props) {
        if (p.kind == Kind::FN) {
            names << text(p.value);
        } else if (p.kind == Kind::N) {
            if (n.isEmpty())
                n = personName(p.value);
        } else if (p.kind == Kind::Org) {
            const QStringList units = components(p.value);
            QStringList named = units;
            named.removeAll(QString());
            // The name holds what fits of the first unit; a longer one, the other units and a
            // second ORG go into Notes.
            if (hasOrg || named.size() > 1
                || singleLine(units.value(0), CardRecord::NameCapacity)
                    != singleLine(units.value(0), CardRecord::NotesCapacity))
                extras << std::pair{QStringLiteral("Organization"), named.join(QStringLiteral(", "))};
            if (!hasOrg)
                org = units.value(0);
            hasOrg = true;
        } else if (p.kind == Kind::Email) {
            extras << std::pair{QStringLiteral("E-mail"), text(p.value)};
        } else if (p.kind == Kind::Url) {
            extras << std::pair{QStringLiteral("Web"), text(p.value)};
        } else if (p.kind == Kind::Bday) {
            extras << std::pair{QStringLiteral("Birthday"), text(p.value)};
        } else if (p.kind == Kind::Title) {
            extras << std::pair{QStringLiteral("Title"), text(p.value)};
        } else if (p.kind == Kind::Adr && !hasAddress) {
            hasAddress = true;
            QStringList lines;
            const QString label = p.params.first(Param::Label);
            if (!label.isEmpty()) {
                // Its lines as they are, without a list in between; only three are kept.
                for (QStringView line : QStringTokenizer(label, u'\n')) {
                    if (line.endsWith(u'\r'))
                        line.chop(1);
                    lines << line.toString();
                    if (lines.size() == 3)
                        break;
                }
            } else {
                const QStringList a = components(p.value);
                const QString street = QStringList{a.value(1), a.value(2)}.join(u' ').trimmed();
                const QString town = QStringList{a.value(5), a.value(3), a.value(4)}.join(u' ').simplified();
                lines = QStringList{a.value(0).isEmpty() ? street : a.value(0) + u' ' + street, town, a.value(6)};
                lines.removeAll(QString());
            }
            c.card.address = singleLine(lines.value(0), CardRecord::AddressCapacity);
            c.card.address2 = singleLine(lines.value(1), CardRecord::AddressCapacity);
            c.card.address3 = singleLine(lines.value(2), CardRecord::AddressCapacity);
        } else if (p.kind == Kind::Note) {
            c.card.notes =
                c.card.notes.isEmpty() ? text(p.value) : c.card.notes + QStringLiteral("\r\n") + text(p.value);
        } else if (p.kind == Kind::Tel) {
            Phone ph;
            QString number = text(p.value);
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            ph.record.phone = singleLine(number, PhoneRecord::PhoneCapacity);
            const QStringList &types = p.params.types();
            const QString own = p.params.first(Param::NorvaType);
            ph.record.phoneType = singleLine(own.isEmpty() ? phoneTypeOf(types) : own, PhoneRecord::PhoneTypeCapacity);
            bool ok = false;
            ph.pref = p.params.first(Param::Pref).toInt(&ok);
            if (!ok)
                ph.pref = types.contains(QStringLiteral("pref")) ? 1 : 101;
            // Without our own priority, phones keep the PREF order through their numbers.
            const QString priority = p.params.first(Param::NorvaPriority);
            if (!priority.isEmpty())
                ph.record.priority = priority.left(1);
            if (!ph.record.phone.isEmpty())
                phones.push_back(ph);
        }
    }
    if (hasOrg) {
        c.card.name = org;
        const auto other = std::find_if(names.begin(), names.end(), [&](const QString &fn) { return fn != org; });
        c.card.contact = other != names.end() ? *other : n;
    } else {
        c.card.name = names.value(0).isEmpty() ? n : names.value(0);
    }
    c.card.name = singleLine(c.card.name, CardRecord::NameCapacity);
    c.card.contact = singleLine(c.card.contact, CardRecord::ContactCapacity);
    c.card.notes = importedNotes(c.card.notes, &summary);
    for (const auto &[label, value] : extras)
        addToNotes(c.card, label, value, summary);
    std::stable_sort(phones.begin(), phones.end(), [](const Phone &a, const Phone &b) { return a.pref < b.pref; });
    for (Phone &ph : phones)
        c.phones.push_back(ph.record);
    return c;
}

} // namespace

bool readVCards(QIODevice &in, TextEncoding encoding, CardReceiver &to, ExchangeSummary &summary)
{
    CountingReceiver receiver(to, summary);
    bool inCard = false, broken = false;
    int begin = 0;
    std::vector<Property> props;
    // What one card holds is bounded: only the properties a card reads, no phones past its
    // limit, and no more text than any card could take.
    qsizetype held = 0;
    int tels = 0;
    auto keep = [&](Property &p, const std::vector<Property> &, ExchangeSummary &counts) {
        if (p.kind < Kind::FN) // no field of a card
            return false;
        if (p.kind == Kind::Tel) {
            if (tels++ >= MaxPhonesPerCard) {
                ++counts.phonesOverLimit;
                return false;
            }
            return true;
        }
        // No field holds more than the notes, escapes doubling it at most.
        p.value.truncate(4 * CardRecord::NotesCapacity);
        if ((held += p.value.size()) > MaxImportedLine) {
            ++counts.notesFull;
            return false;
        }
        return true;
    };
    // Lines come in order, so a line told twice is told right after itself.
    auto skip = [&](int line) {
        if (summary.skippedLines.isEmpty() || summary.skippedLines.last() != line)
            summary.skippedLines << line;
    };
    Unfolder lines(in);
    LogicalLine l;
    while (lines.next(l)) {
        if (QByteArrayView(l.bytes).trimmed().isEmpty())
            continue;
        Property p;
        const bool ok = parseProperty(l.bytes, encoding, p);
        // Only BEGIN and END look at their value.
        const auto isVCard = [&p] {
            return p.value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0;
        };
        if (ok && p.kind == Kind::Begin && isVCard()) {
            if (inCard)
                skip(begin); // no END before this BEGIN
            inCard = true;
            broken = false;
            begin = l.line;
            props.clear();
            held = 0;
            tels = 0;
        } else if (ok && p.kind == Kind::End && isVCard()) {
            if (!inCard) {
                skip(l.line);
                continue;
            }
            inCard = false;
            if (broken) {
                skip(begin);
                continue;
            }
            if (!receiver.card(cardOf(props, summary)))
                return false;
        } else if (!inCard) {
            skip(l.line);
        } else if (l.tooLong) {
            ++summary.tooLong; // a value longer than any card holds: the card without it
        } else if (!ok) {
            broken = true;
        } else if (keep(p, props, summary)) {
            props.push_back(std::move(p));
        }
    }
    if (inCard)
        skip(begin);
    std::sort(summary.skippedLines.begin(), summary.skippedLines.end());
    return true;
}

} // namespace norva
