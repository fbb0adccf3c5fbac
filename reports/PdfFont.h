#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <iterator>
#include <vector>

namespace norva {

namespace pdf {
// Big-endian fields of the font's tables.
inline quint16 be16(const char *p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}
inline quint32 be32(const char *p)
{
    return (quint32(be16(p)) << 16) | be16(p + 2);
}
} // namespace pdf

// One font as the PDF holds it: the glyphs pages used, and what each stands for, so that the
// subset and the text's mapping back to characters are written once at the end.
class PdfFont {
public:
    explicit PdfFont(QRawFont raw) : raw(std::move(raw))
    {
        this->raw.setPixelSize(1000);
        glyf = this->raw.fontTable("glyf");
        loca = this->raw.fontTable("loca");
        const QByteArray head = this->raw.fontTable("head");
        const QByteArray maxp = this->raw.fontTable("maxp");
        const QByteArray hhea = this->raw.fontTable("hhea");
        hmtx = this->raw.fontTable("hmtx");
        if (hhea.size() >= 36)
            horizontalMetrics = pdf::be16(hhea.constData() + 34);
        if (head.size() >= 54 && maxp.size() >= 6) {
            longLoca = pdf::be16(head.constData() + 50) != 0;
            glyphCount = pdf::be16(maxp.constData() + 4);
            unitsPerEm = pdf::be16(head.constData() + 18);
        }
        outlines = !glyf.isEmpty() && loca.size() >= (glyphCount + 1) * (longLoca ? 4 : 2) && unitsPerEm > 0;
        used.assign(size_t(qMax(glyphCount, 1)), false);
        widths.assign(used.size(), -1);
        text.resize(used.size());
        used[0] = true;
        std::fill(std::begin(latin), std::end(latin), Unknown);
    }

    quint32 glyphOf(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < std::size(latin) && latin[u] != Unknown)
            return latin[u];
        quint32 glyph = 0;
        int count = 1;
        raw.glyphIndexesForChars(&c, 1, &glyph, &count);
        if (u < std::size(latin))
            latin[u] = glyph;
        return glyph;
    }
    void use(quint32 glyph, const QString &chars)
    {
        if (glyph >= used.size())
            return;
        if (!used[glyph]) {
            used[glyph] = true;
            text[glyph] = chars;
        }
    }
    // The glyph's advance as the PDF states it, in thousandths of the font size.
    double width(quint32 glyph)
    {
        if (glyph >= widths.size())
            return 0;
        double &w = widths[glyph];
        if (w < 0) {
            // The design advance from the font's own table: the measure rounds the same one.
            const int metric = qMin<int>(int(glyph), horizontalMetrics - 1);
            if (metric >= 0 && hmtx.size() >= 4 * (metric + 1) && unitsPerEm > 0)
                w = pdf::be16(hmtx.constData() + 4 * metric) * 1000.0 / unitsPerEm;
            else
                w = raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
        }
        return w;
    }
    bool isSubsettable() const { return outlines; }
    QByteArray subset() const;

    QRawFont raw;
    QByteArray glyf, loca, hmtx;
    int horizontalMetrics = 0;
    bool longLoca = false;
    bool outlines = false;
    int glyphCount = 0;
    int unitsPerEm = 0;
    std::vector<bool> used;
    std::vector<double> widths;
    std::vector<QString> text;

private:
    static constexpr quint32 Unknown = 0xFFFFFFFF;
    quint32 latin[0x250];

    quint32 glyphOffset(int glyph) const
    {
        return longLoca ? pdf::be32(loca.constData() + 4 * glyph) : 2u * pdf::be16(loca.constData() + 2 * glyph);
    }
};

} // namespace norva
