/*
 * Turns typed search text into a Query of word terms and a digit string, tests a card's text
 * fields and phones against it, lists the words a search index stores for a card, and names the
 * field where a card matched. Text is folded with SortKey::fold and cut into words on the same
 * character categories on every path, so query tokens and card words compare alike. Each phone
 * number also yields one digit form per group of digits, so a number can be found from any group
 * onward. parse builds the Query that matches and foundIn take.
 */
#include "Search.h"
#include "SortKey.h"

#include <QRegularExpression>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <utility>

namespace norva::Search {

namespace {

// The characters of a word; the SQLite index's tokenizer is given the same categories.
bool wordCharacter(char32_t c)
{
    // Punctuation, separators, and math, currency and modifier symbols break words; Symbol_Other,
    // which covers emoji, does not.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_PrivateUse:
    case QChar::Symbol_Other: return true;
    default: return false;
    }
}

// The code point at i, and where the next one starts.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype *next)
{
    // A lone surrogate comes back as its own unit and advances by one.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *next = i + 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *next = i + 1;
    return c.unicode();
}

struct Word {
    QString folded;
    qsizetype start = 0; // in the text as written
    qsizetype end = 0;
};

// The words with where each stands in the text as written.
QList<Word> wordsAt(QStringView text)
{
    QList<Word> list;
    qsizetype start = -1;
    // One run of word characters can fold into several words; each gets the run's full span in the
    // written text.
    const auto close = [&](qsizetype end) {
        if (start < 0)
            return;
        for (const QString &folded : words(SortKey::fold(text.mid(start, end - start))))
            list.append({folded, start, end});
        start = -1;
    };
    for (qsizetype at = 0, next = 0; at < text.size(); at = next) {
        if (wordCharacter(codePointAt(text, at, &next)))
            start = start < 0 ? at : start;
        else
            close(at);
    }
    close(text.size());
    return list;
}

// Where the term stands in the words: the span of its words, or start -1.
std::pair<qsizetype, qsizetype> find(const Term &term, const QList<Word> &words)
{
    const qsizetype n = term.tokens.size();
    for (qsizetype k = 0; k + n <= words.size(); ++k) {
        bool all = true;
        for (qsizetype i = 0; i < n && all; ++i) {
            const QString &word = words.at(k + i).folded;
            const QString &token = term.tokens.at(i);
            // Only the last token of a plain term may be a prefix; every token of a phrase must
            // match whole. Example: the plain term ["jo"] matches "jones"; the phrase ["jo"] does
            // not.
            all = (i == n - 1 && !term.phrase) ? word.startsWith(token) : word == token;
        }
        if (all)
            return {words.at(k).start, words.at(k + n - 1).end};
    }
    return {-1, -1};
}

bool digitsMatch(const QString &digits, const QString &number)
{
    // An empty digit string never matches, so a query that is not phone-like never takes the digit
    // route.
    if (digits.isEmpty())
        return false;
    for (const QString &form : phoneDigits(number))
        if (form.startsWith(digits))
            return true;
    return false;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

struct Field {
    QString label;
    QString text;
};

QList<Field> textFields(const CardText &card)
{
    // The three address lines share one label. The list's order decides which field foundIn
    // reports when several match.
    return {{QStringLiteral("Name"), card.name},        {QStringLiteral("Contact"), card.contact},
            {QStringLiteral("Address"), card.address},  {QStringLiteral("Address"), card.address2},
            {QStringLiteral("Address"), card.address3}, {QStringLiteral("Notes"), card.notes}};
}

// A line's worth of the text around a match, on one line.
QString excerpt(const QString &text, qsizetype start, qsizetype end)
{
    constexpr qsizetype Before = 24, After = 40;
    // Example: a match at 100 to 105 in a 300-character text takes 76 to 145. Then from moves past
    // the first space after 76, if one lies before 100, and to moves back to the last space at or
    // before 145, if it lies beyond 105. So no word is cut at either side.
    qsizetype from = qMax<qsizetype>(0, start - Before), to = qMin(text.size(), end + After);
    if (from > 0) {
        const qsizetype space = text.indexOf(QLatin1Char(' '), from);
        if (space >= 0 && space < start)
            from = space + 1;
    }
    if (to < text.size()) {
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '), to);
        if (space > end)
            to = space;
    }
    // simplified joins the lines, so a notes excerpt shows on one line; an ellipsis marks each
    // side that was cut.
    QString part = text.mid(from, to - from).simplified();
    if (from > 0)
        part.prepend(QChar(0x2026));
    if (to < text.size())
        part.append(QChar(0x2026));
    return part;
}

} // namespace

QStringList words(QStringView text)
{
    // Categories are tested on the folded text, so the words come from what folding produced.
    const QString folded = SortKey::fold(text);
    QStringList list;
    QString word;
    for (qsizetype at = 0, next = 0; at < folded.size(); at = next) {
        const char32_t c = codePointAt(folded, at, &next);
        if (wordCharacter(c)) {
            word += QStringView(folded).mid(at, next - at);
        } else if (!word.isEmpty()) {
            list << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        list << word;
    return list;
}

namespace {

constexpr char16_t unitOf(QChar c)
{
    return c.unicode();
}
constexpr char16_t unitOf(char c)
{
    return uchar(c);
}

// A number's digits and where each of its groups of ASCII digits starts among them, from text
// in UTF-16 or UTF-8 alike: an ASCII digit is one unit in either.
template <typename Digits, typename Text>
std::pair<Digits, QVarLengthArray<qsizetype, 8>> digitGroups(Text number)
{
    // Written in place: this runs for every phone a file indexes.
    Digits digits(number.size(), Qt::Uninitialized);
    auto *out = digits.data();
    qsizetype count = 0;
    QVarLengthArray<qsizetype, 8> starts;
    bool inGroup = false;
    for (const auto c : number) {
        // Compares the UTF-16 unit or the byte, so only ASCII digits count.
        const bool digit = unitOf(c) >= u'0' && unitOf(c) <= u'9';
        // Example: "(01) 234-56" gives digits "0123456" with group starts 0, 2 and 5, hence the
        // forms "0123456", "23456" and "56".
        if (digit && !inGroup)
            starts.append(count);
        if (digit)
            out[count++] = c;
        inGroup = digit;
    }
    digits.truncate(count);
    return {digits, starts};
}

} // namespace

QStringList phoneDigits(QStringView number)
{
    const auto [digits, starts] = digitGroups<QString>(number);
    QStringList forms;
    for (const qsizetype start : starts)
        forms << digits.mid(start);
    return forms;
}

QByteArray phoneDigitsJoined(QByteArrayView utf8)
{
    const auto [digits, starts] = digitGroups<QByteArray>(utf8);
    qsizetype length = 0;
    // Each form adds its length plus one separator; the last one's is taken off below. Example
    // above: 8 + 6 + 3 = 17, less 1 gives the 16 bytes of "0123456 23456 56". No digits give an
    // empty array.
    for (const qsizetype start : starts)
        length += digits.size() - start + 1;
    QByteArray joined(qMax<qsizetype>(0, length - 1), Qt::Uninitialized);
    char *out = joined.data();
    for (const qsizetype start : starts) {
        if (out != joined.data())
            *out++ = ' ';
        std::memcpy(out, digits.constData() + start, size_t(digits.size() - start));
        out += digits.size() - start;
    }
    return joined;
}

std::optional<Query> parse(QStringView text, QString *why)
{
    const auto refuse = [&](const QString &reason) -> std::optional<Query> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Refuses before any scan, so the parse cost stays bounded by MaxLength.
    if (text.size() > MaxLength)
        return refuse(QStringLiteral("The text to find is too long: at most %1 characters.").arg(MaxLength));
    Query query;
    // An unmatched quote is read as a space: the phrase it would open runs on as plain words.
    QString plain;
    qsizetype quotes = text.count(QLatin1Char('"'));
    qsizetype seen = 0;
    bool inPhrase = false;
    QString phrase;
    for (const QChar c : text) {
        // A quote opens a phrase only when a later quote can close it. Example: in `a "b c` the
        // one quote fails the test and becomes a space, so "b" and "c" are plain words. With three
        // quotes, the third is left over the same way.
        if (c == QLatin1Char('"') && (inPhrase || seen + 1 < quotes)) {
            ++seen;
            if (inPhrase) {
                // A phrase without word characters adds no term.
                if (const QStringList tokens = words(phrase); !tokens.isEmpty())
                    query.terms.append({tokens, true});
                phrase.clear();
            }
            inPhrase = !inPhrase;
            // Phrase text never reaches plain; the quote itself splits plain words on either side.
            plain += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('"')) {
            ++seen;
            plain += QLatin1Char(' ');
        } else if (inPhrase) {
            phrase += c;
        } else {
            plain += c;
        }
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // A chunk that words() splits further, such as one with an inner apostrophe, stays one term
    // whose tokens must be consecutive words.
    for (const QString &chunk : plain.split(spaces, Qt::SkipEmptyParts))
        if (const QStringList tokens = words(chunk); !tokens.isEmpty())
            query.terms.append({tokens, false});
    // Phone digits: a query of digits and the marks phone numbers are written with, and nothing else.
    const bool phoneLike = quotes == 0 && std::all_of(text.begin(), text.end(), [](QChar c) {
                               return isAsciiDigit(c) || c.isSpace() || QStringView(u"()+-./").contains(c);
                           });
    if (phoneLike) {
        for (const QChar c : text)
            if (isAsciiDigit(c))
                query.digits += c;
    }
    // A query of marks alone, such as "+-", has no terms and is refused even when phone-like.
    if (query.terms.isEmpty())
        return refuse(QStringLiteral("Type a word or a number to find."));
    if (query.terms.size() > MaxTerms)
        return refuse(QStringLiteral("Too many words to find: at most %1.").arg(MaxTerms));
    return query;
}

bool matches(const Query &query, const CardText &card)
{
    // Word lists per field: the text fields, then for each phone its number, its type and its
    // digit forms. The forms carry no position.
    QList<QList<Word>> fields;
    for (const Field &field : textFields(card))
        fields << wordsAt(field.text);
    bool byDigits = false;
    for (const CardText::Phone &phone : card.phones) {
        fields << wordsAt(phone.number) << wordsAt(phone.type);
        QList<Word> forms;
        for (const QString &form : phoneDigits(phone.number))
            forms.append({form, 0, 0});
        fields << forms;
        byDigits = byDigits || digitsMatch(query.digits, phone.number);
    }
    // A digit match on any phone accepts the card whatever the terms.
    if (byDigits)
        return true;
    // Every term must be found, each within a single field; different terms may match different
    // fields.
    for (const Term &term : query.terms) {
        bool found = false;
        for (const QList<Word> &field : std::as_const(fields))
            found = found || find(term, field).first >= 0;
        if (!found)
            return false;
    }
    return true;
}

QStringList indexWords(const CardText &card)
{
    QStringList list;
    const auto add = [&](QStringView text) {
        for (const Word &word : wordsAt(text))
            list << word.folded;
    };
    for (const Field &field : textFields(card))
        add(field.text);
    for (const CardText::Phone &phone : card.phones) {
        add(phone.number);
        add(phone.type);
        list << phoneDigits(phone.number);
    }
    // Sorted and deduplicated, so each word is indexed once per card.
    list.sort();
    list.removeDuplicates();
    return list;
}

QString foundIn(const Query &query, const CardText &card)
{
    // Text fields are tried before phones, in textFields order; the first term found wins.
    for (const Field &field : textFields(card)) {
        const QList<Word> words = wordsAt(field.text);
        for (const Term &term : query.terms) {
            const auto [start, end] = find(term, words);
            if (start >= 0)
                return field.label + QStringLiteral(": ") + excerpt(field.text, start, end);
        }
    }
    for (const CardText::Phone &phone : card.phones) {
        bool found = digitsMatch(query.digits, phone.number);
        QList<Word> forms;
        for (const QString &form : phoneDigits(phone.number))
            forms.append({form, 0, 0});
        for (const Term &term : query.terms)
            found = found || find(term, wordsAt(phone.number)).first >= 0 || find(term, wordsAt(phone.type)).first >= 0
                || find(term, forms).first >= 0;
        // The number and type are trimmed; a blank type is left out. Nothing found gives an empty
        // string.
        if (found)
            return phone.type.trimmed().isEmpty()
                ? QStringLiteral("Phone: %1").arg(phone.number.trimmed())
                : QStringLiteral("Phone: %1 (%2)").arg(phone.number.trimmed(), phone.type.trimmed());
    }
    return {};
}

} // namespace norva::Search
