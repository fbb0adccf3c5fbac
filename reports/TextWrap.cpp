#include "TextWrap.h"

#include "FontAdvances.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <vector>

namespace norva {

namespace {

// QTextLayout shapes a paragraph in pieces of this many characters, not kerned with each
// other; longer paragraphs are left to it.
constexpr qsizetype ShapedPieceLength = 4096;

QString withoutTrailingBlanks(QStringView line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line.toString();
}

// The rule itself: QTextLayout's breaking at word boundaries, or anywhere for a word wider
// than the box.
void layOutParagraph(const QString &paragraph, const QFont &font, double widthPixels, QStringList &lines)
{
    QTextLayout layout(paragraph, font, ReportMeasure::device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthPixels);
        lines.append(withoutTrailingBlanks(QStringView(paragraph).mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();
}

// The same breaks for Latin text, from the font's kept advances instead of shaping the text:
// words (up to a blank or a line-break opportunity) join the line while the line, the blanks
// before the word, the word and the overhang of its last glyph fit the width; a line whose
// first word does not fit is laid out again, broken between characters.
class LatinParagraph {
public:
    LatinParagraph(QStringView text, FontAdvances &advances, qint64 width)
        : m_text(text), m_font(advances), m_width(width), m_advances(size_t(text.size())),
          m_breakBefore(size_t(text.size()) + 1, false)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            m_advances[i] = m_font.advance(text[i]) + (i + 1 < text.size() ? m_font.kerning(text[i], text[i + 1]) : 0);
        if (breaksOnlyAtBlanks(text))
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.data(), text.size());
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
            m_breakBefore[at] = true;
    }

    void appendLines(QStringList &lines)
    {
        for (qsizetype start = 0; start < m_text.size();) {
            Line line = layOut(start, false);
            if (line.width > m_width)
                line = layOut(start, true);
            lines.append(withoutTrailingBlanks(m_text.mid(start, line.length)));
            start += line.length;
        }
    }

private:
    struct Line {
        qsizetype length = 0; // with the blanks that end it
        qint64 width = 0;     // with the overhang of its last glyph
    };

    bool blankAt(qsizetype i) const { return m_text[i] == u' '; }

    // Letters, digits and apostrophes, and . , ; : other than before a digit, offer no
    // line-break opportunity between them: such a text breaks only after its blanks.
    static bool breaksOnlyAtBlanks(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u' ' || c == u'\'' || c.isLetterOrNumber())
                continue;
            const bool separator = c == u'.' || c == u',' || c == u';' || c == u':';
            if (!separator || (i + 1 < text.size() && text[i + 1].isDigit()))
                return false;
        }
        return true;
    }

    Line layOut(qsizetype start, bool anywhere) const
    {
        const qsizetype end = m_text.size();
        Line line;
        qsizetype blanks = 0;
        qint64 blanksWidth = 0;
        bool endsInBlanks = false;
        qsizetype at = start;
        while (at < end) {
            if (blankAt(at)) {
                endsInBlanks = true;
                for (; at < end && blankAt(at); ++at, ++blanks)
                    blanksWidth += m_advances[at];
                // Blanks wider than the box end the line.
                if (blanksWidth > m_width)
                    break;
                continue;
            }
            endsInBlanks = false;
            const qsizetype word = at;
            qint64 wordWidth = 0;
            do
                wordWidth += m_advances[at++];
            while (!anywhere && at < end && !blankAt(at) && !m_breakBefore[at]);
            qint64 needed = line.width + blanksWidth + wordWidth;
            // The last glyph's overhang counts only where the font's largest could reach past.
            if (needed + m_font.largestOverhang() > m_width)
                needed += m_font.overhang(m_text[at - 1]);
            if (line.length > 0 && needed > m_width) {
                line.length += blanks;
                line.width += word > 0 ? m_font.overhang(m_text[word - 1]) : 0;
                return line;
            }
            line.width += blanksWidth + wordWidth;
            line.length += blanks + (at - word);
            blanks = 0;
            blanksWidth = 0;
        }
        line.length += blanks;
        if (!endsInBlanks)
            line.width += m_font.overhang(m_text[at - 1]);
        return line;
    }

    QStringView m_text;
    FontAdvances &m_font;
    qint64 m_width;
    std::vector<qint32> m_advances;  // each character's, kerned with the next
    std::vector<bool> m_breakBefore; // line-break opportunities
};

} // namespace

QStringList wrapText(const QString &text, const ReportFont &font, double width)
{
    QStringList lines;
    QStringView body(text);
    // Blank lines at the end of the notes would only print empty overflow lines.
    while (!body.isEmpty() && body.back().isSpace())
        body.chop(1);
    if (body.isEmpty())
        return lines;
    const double widthPixels = qMax(1.0, ReportMeasure::toDevice(width));
    FontAdvances *advances = ReportMeasure::advances(font);
    // The unit QTextLayout holds a line width in, cut as it cuts it.
    const qint64 widthUnits = qint64(widthPixels * FontAdvances::Unit);
    // Paragraphs end at CR LF, LF or CR.
    for (qsizetype start = 0; start <= body.size();) {
        qsizetype end = start;
        while (end < body.size() && body[end] != u'\r' && body[end] != u'\n')
            ++end;
        const QStringView paragraph = body.mid(start, end - start);
        start = end + (body.mid(end).startsWith(u"\r\n") ? 2 : 1);
        if (paragraph.trimmed().isEmpty())
            lines.append(QString());
        else if (advances && paragraph.size() <= ShapedPieceLength && advances->covers(paragraph))
            LatinParagraph(paragraph, *advances, widthUnits).appendLines(lines);
        else
            layOutParagraph(paragraph.toString(), font.toQFont(), widthPixels, lines);
    }
    return lines;
}

} // namespace norva
