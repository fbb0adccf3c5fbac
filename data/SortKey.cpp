#include "SortKey.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <iterator>

namespace norva::SortKey {

namespace {

// Characters assigned later than this are kept as they are: how a later Qt decomposes or folds
// them must not reach keys already stored.
constexpr QChar::UnicodeVersion PinnedUnicode = QChar::Unicode_13_0;

struct Range {
    char32_t first, last;
};
constexpr Range Marks[] = {
#include "SortKeyMarks.inc"
};

bool isMark(char32_t c)
{
    if (c < 0x0300)
        return false;
    const auto it = std::upper_bound(std::begin(Marks), std::end(Marks), c,
                                     [](char32_t value, const Range &r) { return value < r.first; });
    return it != std::begin(Marks) && c <= std::prev(it)->last;
}

bool pinned(char32_t c)
{
    const QChar::UnicodeVersion version = QChar::unicodeVersion(c);
    return version != QChar::Unicode_Unassigned && version <= PinnedUnicode;
}

// What a folded character becomes when it is more than one, or one the rule spells out:
// the multi-character mappings of full case folding left after decomposition, then the
// letters without a decomposition.
const char16_t *spelledOut(char32_t c)
{
    switch (c) {
    case 0x00DF: return u"ss";      // ß (ẞ folds to it)
    case 0x0149: return u"\u02BCn"; // ŉ
    case 0x0587: return u"\u0565\u0582";
    case 0x1E9A: return u"a\u02BE"; // ẚ
    case 0xFB00: return u"ff";
    case 0xFB01: return u"fi";
    case 0xFB02: return u"fl";
    case 0xFB03: return u"ffi";
    case 0xFB04: return u"ffl";
    case 0xFB05:
    case 0xFB06: return u"st";
    case 0xFB13: return u"\u0574\u0576";
    case 0xFB14: return u"\u0574\u0565";
    case 0xFB15: return u"\u0574\u056B";
    case 0xFB16: return u"\u057E\u0576";
    case 0xFB17: return u"\u0574\u056D";
    case 0x00E6: return u"ae"; // æ
    case 0x0153: return u"oe"; // œ
    case 0x00F8: return u"o";  // ø
    case 0x0142: return u"l";  // ł
    case 0x0111: return u"d";  // đ
    case 0x00FE: return u"th"; // þ
    case 0x0131: return u"i";  // ı
    default: return nullptr;
    }
}

void append(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

char16_t asciiLower(char16_t c)
{
    return foldAscii(c);
}

// A UTF-16 code unit placed so that units compare as their code points: surrogates (which
// stand for code points above U+FFFF) after U+E000..U+FFFF.
char16_t codePointOrder(char16_t c)
{
    if (c >= 0xE000)
        return char16_t(c - 0x800);
    if (c >= 0xD800)
        return char16_t(c + 0x2000);
    return c;
}

// The folds of the Latin letters, one character each, worked out once by the rule: a text of
// ASCII and these alone folds character by character, as none of them is a combining mark that
// decomposition would move.
constexpr char16_t LatinFirst = 0x80, LatinEnd = 0x250;

const std::array<QString, LatinEnd - LatinFirst> &latinFolds()
{
    static const std::array<QString, LatinEnd - LatinFirst> folds = [] {
        std::array<QString, LatinEnd - LatinFirst> made;
        for (char16_t c = LatinFirst; c < LatinEnd; ++c)
            if (QChar(c).combiningClass() == 0) // else left empty: the text goes by the rule
                made[c - LatinFirst] = foldByRule(QStringView(&c, 1));
        return made;
    }();
    return folds;
}

} // namespace

QString fold(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype at = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < LatinFirst) {
            to[at++] = QChar(asciiLower(u));
            continue;
        }
        if (u >= LatinEnd)
            return foldByRule(text);
        const QString &folded = latinFolds()[u - LatinFirst];
        if (folded.isEmpty())
            return foldByRule(text);
        const qsizetype needed = at + folded.size() + (text.size() - i - 1);
        if (needed > out.size()) { // a letter spelled out in two
            out.resize(needed);
            to = out.data();
        }
        for (const QChar f : folded)
            to[at++] = f;
    }
    out.truncate(at);
    return out;
}

QString foldByRule(QStringView text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    QString out;
    out.reserve(text.size());
    if (ascii) {
        for (QChar c : text)
            out += QChar(asciiLower(c.unicode()));
        return out;
    }
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D, PinnedUnicode);
    const qsizetype n = decomposed.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && decomposed.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), decomposed.at(++i).unicode());
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter; // as the text is stored
        if (c < 0x80) {
            out += QChar(asciiLower(char16_t(c)));
            continue;
        }
        if (!pinned(c)) {
            append(out, c);
            continue;
        }
        if (isMark(c))
            continue;
        c = QChar::toCaseFolded(c);
        if (const char16_t *spelled = spelledOut(c))
            out += QString::fromUtf16(spelled);
        else
            append(out, c);
    }
    return out;
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca != cb)
            return codePointOrder(ca) < codePointOrder(cb) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compare(QStringView a, QStringView b)
{
    if (const int folded = compareCodePoints(fold(a), fold(b)))
        return folded;
    return compareCodePoints(a, b);
}

} // namespace norva::SortKey
