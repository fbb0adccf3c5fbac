/*
 * Turns laid-out report pages into a PDF file written piece by piece to a QIODevice. addPage
 * builds each page's content stream and page object into a byte buffer that is flushed in 64 KiB
 * pieces, and the offset of each object is recorded for the cross-reference table. Text goes
 * through layOutText, which turns characters into glyph numbers of PdfFont objects and marks them
 * used, and showGlyphs, which writes those numbers as two-byte codes with position corrections.
 * The page total is drawn as a reference to a shared form whose contents only finish writes.
 * finish comes after the last addPage and writes the total forms, each font as a TrueType subset
 * with widths and a character map, then the shared resources, page tree, catalogue, information
 * and cross-reference table.
 */
#include "PdfWriter.h"

#include "FontAdvances.h"
#include "PageList.h"

#include <QIODevice>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <zlib.h>

namespace norva {

namespace {

// addPage and finish hand the buffer to the device once it holds this many bytes (1 << 16 is 64
// KiB).
constexpr qsizetype FlushSize = 1 << 16;
// Fast enough to keep up with the page building, and still smaller than the pages drawn
// glyph by glyph.
constexpr int DeflateLevel = 3;
// How far (thousandths of an inch) a glyph may drift from its measured place before the text
// moves it back: the measure rounds advances to 1/64 of a printer's dot.
constexpr double PlaceTolerance = 0.3;

void appendNumber(QByteArray &out, double value)
{
    // Two decimals of a thousandth of an inch are far below what any printer places.
    char digits[32];
    // Rounds once to hundredths so the integer and fraction parts agree: 12.345 becomes 1235,
    // printed as 12 and .35.
    const long long hundredths = std::llround(value * 100);
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, hundredths / 100);
    Q_UNUSED(ec);
    // Division truncates toward zero, so -0.5 (hundredths -50) has integer part 0 and no sign; the
    // minus is written here. From -1 down, to_chars prints the sign itself.
    if (hundredths < 0 && hundredths > -100)
        out += '-';
    out.append(digits, end - digits);
    // The remainder keeps the sign of hundredths, hence the absolute value: -150 leaves 50, giving
    // -1.5.
    const long long fraction = std::llabs(hundredths % 100);
    if (fraction) {
        out += '.';
        out += char('0' + fraction / 10);
        // A fraction of 50 prints as .5 and 5 as .05: the first digit always, the second only when
        // it isn't zero.
        if (fraction % 10)
            out += char('0' + fraction % 10);
    }
}

void appendPrecise(QByteArray &out, double value)
{
    // Six decimals, because the page matrix's scale is near 0.072, where two decimals would lose
    // most of it.
    out += QByteArray::number(value, 'f', 6);
}

void appendInt(QByteArray &out, long long value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    Q_UNUSED(ec);
    out.append(digits, end - digits);
}

void appendColor(QByteArray &out, QRgb color, const char *op)
{
    // Each channel becomes a fraction from 0 to 1: 255, 128, 0 gives 1 0.5 0.
    appendNumber(out, qRed(color) / 255.0);
    out += ' ';
    appendNumber(out, qGreen(color) / 255.0);
    out += ' ';
    appendNumber(out, qBlue(color) / 255.0);
    out += ' ';
    out += op;
    out += '\n';
}

QByteArray textString(const QString &text)
{
    // UTF-16 with its byte order mark, as hex: any title is safe.
    QByteArray out = "<FEFF";
    // OR-ing 0x10000 pads to four hex digits once the leading 1 is cut: 'A' (0x41) gives 10041,
    // then 0041. Surrogate pairs go out as their two units.
    for (QChar c : text)
        out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    out += '>';
    return out;
}

quint16 be16(const char *p)
{
    // Big-endian, the byte order of TrueType tables; put16 and put32 write the same order back.
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

quint32 be32(const char *p)
{
    return (quint32(be16(p)) << 16) | be16(p + 2);
}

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

quint32 tableChecksum(const QByteArray &table)
{
    // Sum of the table as big-endian 32-bit words, zero-padded to a multiple of four, wrapping
    // modulo 2^32.
    QByteArray padded = table;
    while (padded.size() % 4)
        padded += '\0';
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += be32(padded.constData() + i);
    return sum;
}

} // namespace

// One font as the PDF holds it: the glyphs pages used, and what each stands for, so that the
// subset and the text's mapping back to characters are written once at the end.
class PdfFont {
public:
    explicit PdfFont(QRawFont raw) : raw(std::move(raw))
    {
        // At a pixel size of 1000 the raw font's metrics come out in thousandths of the em, the
        // unit PDF widths and descriptors use.
        this->raw.setPixelSize(1000);
        glyf = this->raw.fontTable("glyf");
        loca = this->raw.fontTable("loca");
        const QByteArray head = this->raw.fontTable("head");
        const QByteArray maxp = this->raw.fontTable("maxp");
        const QByteArray hhea = this->raw.fontTable("hhea");
        hmtx = this->raw.fontTable("hmtx");
        // numberOfHMetrics (offset 34 of hhea): only that many glyphs have their own advance in
        // hmtx.
        if (hhea.size() >= 36)
            horizontalMetrics = be16(hhea.constData() + 34);
        // indexToLocFormat (head offset 50), numGlyphs (maxp offset 4) and unitsPerEm (head offset
        // 18); tables that are too short leave the zeros, and then outlines stays false.
        if (head.size() >= 54 && maxp.size() >= 6) {
            longLoca = be16(head.constData() + 50) != 0;
            glyphCount = be16(maxp.constData() + 4);
            unitsPerEm = be16(head.constData() + 18);
        }
        // Only a font with glyf outlines, a loca holding glyphCount + 1 offsets and a units-per-em
        // can be subset; layOutText draws no glyphs in any other font.
        outlines = !glyf.isEmpty() && loca.size() >= (glyphCount + 1) * (longLoca ? 4 : 2) && unitsPerEm > 0;
        // At least one slot, so glyph 0 exists even when maxp couldn't be read; a width of -1
        // means not yet computed.
        used.assign(size_t(qMax(glyphCount, 1)), false);
        widths.assign(used.size(), -1);
        text.resize(used.size());
        // Glyph 0, shown for missing characters, is always kept in the subset and never gets a
        // character mapping.
        used[0] = true;
        std::fill(std::begin(latin), std::end(latin), Unknown);
    }

