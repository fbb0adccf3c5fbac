/*
 * Checks wrapText against a reference built with QTextLayout. For each data row and each width in
 * a fine sweep, the lines wrapText returns must equal the lines QTextLayout gives for each
 * paragraph, with trailing blanks removed. For Latin rows, every returned line's
 * ReportMeasure::width must also equal the device font metrics' advance converted back, so drawing
 * and line counting agree. The second test uses text the font's kept advances do not cover and
 * expects the same lines all the same. layoutLines is the reference for both tests.
 */
#include "reports/FontAdvances.h"
#include "reports/ReportFont.h"
#include "reports/TextWrap.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

using namespace norva;

namespace {

// The reference: QTextLayout's lines for each paragraph, without their trailing blanks.
QStringList layoutLines(const QString &text, const ReportFont &font, double width)
{
    QStringList lines;
    QString body = text;
    // Trailing whitespace of the whole text goes first, so trailing blank lines yield no lines:
    // the "next   \r\n  " ending yields a last line of "next".
    while (!body.isEmpty() && body.back().isSpace())
        body.chop(1);
    // An empty or all-blank text yields no lines at all, not one empty line.
    if (body.isEmpty())
        return lines;
    // "\r\n" comes first in the alternation, so a Windows break counts as one break and not as a
    // CR followed by an LF.
    for (const QString &paragraph : body.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        // A blank paragraph becomes one empty line: "second\r\n\r\n\r\nafter blanks" splits into
        // "second", "", "", "after blanks", which gives two empty lines.
        if (paragraph.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        // The paragraph is laid out on the report's measuring device, so line widths must be given
        // in that device's units.
        QTextLayout layout(paragraph, font.toQFont(), ReportMeasure::device());
        QTextOption option;
        // The layout breaks at word boundaries and cuts a word wider than the line anywhere, which
        // the 90 W's of the "long words" row need.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width is given in report units and converted to device units for each line, and
            // it is kept at least 1.
            line.setLineWidth(qMax(1.0, ReportMeasure::toDevice(width)));
            // A line's text range includes the blanks that hang past the break, so they are
            // chopped to compare only the visible text.
            QString text = paragraph.mid(line.textStart(), line.textLength());
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            lines << text;
        }
        layout.endLayout();
    }
    return lines;
}

// NotesFont serves most rows; TitleFont is the one the "bold italic" row uses.
const ReportFont NotesFont{QStringLiteral("Arial Narrow"), 9};
const ReportFont TitleFont{QStringLiteral("Arial"), 14, true, true};

} // namespace

class TestTextWrap : public QObject {
    Q_OBJECT
private slots:
    // Latin text is broken from the font's kept advances: it must give QTextLayout's lines at
    // every width, for drawing and counting alike.
    void latinTextBreaksAsTheTextLayoutDoes_data()
    {
        // Each row gives a font and the notes text to wrap with it.
        QTest::addColumn<ReportFont>("font");
        QTest::addColumn<QString>("notes");
        const QString words = QStringLiteral("Call Tony after five; AVAWAY office waffle fjord kayak Wyatt. ");
        // clang-format off
        QTest::newRow("words") << NotesFont << words.repeated(6);
        QTest::newRow("numbers and stops") << NotesFont << QStringLiteral("Tony's 3.5 h, 2,000 units; at 10:30 a.m. e.g. ok.AV ").repeated(6);
        QTest::newRow("bold italic") << TitleFont << words.repeated(3);
        QTest::newRow("long words") << NotesFont << QStringLiteral("a ") + QString(90, QLatin1Char('W')) + QStringLiteral(" Tuf ")
                                                        + QString(70, QLatin1Char('f')) + QStringLiteral("Y end");
        QTest::newRow("line breaks and blank lines") << NotesFont
                                                     << QStringLiteral("first, then\r\nsecond\r\n\r\n\r\nafter blanks\nunix\rold mac\r\n   \r\nlast");
        QTest::newRow("leading, inner and trailing blanks")
            << NotesFont << QStringLiteral("   indented  two  blanks") + QString(80, QLatin1Char(' ')) + QStringLiteral("far   \r\nnext   \r\n  ");
        QTest::newRow("break opportunities") << NotesFont
                                             << QStringLiteral("well-known (802) 555-1234 a/b c--d \"quoted\" it's 10% off! ok? e.g. x+y=z ").repeated(4);
        // 342 repeats of the 12-character string give 4104 characters in one paragraph.
        QTest::newRow("one paragraph past 4096 characters") << NotesFont << QStringLiteral("AVAWAY Tony.").repeated(342);
        QTest::newRow("accents and typography") << NotesFont << QStringLiteral("Ölberg straße – “Zürich” … 12 € Ł ĳ ǅ ").repeated(5);
        // clang-format on
    }
    void latinTextBreaksAsTheTextLayoutDoes()
    {
        QFETCH(ReportFont, font);
        QFETCH(QString, notes);
        // Every width, finely; a long paragraph, which takes longer to lay out, in narrow boxes.
        const bool longParagraph = notes.size() > 1000;
        // Long text takes widths 40 to just under 400 in steps of 3.7, which is 98 widths; other
        // text takes 40 to just under 3200 in steps of 9.7, which is 326 widths.
        for (double width = 40; width < (longParagraph ? 400 : 3200); width += (longParagraph ? 3.7 : 9.7)) {
            const QStringList lines = wrapText(notes, font, width);
            // Each line's width from the kept advances must match the device metrics exactly, not
            // just the break points.
            QCOMPARE(lines, layoutLines(notes, font, width));
            for (const QString &line : lines)
                QCOMPARE(ReportMeasure::width(font, line),
                         ReportMeasure::fromDevice(ReportMeasure::metrics(font).horizontalAdvance(line)));
        }
    }

    void otherTextIsLaidOutByTheTextLayout_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("scripts") << QStringLiteral("Иван σοφία 東京 ").repeated(8);
        QTest::newRow("tab and no-break space") << QStringLiteral("a\tb c\u00a0d e\u00adf ").repeated(12);
        QTest::newRow("combining mark") << QStringLiteral("Cafe\u0301 ").repeated(20);
    }
    void otherTextIsLaidOutByTheTextLayout()
    {
        QFETCH(QString, notes);
        // Guards the row's premise: if the advances covered this text, the row would only repeat
        // the Latin test.
        QVERIFY(!ReportMeasure::advances(NotesFont)->covers(notes));
        for (double width = 100; width < 3000; width += 97)
            QCOMPARE(wrapText(notes, NotesFont, width), layoutLines(notes, NotesFont, width));
    }
};

QTEST_MAIN(TestTextWrap)
#include "tst_textwrap.moc"
