/*
 * Builds the embedded TrueType font for a PDF. subset keeps every glyph number of the font but
 * empties the outlines of glyphs not marked used, pulling in the parts of composite glyphs. It
 * then writes new glyf and loca tables and packs them, with the font's other needed tables, into a
 * fresh font file with its own table directory and checksums.
 */
#include "PdfFont.h"

namespace norva {

using pdf::be16;
using pdf::be32;

namespace {

void put16(QByteArray &out, quint16 v)
{
    out += char(v >> 8);
    out += char(v & 0xFF);
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v >> 16));
    put16(out, quint16(v & 0xFFFF));
}

// The table is zero-padded to whole 32-bit words, and its big-endian words are summed with
// wrap-around.
quint32 tableChecksum(const QByteArray &table)
{
    QByteArray padded = table;
    while (padded.size() % 4)
        padded += '\0';
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += be32(padded.constData() + i);
    return sum;
}

} // namespace

QByteArray PdfFont::subset() const
{
    // The same glyph numbers, with the outlines of unused glyphs left empty: the text's codes stay
    // the font's own glyph numbers. A composite glyph brings the glyphs it is made of.
    std::vector<bool> keep = used;
    for (int g = 0; g < glyphCount; ++g) {
        if (!keep[g])
            continue;
        const quint32 start = glyphOffset(g), end = glyphOffset(g + 1);
        // Skips glyphs with no body past the 10-byte header, glyphs whose range runs past the glyf
        // table, and simple glyphs, whose contour count is not negative; only composites list
        // parts.
        if (end <= start + 10 || end > quint32(glyf.size()) || qint16(be16(glyf.constData() + start)) >= 0)
            continue;
        quint32 p = start + 10;
        for (;;) {
            if (p + 4 > end)
                break;
            const quint16 flags = be16(glyf.constData() + p);
            const quint16 component = be16(glyf.constData() + p + 2);
            if (component < glyphCount && !keep[component]) {
                keep[component] = true;
                if (component < g)
                    g = component - 1; // look at it too
            }
            // The flag bits tell how many argument and transform bytes follow, so p lands on the
            // next part record; flag 0x20 says whether another part follows.
            p += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                p += 2;
            else if (flags & 0x40)
                p += 4;
            else if (flags & 0x80)
                p += 8;
            if (!(flags & 0x20))
                break;
        }
    }
    QByteArray newGlyf, newLoca;
    for (int g = 0; g < glyphCount; ++g) {
        // Every glyph gets a 32-bit offset. An unused glyph's offset equals the next one's, so it
        // has no outline.
        put32(newLoca, quint32(newGlyf.size()));
        if (keep[g]) {
            const quint32 start = glyphOffset(g), end = glyphOffset(g + 1);
            if (end > start && end <= quint32(glyf.size()))
                newGlyf.append(glyf.constData() + start, end - start);
            // Each glyph is padded to four bytes so the next offset stays aligned.
            while (newGlyf.size() % 4)
                newGlyf += '\0';
        }
    }
    put32(newLoca, quint32(newGlyf.size()));
    QByteArray head = raw.fontTable("head");
    head[8] = head[9] = head[10] = head[11] = 0; // checksum adjustment
    head[50] = 0;
    head[51] = 1; // long offsets
    struct Table {
        const char *tag;
        QByteArray data;
    };
    std::vector<Table> tables;
    for (const char *tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
        QByteArray data = qstrcmp(tag, "glyf") == 0 ? newGlyf
            : qstrcmp(tag, "loca") == 0             ? newLoca
            : qstrcmp(tag, "head") == 0             ? head
                                                    : raw.fontTable(tag);
        // Tables the font lacks are left out, and the count in the directory follows.
        if (!data.isEmpty())
            tables.push_back({tag, std::move(data)});
    }
    QByteArray out;
    const quint16 count = quint16(tables.size());
    quint16 power = 1, log = 0;
    // Finds the largest power of two not above the count: for 9 tables, power is 8 and log is 3,
    // giving header values of 128 and 16.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, quint16(power * 16));
    put16(out, log);
    put16(out, quint16(count * 16 - power * 16));
    // Table data starts after the 12-byte header and one 16-byte record per table.
    quint32 offset = 12 + 16 * count;
    for (const Table &table : tables) {
        out.append(table.tag, 4);
        put32(out, tableChecksum(table.data));
        put32(out, offset);
        put32(out, quint32(table.data.size()));
        offset += quint32((table.data.size() + 3) & ~3);
    }
    for (const Table &table : tables) {
        out += table.data;
        while (out.size() % 4)
            out += '\0';
    }
    return out;
}

} // namespace norva