    quint32 glyphOf(QChar c)
    {
        const char16_t u = c.unicode();
        // Codes below 0x250 are cached after their first lookup, whatever glyph the font returned;
        // other codes ask the font every time.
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
        // Out-of-range glyphs are ignored; a glyph's first characters are kept for the character
        // map and later uses don't replace them.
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
            // Worked: with 2048 units per em an advance of 1229 gives 1229 × 1000 / 2048 ≈ 600.1.
            // Without a usable hmtx the raw font's advance at pixel size 1000 is taken.
            if (metric >= 0 && hmtx.size() >= 4 * (metric + 1) && unitsPerEm > 0)
                w = be16(hmtx.constData() + 4 * metric) * 1000.0 / unitsPerEm;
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
        // Short loca entries hold the offset divided by two. Offsets of glyph and glyph + 1 bound
        // a glyph's bytes in glyf, so glyph may reach glyphCount.
        return longLoca ? be32(loca.constData() + 4 * glyph) : 2u * be16(loca.constData() + 2 * glyph);
    }
};

QByteArray PdfFont::subset() const
{
    // The same glyph numbers, with the outlines of unused glyphs left empty: the text's codes stay
    // the font's own glyph numbers. A composite glyph brings the glyphs it is made of.
    std::vector<bool> keep = used;
    // A negative contour count in a glyph's first two bytes marks a composite, whose components
    // follow the 10-byte glyph header; each one found is marked kept.
    for (int g = 0; g < glyphCount; ++g) {
        if (!keep[g])
            continue;
        const quint32 start = glyphOffset(g), end = glyphOffset(g + 1);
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
                // A component numbered below g was already passed, so the loop steps back to it
                // and reads on from there, which also picks up nested composites; higher ones are
                // reached in order.
                if (component < g)
                    g = component - 1; // look at it too
            }
            // Past flags and glyph index come two arguments, words when bit 0x1 is set and bytes
            // otherwise, then one scale (0x8), separate x and y scales (0x40) or a 2×2 matrix
            // (0x80).
            p += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                p += 2;
            else if (flags & 0x40)
                p += 4;
            else if (flags & 0x80)
                p += 8;
            // Bit 0x20 says another component follows.
            if (!(flags & 0x20))
                break;
        }
    }
    QByteArray newGlyf, newLoca;
    // Every glyph keeps its number; an unused one gets equal start and end offsets. Kept glyphs
    // are padded to four bytes.
    for (int g = 0; g < glyphCount; ++g) {
        put32(newLoca, quint32(newGlyf.size()));
        if (keep[g]) {
            const quint32 start = glyphOffset(g), end = glyphOffset(g + 1);
            if (end > start && end <= quint32(glyf.size()))
                newGlyf.append(glyf.constData() + start, end - start);
            while (newGlyf.size() % 4)
                newGlyf += '\0';
        }
    }
    // The closing offset ends the last glyph: glyphCount + 1 entries in all.
    put32(newLoca, quint32(newGlyf.size()));
    QByteArray head = raw.fontTable("head");
    // checkSumAdjustment is zeroed, and indexToLocFormat set to 1 because the rebuilt loca always
    // holds full 32-bit offsets.
    head[8] = head[9] = head[10] = head[11] = 0; // checksum adjustment
    head[50] = 0;
    head[51] = 1; // long offsets
    struct Table {
        const char *tag;
        QByteArray data;
    };
    std::vector<Table> tables;
    // Tags in ascending order, as a table directory must be sorted; tables the font lacks are left
    // out of the count.
    for (const char *tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
        QByteArray data = qstrcmp(tag, "glyf") == 0 ? newGlyf
            : qstrcmp(tag, "loca") == 0             ? newLoca
            : qstrcmp(tag, "head") == 0             ? head
                                                    : raw.fontTable(tag);
        if (!data.isEmpty())
            tables.push_back({tag, std::move(data)});
    }
    QByteArray out;
    const quint16 count = quint16(tables.size());
    // searchRange is the largest power of two not above the table count, times 16; entrySelector
    // its log; rangeShift the rest. Worked: 9 tables give 8, so 128, 3 and 16.
    quint16 power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, quint16(power * 16));
    put16(out, log);
    put16(out, quint16(count * 16 - power * 16));
    // Data starts after the 12-byte header and 16 bytes per directory entry, 156 for 9 tables;
    // each table starts on a four-byte boundary.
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

