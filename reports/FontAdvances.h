#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QStringView>
#include <limits>
#include <optional>
#include <vector>

namespace norva {

// A font's advance widths, pair kerning and right overhangs for Latin text, each measured once
// from the font and kept, in 1/64 of a device pixel (the unit Qt's shaping adds up in). For
// these characters in the report fonts, the shaped width of a text is exactly the sum of its
// characters' advances and the kerning of each adjacent pair, so it is added here from the
// kept values instead of being shaped again. Other text is shaped.
class FontAdvances {
public:
    static constexpr double Unit = 64;

    // Only the fonts whose shaping is known to be pairwise: the Liberation stand-ins.
    static bool suits(const QFont &font);
    explicit FontAdvances(const QFontMetricsF &metrics);

    // Whether every character of the text is one of the kept ones.
    bool covers(QStringView text) const;

    qint32 advance(QChar c)
    {
        const int index = indexOf(c);
        const qint32 kept = m_advances[index];
        return kept != Unmeasured ? kept : measureAdvance(index, c);
    }
    qint32 kerning(QChar left, QChar right)
    {
        const char16_t l = left.unicode() - AsciiFirst, r = right.unicode() - AsciiFirst;
        if (l >= AsciiCount || r >= AsciiCount)
            return otherKerning(left, right);
        const qint32 kept = m_asciiKerning[l * AsciiCount + r];
        return kept != Unmeasured ? kept : measureAsciiKerning(left, right);
    }
    // How far the glyph's ink reaches past its advance; 0 when it does not.
    qint32 overhang(QChar c);
    // The largest overhang the font reports for any of its glyphs.
    qint32 largestOverhang() const { return m_largestOverhang; }
    // The shaped width of the text, when it is covered.
    std::optional<qint64> width(QStringView text);

private:
    static constexpr char16_t AsciiFirst = 0x20;
    static constexpr char16_t AsciiCount = 0x7F - AsciiFirst; // printable ASCII
    static constexpr char16_t LatinEnd = 0x250;
    static constexpr qint32 Unmeasured = std::numeric_limits<qint32>::min();

    static int indexOf(QChar c)
    {
        const char16_t u = c.unicode();
        return u >= AsciiFirst && u < LatinEnd ? u - AsciiFirst : punctuationIndex(u);
    }
    static int punctuationIndex(char16_t u);
    qint32 measureAdvance(int index, QChar c);
    qint32 measureAsciiKerning(QChar left, QChar right);
    qint32 otherKerning(QChar left, QChar right);
    qint32 measureKerning(QChar left, QChar right);

    QFontMetricsF m_metrics;
    qint32 m_largestOverhang;
    std::vector<bool> m_inFont;
    std::vector<qint32> m_advances;
    std::vector<qint32> m_overhangs;
    std::vector<qint32> m_asciiKerning; // pairs of printable ASCII characters
    QHash<quint32, qint32> m_otherKerning;
};

} // namespace norva
