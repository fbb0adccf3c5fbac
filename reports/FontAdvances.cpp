#include "FontAdvances.h"

#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace norva {

namespace {

// Printable Latin up to the end of Latin Extended-B, less the controls, the no-break space and
// the soft hyphen (which line breaking treats apart), and the common typographic punctuation.
constexpr char16_t LatinFirst = 0x20;
constexpr char16_t LatinEnd = 0x250;
constexpr char16_t Punctuation[] = {0x2010, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC};
constexpr int IndexCount = (LatinEnd - LatinFirst) + int(std::size(Punctuation));
constexpr int AsciiCount = 0x7F - LatinFirst;
constexpr qint32 Unmeasured = std::numeric_limits<qint32>::min();

qint32 toUnits(double pixels)
{
    return qint32(std::lround(pixels * FontAdvances::Unit));
}

} // namespace

bool FontAdvances::suits(const QFont &font)
{
    const QString family = QFontInfo(font).family();
    return family == QLatin1String("Liberation Sans") || family == QLatin1String("Liberation Sans Narrow");
}

FontAdvances::FontAdvances(const QFontMetricsF &metrics)
    : m_metrics(metrics)
    , m_largestOverhang(-qMin(0, qint32(metrics.minRightBearing() * Unit))) // cut as Qt's layout cuts it
    , m_inFont(IndexCount, false)
    , m_advances(IndexCount, Unmeasured)
    , m_overhangs(IndexCount, Unmeasured)
    , m_asciiKerning(AsciiCount * AsciiCount, Unmeasured)
{
    for (char16_t c = LatinFirst; c < LatinEnd; ++c)
        if ((c < 0x7F || c > 0xA0) && c != 0xAD)
            m_inFont[c - LatinFirst] = m_metrics.inFont(QChar(c));
    for (size_t i = 0; i < std::size(Punctuation); ++i)
        m_inFont[LatinEnd - LatinFirst + i] = m_metrics.inFont(QChar(Punctuation[i]));
}

int FontAdvances::indexOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= LatinFirst && u < LatinEnd)
        return u - LatinFirst;
    const auto *found = std::find(std::begin(Punctuation), std::end(Punctuation), u);
    return found == std::end(Punctuation) ? -1 : int(LatinEnd - LatinFirst + (found - std::begin(Punctuation)));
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

qint32 FontAdvances::advance(QChar c)
{
    qint32 &kept = m_advances[indexOf(c)];
    if (kept == Unmeasured)
        kept = toUnits(m_metrics.horizontalAdvance(QString(c)));
    return kept;
}

qint32 FontAdvances::kerning(QChar left, QChar right)
{
    auto measure = [&] { return toUnits(m_metrics.horizontalAdvance(QString(left) + right)) - advance(left) - advance(right); };
    const char16_t l = left.unicode(), r = right.unicode();
    if (l >= LatinFirst && l < 0x7F && r >= LatinFirst && r < 0x7F) {
        qint32 &kept = m_asciiKerning[(l - LatinFirst) * AsciiCount + (r - LatinFirst)];
        if (kept == Unmeasured)
            kept = measure();
        return kept;
    }
    const quint32 key = (quint32(l) << 16) | r;
    auto it = m_otherKerning.constFind(key);
    if (it == m_otherKerning.constEnd())
        it = m_otherKerning.insert(key, measure());
    return *it;
}

qint32 FontAdvances::overhang(QChar c)
{
    qint32 &kept = m_overhangs[indexOf(c)];
    if (kept == Unmeasured)
        kept = qMax(0, -toUnits(m_metrics.rightBearing(c)));
    return kept;
}

qint64 FontAdvances::width(QStringView text)
{
    qint64 sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        sum += advance(text[i]);
        if (i + 1 < text.size())
            sum += kerning(text[i], text[i + 1]);
    }
    return sum;
}

} // namespace norva