struct PdfWriter::Deflate {
    z_stream stream{};
    bool ready = false;
    // One zlib stream serves every stream object; ready stays false when deflateInit fails, and
    // then deflateEnd is not called.
    Deflate() { ready = deflateInit(&stream, DeflateLevel) == Z_OK; }
    ~Deflate()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

// A run of glyphs of one font: each glyph's number and its left edge from the run's start, in
// thousandths of an inch.
struct PdfWriter::Glyphs {
    int font = 0;
    std::vector<quint32> glyphs;
    std::vector<double> x;
};

PdfWriter::PdfWriter(QIODevice &out, QSizeF paperPoints, QSizeF reportInches, const QString &title)
    : m_out(out), m_paper(paperPoints), m_title(title), m_deflate(std::make_unique<Deflate>()),
      m_runs(std::make_unique<std::vector<Glyphs>>())
{
    const QSizeF report(reportInches.width() * 72, reportInches.height() * 72);
    // Shrinks to fit, never enlarges. Worked: a 612 × 792 pt report on 595 × 842 pt paper gives
    // min(1, 0.972, 1.063) = 0.972 and corner (0, 36), centred vertically.
    m_scale = report.isEmpty()
        ? 1.0
        : qMin(1.0, qMin(paperPoints.width() / report.width(), paperPoints.height() / report.height()));
    m_corner = QPointF(qMax(0.0, (paperPoints.width() - report.width() * m_scale) / 2),
                       qMax(0.0, (paperPoints.height() - report.height() * m_scale) / 2));
    // Slot 0 stands for object 0, the free entry of the cross-reference table.
    m_offsets.assign(1, 0);
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Objects 1–3 have fixed numbers that pages and finish name directly; the resources object is
    // written only in finish, though every page refers to it.
    newObject(); // 1: the catalogue
    newObject(); // 2: the page tree
    newObject(); // 3: the document's information
    m_resources = newObject();
    // With the flag set, addPage and finish return false from their first call.
    if (!m_deflate->ready) {
        m_failed = true;
        m_error = QStringLiteral("the compression could not be started");
    }
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::newObject()
{
    // -1 until beginObject records where the object starts.
    m_offsets.push_back(-1);
    return int(m_offsets.size() - 1);
}

void PdfWriter::beginObject(int number)
{
    // Bytes already flushed plus those still buffered give the object's place in the file.
    m_offsets[size_t(number)] = m_written + m_buffer.size();
    appendInt(m_buffer, number);
    write(" 0 obj\n");
}

bool PdfWriter::flush()
{
    // After one failure every later call stops here with the buffer left unwritten.
    if (m_failed)
        return false;
    if (m_out.write(m_buffer) != m_buffer.size()) {
        m_failed = true;
        m_error = m_out.errorString();
        return false;
    }
    m_written += m_buffer.size();
    m_buffer.clear();
    return true;
}

QByteArray PdfWriter::deflated(const QByteArray &data)
{
    z_stream &z = m_deflate->stream;
    // deflateReset lets the one stream serve every object; deflateBound gives room for the whole
    // result, so one Z_FINISH call completes it and total_out is the packed size.
    deflateReset(&z);
    QByteArray out;
    out.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    return out;
}

void PdfWriter::writeStream(int number, const QByteArray &dictionary, const QByteArray &data)
{
    // Compressed first so its Length can precede the data. dictionary goes straight inside << >>
    // and must be whole entries, such as /Length1 and its number.
    const QByteArray packed = deflated(data);
    beginObject(number);
    write("<<");
    write(dictionary);
    write("/Filter/FlateDecode/Length ");
    appendInt(m_buffer, packed.size());
    write(">>\nstream\n");
    write(packed);
    write("\nendstream\nendobj\n");
}

int PdfWriter::fontIndex(const QRawFont &raw)
{
    // One PdfFont per face, keyed by family, style name, weight and style, so every size of a face
    // shares its glyphs and widths.
    const QString key = raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|')
        + QString::number(raw.weight()) + QLatin1Char('|') + QString::number(int(raw.style()));
    auto it = m_fontByKey.constFind(key);
    if (it != m_fontByKey.constEnd())
        return *it;
    m_fonts.push_back(std::make_unique<PdfFont>(raw));
    const int index = int(m_fonts.size() - 1);
    m_fontByKey.insert(key, index);
    return index;
}

PdfFont *PdfWriter::fontFor(const ReportFont &font, int *index)
{
    // Report fonts already seen are matched on family, bold and italic only: sizes share one
    // entry.
    for (const KnownFont &known : m_known)
        if (known.font.family == font.family && known.font.bold == font.bold && known.font.italic == font.italic) {
            *index = known.index;
            return m_fonts[size_t(known.index)].get();
        }
    QFont qfont = font.toQFont();
    qfont.setPointSizeF(72); // the face is what counts here
    *index = fontIndex(QRawFont::fromFont(qfont));
    m_known.push_back({font, *index});
    return m_fonts[size_t(*index)].get();
}

void PdfWriter::layOutText(const ReportFont &font, const QString &text, std::vector<Glyphs> *runs)
{
    runs->clear();
    int index = -1;
    PdfFont *pdfFont = fontFor(font, &index);
    FontAdvances *advances = ReportMeasure::advances(font);
    // The measured path needs the report's advances, a subsettable font and every character
    // covered; it gives one run with each glyph where the wrap put it.
    if (advances && pdfFont->isSubsettable() && advances->covers(text)) {
        // Where the report's own measure puts each character: its advance and the kerning of
        // each pair, as the wrap added them up.
        Glyphs &run = runs->emplace_back();
        run.font = index;
        run.glyphs.resize(size_t(text.size()));
        run.x.resize(size_t(text.size()));
        qint64 units = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The kerning of the pair before glyph i moves glyph i, so it is added before its
            // position is taken.
            if (i > 0)
                units += advances->kerning(text[i - 1], text[i]);
            const quint32 glyph = pdfFont->glyphOf(text[i]);
            run.glyphs[size_t(i)] = glyph;
            run.x[size_t(i)] = ReportMeasure::fromDevice(units / FontAdvances::Unit);
            if (glyph < pdfFont->used.size() && !pdfFont->used[glyph])
                pdfFont->use(glyph, QString(text[i]));
            units += advances->advance(text[i]);
        }
        return;
    }
    // Other text is shaped as the screen shapes it, with the fonts that stand in for missing
    // characters, one run for each font.
    QTextLayout layout(text, font.toQFont(), const_cast<QPaintDevice *>(ReportMeasure::device()));
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // Each glyph run has one raw font, perhaps a fallback face, which becomes a PdfFont of its
    // own.
    for (const QGlyphRun &glyphRun : line.glyphRuns()) {
        const int runIndex = fontIndex(glyphRun.rawFont());
        PdfFont *runFont = m_fonts[size_t(runIndex)].get();
        if (!runFont->isSubsettable())
            continue; // a font without TrueType outlines is left out
        Glyphs &run = runs->emplace_back();
        run.font = runIndex;
        const QList<quint32> indexes = glyphRun.glyphIndexes();
        const QList<QPointF> positions = glyphRun.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            run.glyphs.push_back(indexes[i]);
            run.x.push_back(ReportMeasure::fromDevice(positions[i].x()));
            // Shaped glyphs don't map back one to one, so the text is searched for a character
            // whose plain glyph is this one; the last match wins, and none leaves an empty mapping
            // that the character map skips.
            if (indexes[i] < runFont->used.size() && !runFont->used[indexes[i]]) {
                QString chars;
                for (QChar c : text)
                    if (runFont->glyphOf(c) == indexes[i])
                        chars = QString(c);
                runFont->use(indexes[i], chars);
            }
        }
    }
}

