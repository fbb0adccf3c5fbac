#include "TextRule.h"

namespace norva {

namespace {

bool isControlOrBidi(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL, C1
        || (c >= 0x202A && c <= 0x202E)         // LRE, RLE, PDF, LRO, RLO
        || (c >= 0x2066 && c <= 0x2069);        // LRI, RLI, FSI, PDI
}

QString without(QStringView text, bool keepLineBreaks)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        const bool lineBreak = unit == u'\r' || unit == u'\n' || unit == u'\t';
        if (!isControlOrBidi(unit) || (keepLineBreaks && lineBreak))
            kept.append(c);
    }
    return kept;
}

} // namespace

QString singleLineText(QStringView text)
{
    return without(text, false);
}

QString notesText(QStringView text)
{
    return without(text, true);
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
