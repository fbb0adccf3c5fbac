/*
 * Measures and caches per-character advances, pair kerning and right overhangs from a
 * QFontMetricsF, so the width of a covered text can be summed instead of shaped. Slots 0 up to
 * LatinEnd-AsciiFirst hold U+0020..U+024F, and the Punctuation entries follow in order. Values
 * start as Unmeasured and are filled on first use. Printable ASCII pairs live in a flat table, and
 * other pairs live in a hash keyed by both code units. A text must pass covers() before advance()
 * or overhang() is used on its characters, because indexOf answers -1 for the rest.
 */
#include "FontAdvances.h"

#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace norva {

namespace {

// Printable Latin up to the end of Latin Extended-B, less the controls, the no-break space and
// the soft hyphen (which line breaking treats apart), and the common typographic punctuation.
constexpr char16_t Punctuation[] = {0x2010, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC};

qint32 toUnits(double pixels)
{
    // Rounds to the nearest 1/64 pixel, so 7.3 px gives 467 units.
    return qint32(std::lround(pixels * FontAdvances::Unit));
}

} // namespace

bool FontAdvances::suits(const QFont &font)
{
    const QString family = QFontInfo(font).family();
    return family == QLatin1String("Liberation Sans") || family == QLatin1String("Liberation Sans Narrow");
}

// The largest overhang is cut toward zero rather than rounded as in toUnits. A minimum right
// bearing of -1.5 px gives 96, and a positive one gives 0.
FontAdvances::FontAdvances(const QFontMetricsF &metrics)
    : m_metrics(metrics),
      m_largestOverhang(-qMin(0, qint32(metrics.minRightBearing() * Unit))) // cut as Qt's layout cuts it
{
    const size_t count = (LatinEnd - AsciiFirst) + std::size(Punctuation);
    m_inFont.assign(count, false);
    m_advances.assign(count, Unmeasured);
    m_overhangs.assign(count, Unmeasured);
    m_asciiKerning.assign(AsciiCount * AsciiCount, Unmeasured);
    for (char16_t c = AsciiFirst; c < LatinEnd; ++c)
        if ((c < 0x7F || c > 0xA0) && c != 0xAD)
            m_inFont[c - AsciiFirst] = m_metrics.inFont(QChar(c));
    for (size_t i = 0; i < std::size(Punctuation); ++i)
        m_inFont[LatinEnd - AsciiFirst + i] = m_metrics.inFont(QChar(Punctuation[i]));
}

int FontAdvances::punctuationIndex(char16_t u)
{
    const auto *found = std::find(std::begin(Punctuation), std::end(Punctuation), u);
    return found == std::end(Punctuation) ? -1 : int(LatinEnd - AsciiFirst + (found - std::begin(Punctuation)));
}

bool FontAdvances::covers(QStringView text) const
{
    for (QChar c : text) {
        const int index = indexOf(c);
        if (index < 0 || !m_inFont[index])
            return false;
    }
    return true;
}

qint32 FontAdvances::measureAdvance(int index, QChar c)
{
    return m_advances[index] = toUnits(m_metrics.horizontalAdvance(QString(c)));
}

qint32 FontAdvances::measureKerning(QChar left, QChar right)
{
    // Kerning is the pair's shaped width less both single advances: a pair shaped at 1000 units
    // from advances of 480 and 500 gives 20.
    return toUnits(m_metrics.horizontalAdvance(QString(left) + right)) - advance(left) - advance(right);
}

qint32 FontAdvances::measureAsciiKerning(QChar left, QChar right)
{
    return m_asciiKerning[(left.unicode() - AsciiFirst) * AsciiCount + (right.unicode() - AsciiFirst)] =
               measureKerning(left, right);
}

qint32 FontAdvances::otherKerning(QChar left, QChar right)
{
    // Both UTF-16 units are packed into one key, with the left one in the high half.
    const quint32 key = (quint32(left.unicode()) << 16) | right.unicode();
    auto it = m_otherKerning.constFind(key);
    if (it == m_otherKerning.constEnd())
        it = m_otherKerning.insert(key, measureKerning(left, right));
    return *it;
}

qint32 FontAdvances::overhang(QChar c)
{
    qint32 &kept = m_overhangs[indexOf(c)];
    if (kept == Unmeasured)
        kept = qMax(0, -toUnits(m_metrics.rightBearing(c)));
    return kept;
}

std::optional<qint64> FontAdvances::width(QStringView text)
{
    qint64 sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int index = indexOf(text[i]);
        if (index < 0 || !m_inFont[index])
            return std::nullopt;
        sum += advance(text[i]);
        // Each character after the first adds the kerning it forms with the character before it.
        if (i > 0)
            sum += kerning(text[i - 1], text[i]);
    }
    return sum;
}

} // namespace norva