void PdfWriter::showGlyphs(QByteArray &content, double size, const Glyphs &glyphs)
{
    PdfFont *pdfFont = m_fonts[size_t(glyphs.font)].get();
    // Worked: 12 pt is 166.67 thousandths of an inch.
    const double em = size * 1000.0 / 72; // the font's size in thousandths of an inch
    content += '[';
    content += '(';
    // pen follows where a viewer places each glyph from the W widths alone; the first glyph sits
    // at the run start given by Tm.
    double pen = glyphs.x.empty() ? 0 : glyphs.x.front(); // where the PDF's widths put the next glyph
    for (size_t i = 0; i < glyphs.glyphs.size(); ++i) {
        const double gap = glyphs.x[i] - pen;
        if (std::abs(gap) > PlaceTolerance) {
            // In thousandths of the font size, the other way round.
            const double adjust = -gap * 1000 / em;
            // A TJ number moves the next glyph left by number/1000 em. Worked: a glyph 0.5
            // thousandths right of pen at 12 pt gives -0.5 × 1000 / 166.67 = -3. Adjustments that
            // would print as 0 are left out.
            if (std::abs(adjust) >= 0.005) {
                content += ')';
                appendNumber(content, adjust);
                content += '(';
            }
            // pen takes the measured place even when no number was written, so rounding doesn't
            // add up along the run.
            pen = glyphs.x[i];
        }
        const quint32 glyph = glyphs.glyphs[i];
        // Identity-H codes are two-byte glyph numbers. Parentheses and backslash are escaped, and
        // a raw carriage return inside a string would be read as a line end, so it goes out as an
        // escape.
        for (const char byte : {char(glyph >> 8), char(glyph & 0xFF)}) {
            if (byte == '(' || byte == ')' || byte == '\\')
                content += '\\';
            if (byte == '\r') {
                content += "\\r";
                continue;
            }
            content += byte;
        }
        // width is in thousandths of the font size; times em / 1000 gives thousandths of an inch.
        pen += pdfFont->width(glyph) * em / 1000;
    }
    content += ")]TJ\n";
}

