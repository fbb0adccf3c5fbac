#include "TextRule.h"

namespace norva {

namespace {

bool isControlOrBidi(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL, C1
        || (c >= 0x202A && c <= 0x202E)         // LRE, RLE, PDF, LRO, RLO
        || (c >= 0x2066 && c <= 0x2069);        // LRI, RLI, FSI, PDI
}

bool kept(char16_t unit, bool keepLineBreaks)
{
    const bool lineBreak = unit == u'\r' || unit == u'\n' || unit == u'\t';
    return !isControlOrBidi(unit) || (keepLineBreaks && lineBreak);
}

QString without(QStringView text, bool keepLineBreaks)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (kept(c.unicode(), keepLineBreaks))
            result.append(c);
    }
    return result;
}

// The text itself, not a copy, when it holds nothing to leave out: the usual case.
QString withoutOrSame(const QString &text, bool keepLineBreaks)
{
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= 0x20 && unit < 0x7F) || unit >= 0xA0) { // printable ASCII and most besides: kept
            if (unit < 0x202A || (unit > 0x202E && unit < 0x2066) || unit > 0x2069)
                continue;
        }
        if (!kept(unit, keepLineBreaks))
            return without(text, keepLineBreaks);
    }
    return text;
}

} // namespace

QString singleLineText(QStringView text)
{
    return without(text, false);
}

QString singleLineText(const QString &text)
{
    return withoutOrSame(text, false);
}

QString notesText(QStringView text)
{
    return without(text, true);
}

QString notesText(const QString &text)
{
    return withoutOrSame(text, true);
}

int characterCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

} // namespace norva
