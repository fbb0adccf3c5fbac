#include "TextWrap.h"

#include <QRegularExpression>
#include <QTextLayout>

namespace norva {

namespace {

void wrapParagraph(const QString &paragraph, const QFont &font, double widthPixels, QStringList &lines)
{
    if (paragraph.trimmed().isEmpty()) {
        lines.append(QString());
        return;
    }
    QTextLayout layout(paragraph, font, ReportMeasure::device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthPixels);
        QString text = paragraph.mid(line.textStart(), line.textLength());
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        lines.append(text);
    }
    layout.endLayout();
}

} // namespace

QStringList wrapText(const QString &text, const ReportFont &font, double width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QString body = text;
    // Blank lines at the end of the notes would only print empty overflow lines.
    while (!body.isEmpty() && body.back().isSpace())
        body.chop(1);
    if (body.isEmpty())
        return lines;
    const QFont qfont = font.toQFont();
    const double widthPixels = qMax(1.0, ReportMeasure::toDevice(width));
    for (const QString &paragraph : body.split(lineBreak))
        wrapParagraph(paragraph, qfont, widthPixels, lines);
    return lines;
}

} // namespace norva