void PdfWriter::showText(QByteArray &content, const PageItem &item, const ReportFont &font)
{
    QString text = item.text;
    const double em = font.size * 1000.0 / 72;
    // Each run opens its own text object: font F<index> at em, since the page's units are
    // thousandths of an inch, and a matrix that flips y back so glyphs stand upright on the
    // downward page.
    auto begin = [&](int index, double x) {
        content += "BT/F";
        appendInt(content, index);
        content += ' ';
        appendNumber(content, em);
        content += " Tf 1 0 0 -1 ";
        appendNumber(content, x);
        content += ' ';
        appendNumber(content, item.baseline);
        content += " Tm";
    };
    // Only the text before the total is drawn here; the text after it goes into the total's form,
    // so it follows the total at any width.
    const qsizetype placeholder = text.indexOf(QLatin1String(PageList::TotalPlaceholder));
    QString suffix;
    if (placeholder >= 0) {
        suffix = text.mid(placeholder + int(qstrlen(PageList::TotalPlaceholder)));
        text.truncate(placeholder);
    }
    std::vector<Glyphs> &runs = *m_runs;
    layOutText(font, text, &runs);
    for (const Glyphs &run : runs) {
        if (run.glyphs.empty())
            continue;
        begin(run.font, item.rect.x() + run.x.front());
        showGlyphs(content, font.size, run);
        content += "ET\n";
    }
    // The total is drawn at the prefix's measured end through /T<i>; q and Q keep the translation
    // from reaching later items.
    if (placeholder >= 0) {
        int index = -1;
        // Gives the font an index for the form even when the prefix was empty and no run used it.
        fontFor(font, &index);
        const double at = item.rect.x() + ReportMeasure::width(font, text);
        const int form = totalForm(index, font.size, suffix);
        content += "q 1 0 0 1 ";
        appendNumber(content, at);
        content += ' ';
        appendNumber(content, item.baseline);
        content += " cm/T";
        appendInt(content, form);
        content += " Do Q\n";
    }
}

