#include "Collation.h"

namespace norva {
namespace {

inline char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// QString's folding, which turns a lone surrogate into U+FFFD or not depending on what else
// the text holds.
int compareFolded(QStringView a, QStringView b)
{
    const QString fa = a.toString().toCaseFolded();
    const QString fb = b.toString().toCaseFolded();
    const int c = QStringView(fa).compare(QStringView(fb), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool hasLoneSurrogate(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// The folded code unit at i of a text without lone surrogates. Folding keeps each code
// point's number of code units, so the folded text lines up with the text unit by unit and
// need not be built.
char16_t foldedUnit(QStringView s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c))
        return QChar::highSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1].unicode())));
    if (QChar::isLowSurrogate(c))
        return QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(s[i - 1].unicode(), c)));
    return char16_t(QChar::toCaseFolded(c));
}

} // namespace

int compareNoCase(QStringView a, QStringView b)
{
    const qsizetype common = qMin(a.size(), b.size());
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= 0x80 || cb >= 0x80)
            break;
        const char16_t fa = foldAscii(ca), fb = foldAscii(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (i < common) {
        if (hasLoneSurrogate(a.mid(i)) || hasLoneSurrogate(b.mid(i)))
            return compareFolded(a.mid(i), b.mid(i));
        for (; i < common; ++i) {
            const char16_t fa = foldedUnit(a, i), fb = foldedUnit(b, i);
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
} // namespace norva