int PdfWriter::totalForm(int font, double size, const QString &suffix)
{
    // Items with the same font, size and suffix share a form. The result is the position in
    // m_totals, the /T name in the resources, not the object number.
    for (size_t i = 0; i < m_totals.size(); ++i)
        if (m_totals[i].font == font && m_totals[i].size == size && m_totals[i].suffix == suffix)
            return int(i);
    m_totals.push_back({newObject(), font, size, suffix});
    return int(m_totals.size() - 1);
}

bool PdfWriter::addPage(const Page &page)
{
    if (m_failed)
        return false;
    QByteArray &content = m_content;
    content.clear();
    // Thousandths of an inch from the report page's top-left corner, y downwards.
    const double k = 0.072 * m_scale;
    appendPrecise(content, k);
    content += " 0 0 ";
    appendPrecise(content, -k);
    content += ' ';
    appendPrecise(content, m_corner.x());
    content += ' ';
    appendPrecise(content, m_paper.height() - m_corner.y());
    content += " cm\n";
    // The state a content stream starts in: black fill and stroke, cap and join 0; lineWidth -1
    // forces the first width out. The setters write an operator only on change, and the state
    // carries from item to item.
    QRgb fillColor = qRgb(0, 0, 0), strokeColor = qRgb(0, 0, 0);
    double lineWidth = -1;
    int cap = 0, join = 0;
    auto setFill = [&](QRgb color) {
        if (color != fillColor) {
            appendColor(content, color, "rg");
            fillColor = color;
        }
    };
    auto setStroke = [&](QRgb color, double width, int wantCap, int wantJoin) {
        if (color != strokeColor) {
            appendColor(content, color, "RG");
            strokeColor = color;
        }
        if (width != lineWidth) {
            appendNumber(content, width);
            content += " w\n";
            lineWidth = width;
        }
        if (wantCap != cap) {
            appendInt(content, wantCap);
            content += " J\n";
            cap = wantCap;
        }
        if (wantJoin != join) {
            appendInt(content, wantJoin);
            content += " j\n";
            join = wantJoin;
        }
    };
    for (const PageItem &item : page.items) {
        switch (item.kind) {
        case PageItem::Text:
            if (item.text.isEmpty() || item.font < 0 || item.font >= page.fonts.size())
                break;
            setFill(item.color);
            showText(content, item, page.fonts.at(item.font));
            break;
        case PageItem::Line:
            if (item.penWidth <= 0)
                break;
            setStroke(item.color, item.penWidth, 0, 0);
            appendNumber(content, item.rect.left());
            content += ' ';
            appendNumber(content, item.rect.top());
            content += " m ";
            appendNumber(content, item.rect.right());
            content += ' ';
            appendNumber(content, item.rect.bottom());
            content += " l S\n";
            break;
        case PageItem::Box: {
            const bool border = item.penWidth > 0;
            if (!border && !item.filled)
                break;
            if (border)
                setStroke(item.color, item.penWidth, 2, 0);
            if (item.filled)
                setFill(item.fill);
            appendNumber(content, item.rect.x());
            content += ' ';
            appendNumber(content, item.rect.y());
            content += ' ';
            appendNumber(content, item.rect.width());
            content += ' ';
            appendNumber(content, item.rect.height());
            // B fills then strokes, f only fills, S only strokes.
            content += item.filled ? (border ? " re B\n" : " re f\n") : " re S\n";
            break;
        }
        }
    }
    const int contents = newObject();
    writeStream(contents, QByteArray(), content);
    const int pageObject = newObject();
    beginObject(pageObject);
    write("<</Type/Page/Parent 2 0 R/MediaBox[0 0 ");
    appendNumber(m_buffer, m_paper.width());
    write(" ");
    appendNumber(m_buffer, m_paper.height());
    write("]/Resources ");
    appendInt(m_buffer, m_resources);
    write(" 0 R/Contents ");
    appendInt(m_buffer, contents);
    write(" 0 R>>\nendobj\n");
    m_pageObjects.push_back(pageObject);
    // Flushes only once 64 KiB have gathered, and returns false only when that write fails.
    return m_buffer.size() < FlushSize || flush();
}

void PdfWriter::writeFont(int index)
{
    PdfFont &font = *m_fonts[size_t(index)];
    const int type0 = m_fontObjects[size_t(index)];
    // The Type0 number was reserved in finish; these four are the descendant font, descriptor,
    // font program and character map.
    const int cid = newObject(), descriptor = newObject(), file = newObject(), toUnicode = newObject();
    // Six letters from the font's number and its glyphs: a subset's name differs from the whole.
    quint32 hash = 2166136261u + quint32(index);
    // The hash runs over every used glyph, so two subsets of one face get different names.
    for (size_t g = 0; g < font.used.size(); ++g)
        if (font.used[g])
            hash = (hash ^ quint32(g)) * 16777619u;
    QByteArray name;
    // Six letters A–Z from the hash in base 26, then '+', the usual prefix of a subset's name.
    for (int i = 0; i < 6; ++i, hash /= 26)
        name += char('A' + hash % 26);
    name += '+';
    QString base = font.raw.familyName() + QLatin1Char('-') + font.raw.styleName();
    base.remove(QLatin1Char(' '));
    // Only printable ASCII outside the name delimiters is kept, so the name stays one token.
    for (QChar c : base)
        if (c.unicode() > 32 && c.unicode() < 127 && !QByteArrayView("()<>[]{}/%#").contains(char(c.unicode())))
            name += char(c.unicode());

    beginObject(type0);
    write("<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[");
    appendInt(m_buffer, cid);
    write(" 0 R]/ToUnicode ");
    appendInt(m_buffer, toUnicode);
    write(" 0 R>>\nendobj\n");

    beginObject(cid);
    write("<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name
          + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ");
    appendInt(m_buffer, descriptor);
    // Identity map: codes in the text are glyph numbers. DW 0, then one g[w] entry for each used
    // glyph.
    write(" 0 R/CIDToGIDMap/Identity/DW 0/W[");
    for (size_t g = 0; g < font.used.size(); ++g) {
        if (!font.used[g])
            continue;
        appendInt(m_buffer, qint64(g));
        write("[");
        appendNumber(m_buffer, font.width(quint32(g)));
        write("]");
    }
    write("]>>\nendobj\n");

    const QByteArray head = font.raw.fontTable("head");
    // head values are in font units; unit turns them into thousandths of the em, 0.488 for 2048
    // units per em.
    const double unit = font.unitsPerEm > 0 ? 1000.0 / font.unitsPerEm : 1;
    auto headValue = [&](int at) { return head.size() >= at + 2 ? double(qint16(be16(head.constData() + at))) : 0; };
    beginObject(descriptor);
    write("<</Type/FontDescriptor/FontName/" + name + "/Flags 32/FontBBox[");
    // xMin, yMin, xMax and yMax of the head table.
    for (int at : {36, 38, 40, 42}) {
        appendNumber(m_buffer, headValue(at) * unit);
        write(" ");
    }
    write("]/ItalicAngle ");
    appendInt(m_buffer, font.raw.style() == QFont::StyleNormal ? 0 : -12);
    write("/Ascent ");
    // The raw font is at pixel size 1000, so these are already thousandths; descent comes positive
    // and is written negative.
    appendNumber(m_buffer, font.raw.ascent());
    write("/Descent ");
    appendNumber(m_buffer, -font.raw.descent());
    write("/CapHeight ");
    appendNumber(m_buffer, font.raw.capHeight());
    write("/StemV 80/FontFile2 ");
    appendInt(m_buffer, file);
    write(" 0 R>>\nendobj\n");

    const QByteArray program = font.subset();
    // Length1 is the font program's size before compression.
    writeStream(file, "/Length1 " + QByteArray::number(program.size()), program);

    QByteArray cmap = "/CIDInit/ProcSet findresource begin 12 dict begin begincmap"
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def"
                      "/CMapName/Adobe-Identity-UCS def/CMapType 2 def\n"
                      "1 begincodespacerange<0000><FFFF>endcodespacerange\n";
    std::vector<std::pair<quint32, QString>> mapped;
    for (size_t g = 0; g < font.used.size(); ++g)
        if (font.used[g] && !font.text[g].isEmpty())
            mapped.emplace_back(quint32(g), font.text[g]);
    // At most 100 entries per bfchar block. Worked: glyph 36 showing 'A' is written <0024><0041>.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = qMin<size_t>(100, mapped.size() - i);
        cmap += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            cmap += '<' + QByteArray::number(mapped[j].first | 0x10000, 16).mid(1) + "><";
            for (QChar c : mapped[j].second)
                cmap += QByteArray::number(c.unicode() | 0x10000, 16).mid(1);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap CMapName currentdict/CMap defineresource pop end end\n";
    writeStream(toUnicode, QByteArray(), cmap);
}

bool PdfWriter::finish(int pageTotal)
{
    if (m_failed)
        return false;
    // Font objects are reserved before the total forms are shown, and those forms may still bring
    // new fonts.
    for (size_t i = 0; i < m_fonts.size(); ++i)
        m_fontObjects.push_back(newObject());
    // The page total, right-aligned in four positions as the pages show it.
    const QString total = PageList::fourPositions(pageTotal);
    for (const TotalForm &form : m_totals) {
        QByteArray content;
        // The report font whose index matches the form's, or the first known font if none does, at
        // the form's size.
        ReportFont font = m_known.empty() ? ReportFont() : m_known.front().font;
        for (const KnownFont &known : m_known)
            if (known.index == form.font)
                font = known.font;
        font.size = form.size;
        PageItem item;
        item.text = total + form.suffix;
        item.baseline = 0;
        showText(content, item, font);
        // A bounding box larger than any page, so no part of the total is clipped; the form shares
        // the pages' resources.
        writeStream(form.object,
                    "/Type/XObject/Subtype/Form/BBox[-100000 -100000 100000 100000]/Resources "
                        + QByteArray::number(m_resources) + " 0 R",
                    content);
    }
    // Fonts a total brought in late get their objects too.
    while (m_fontObjects.size() < m_fonts.size())
        m_fontObjects.push_back(newObject());
    // Fonts are written last, once every page and total has marked its glyphs used.
    for (size_t i = 0; i < m_fonts.size(); ++i)
        writeFont(int(i));

    // Every font as F<index> and every total form as T<index>, the names the content streams use.
    beginObject(m_resources);
    write("<</ProcSet[/PDF/Text]/Font<<");
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        write("/F");
        appendInt(m_buffer, qint64(i));
        write(" ");
        appendInt(m_buffer, m_fontObjects[i]);
        write(" 0 R");
    }
    write(">>/XObject<<");
    for (size_t i = 0; i < m_totals.size(); ++i) {
        write("/T");
        appendInt(m_buffer, qint64(i));
        write(" ");
        appendInt(m_buffer, m_totals[i].object);
        write(" 0 R");
    }
    write(">>>>\nendobj\n");

    beginObject(2);
    write("<</Type/Pages/Count ");
    appendInt(m_buffer, qint64(m_pageObjects.size()));
    write("/Kids[");
    // The Kids list grows with the page count, so it is flushed as it goes.
    for (size_t i = 0; i < m_pageObjects.size(); ++i) {
        appendInt(m_buffer, m_pageObjects[i]);
        write(" 0 R ");
        if (m_buffer.size() >= FlushSize && !flush())
            return false;
    }
    write("]>>\nendobj\n");
    beginObject(1);
    write("<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
    beginObject(3);
    write("<</Title " + textString(m_title) + "/Creator " + textString(QStringLiteral("NORVA Phone Book"))
          + "/Producer " + textString(QStringLiteral("NORVA Phone Book")) + ">>\nendobj\n");

    // Where the cross-reference table begins, for startxref.
    const qint64 xref = m_written + m_buffer.size();
    write("xref\n0 ");
    appendInt(m_buffer, qint64(m_offsets.size()));
    // Each entry is exactly 20 bytes: ten-digit offset, five-digit generation, n or f, and a
    // two-byte line end.
    write("\n0000000000 65535 f \n");
    for (size_t i = 1; i < m_offsets.size(); ++i) {
        m_buffer += QByteArray::number(qMax<qint64>(0, m_offsets[i])).rightJustified(10, '0');
        m_buffer += " 00000 n \n";
        if (m_buffer.size() >= FlushSize && !flush())
            return false;
    }
    write("trailer\n<</Size ");
    // Size counts object 0 too; Root and Info name the fixed objects 1 and 3.
    appendInt(m_buffer, qint64(m_offsets.size()));
    write("/Root 1 0 R/Info 3 0 R>>\nstartxref\n");
    appendInt(m_buffer, xref);
    write("\n%%EOF\n");
    return flush();
}

} // namespace norva
