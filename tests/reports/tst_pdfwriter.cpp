/*
 * Tests PdfWriter by writing report pages to a temporary PDF and reading it back through fixture
 * helpers that run poppler's command-line tools. textItem builds text items whose boxes come from
 * ReportMeasure, and writePages drives the writer in the order it needs: addPage for each page,
 * then finish with the page count. The tests compare word positions, font embedding, sheet
 * placement and file size against the page layout. FullDevice takes the place of the file to check
 * that a write error comes back through error().
 */
#include "ReportFixture.h"
#include "reports/PdfWriter.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

using namespace norva;
using namespace norva::test;

namespace {

// Registers the font with the page through fontIndex and sets the box from ReportMeasure. The top
// is baseline minus ascent, the height is ascent plus descent, and the width is the measured text
// width, so PDF word boxes are checked against the same measure the layout uses.
PageItem textItem(Page &page, const QString &text, double x, double baseline, const ReportFont &font)
{
    PageItem item;
    item.text = text;
    item.font = page.fontIndex(font);
    item.rect = QRectF(x, baseline - ReportMeasure::ascent(font), ReportMeasure::width(font, text),
                       ReportMeasure::ascent(font) + ReportMeasure::descent(font));
    item.baseline = baseline;
    return item;
}

// Writes the pages with the writer as the print command does; the total is the number of pages.
bool writePages(const QList<Page> &pages, const QString &path, QSizeF paperPoints = QSizeF(612, 792))
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Paper size goes in as points and the report page as QSizeF(8.5, 11). The first failing
    // addPage stops the loop, so finish runs only after every page went in, with pages.size() as
    // the page total.
    PdfWriter writer(file, paperPoints, QSizeF(8.5, 11), QStringLiteral("test"));
    for (const Page &page : pages)
        if (!writer.addPage(page))
            return false;
    return writer.finish(int(pages.size()));
}

QString toolOutput(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    // A timeout of 60 s or a nonzero exit gives an empty string, which the callers' checks then
    // reject.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes 100 KB, then refuses as a full disk does.
class FullDevice : public QIODevice {
protected:
    // The device is write-only, so a read always reports failure.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // The limit is 100 * 1024 = 102400 bytes in all. A write that would pass it fails whole
        // and leaves m_taken unchanged: with 102000 taken, a 500-byte write gives -1, while a
        // 400-byte one is still taken.
        if (m_taken + size > 100 * 1024) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_taken += size;
        return size;
    }

private:
    qint64 m_taken = 0;
};

} // namespace

class TestPdfWriter : public QObject {
    Q_OBJECT

private slots:
    // Every word of the PDF lies where the page contents put it (the report's own measure),
    // within half a point, and reads back as the same text: kerned Latin, accents, bold and
    // narrow fonts, text the measure does not keep (shaped), a font standing in for missing
    // characters, and the page total filled in at the end.
    void wordsLieWhereThePageHasThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ReportFont>("font");
        const ReportFont arial;
        const ReportFont bold{QStringLiteral("Arial"), 14, true, false};
        const ReportFont narrow{QStringLiteral("Arial Narrow"), 9};
        QTest::newRow("kerned pairs") << QStringLiteral("AVATAR Tower WAVY To Yo LT") << arial;
        QTest::newRow("accents and punctuation") << QStringLiteral("Ölberg Ærø façade “Zoë” – €12,50") << arial;
        QTest::newRow("bold title") << QStringLiteral("NORVA PHONEBOOK REPORT") << bold;
        QTest::newRow("narrow notes") << QStringLiteral("Call after 5 p.m. (ask for Wyatt)") << narrow;
        QTest::newRow("shaped: Cyrillic and Greek") << QStringLiteral("Москва Щука Αθήνα") << arial;
        QTest::newRow("a stand-in font") << QStringLiteral("Tokyo 東京 tower") << arial;
        QTest::newRow("parentheses and backslash") << QStringLiteral("(802) a\\b (x)") << arial;
        QTest::newRow("total alone") << QStringLiteral("?PP?") << arial;
        QTest::newRow("total inside a text") << QStringLiteral("Page 2 of ?PP? pages") << narrow;
    }
    void wordsLieWhereThePageHasThem()
    {
        QFETCH(QString, text);
        QFETCH(ReportFont, font);
        // Only the row holding U+6771 needs a font with Japanese letters; without one the test
        // stops with the package hint.
        if (text.contains(QChar(0x6771)))
            QVERIFY2(!QFontDatabase::families(QFontDatabase::Japanese).isEmpty(),
                     "a font with Japanese letters is needed (fonts-droid-fallback)");
        QTemporaryDir dir;
        // Each of three identical pages puts the text at fractional coordinates over a filled box
        // with a wide pen, so the total filled in is 3 and every page's copy is checked.
        const int total = 3;
        QList<Page> pages(total);
        const double x = 1000.5, baseline = 2000.25;
        for (Page &page : pages) {
            PageItem box;
            box.kind = PageItem::Box;
            box.rect = QRectF(250, 1000, 7896, 375);
            box.filled = true;
            box.penWidth = 7;
            page.items << box << textItem(page, text, x, baseline, font);
        }
        const QString path = dir.filePath("t.pdf");
        QVERIFY(writePages(pages, path));
        const QList<PdfWord> words = readPdfWords(path);
        QVERIFY2(!words.isEmpty(), "pdftotext (poppler-utils) is needed");

        // What each page shows: the total in place of its placeholder, in four positions.
        const QString shown =
            QString(text).replace(QLatin1String(PageList::TotalPlaceholder), PageList::fourPositions(total));
        QList<std::pair<QString, double>> expected; // each word and its left edge
        // Splits the shown text at whitespace. Each word's expected left edge is x plus the
        // measured width of everything before it: for "To Yo", "Yo" is expected at x + width("To
        // "), which includes whatever kerning the measure applies.
        for (qsizetype i = 0; i < shown.size();) {
            if (shown.at(i).isSpace()) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < shown.size() && !shown.at(end).isSpace())
                ++end;
            expected.append({shown.mid(i, end - i), x + ReportMeasure::width(font, shown.left(i))});
            i = end;
        }
        // Words are compared per page and by index, so readPdfWords must return them in the same
        // left-to-right order as expected.
        for (int page = 1; page <= total; ++page) {
            QList<PdfWord> onPage;
            for (const PdfWord &word : words)
                if (word.page == page)
                    onPage << word;
            QCOMPARE(onPage.size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const PdfWord &word = onPage.at(i);
                QCOMPARE(word.text, expected.at(i).first);
                // The left edge must be within 0.5 pt of the layout position after points()
                // converts it. Vertically, the baseline only has to fall strictly inside the
                // word's box.
                QVERIFY2(qAbs(word.xMin - points(expected.at(i).second)) < 0.5,
                         qPrintable(QStringLiteral("%1 at %2, not %3")
                                        .arg(word.text)
                                        .arg(word.xMin)
                                        .arg(points(expected.at(i).second))));
                QVERIFY2(word.yMin < points(baseline) && word.yMax > points(baseline), qPrintable(word.text));
            }
        }
    }

    // Fonts go in as subsets, every one of them, and the file is smaller than whole fonts.
    void fontsAreEmbeddedAsSubsets()
    {
        QTemporaryDir dir;
        Page page;
        page.items << textItem(page, QStringLiteral("Adams Ann"), 500, 1000, ReportFont())
                   << textItem(page, QStringLiteral("HOME"), 500, 1500, ReportFont{QStringLiteral("Arial"), 8, true})
                   << textItem(page, QStringLiteral("Notes"), 500, 2000, ReportFont{QStringLiteral("Arial Narrow"), 9});
        const QString path = dir.filePath("f.pdf");
        QVERIFY(writePages({page}, path));
        const QStringList lines = toolOutput(QStringLiteral("pdffonts"), {path}).split('\n', Qt::SkipEmptyParts);
        // pdffonts prints two heading lines, then one line per font. Three distinct ReportFonts
        // are used here, so five lines are expected.
        QVERIFY2(lines.size() == 2 + 3, qPrintable(lines.join('\n')));
        for (const QString &line : lines.mid(2)) {
            // Each font line needs a six-capital-letter subset tag before '+', type CID TrueType
            // and encoding Identity-H. It also needs yes in the embedded, subset and Unicode-map
            // columns.
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes +yes +yes"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        }
        // With subsets only, the whole file stays below 60 KB.
        QVERIFY(QFileInfo(path).size() < 60 * 1024);
    }

    // The sheet, and a report page larger than it made smaller and centred.
    void placesThePageOnTheSheet()
    {
        QTemporaryDir dir;
        Page page;
        page.items << textItem(page, QStringLiteral("Corner"), 250, 500, ReportFont());
        const QString path = dir.filePath("a4.pdf");
        const QSizeF a4(595.28, 841.89);
        QVERIFY(writePages({page}, path, a4));
        const QList<QSizeF> sizes = readPdfPageSizes(path);
        QCOMPARE(sizes.size(), 1);
        QVERIFY(qAbs(sizes.first().width() - a4.width()) < 0.01 && qAbs(sizes.first().height() - a4.height()) < 0.01);
        // The scale fits the 612-point page width to the sheet: 595.28 / 612 ≈ 0.9727. The scaled
        // height is then 792 * 0.9727 ≈ 770.4, so top = (841.89 − 770.4) / 2 ≈ 35.8 points. There
        // is no horizontal offset.
        const double scale = a4.width() / 612;
        const QList<PdfWord> words = readPdfWords(path);
        QCOMPARE(words.size(), 1);
        QVERIFY(qAbs(words.first().xMin - points(250) * scale) < 0.5);
        const double top = (a4.height() - 792 * scale) / 2;
        QVERIFY(words.first().yMin < top + points(500) * scale && words.first().yMax > top + points(500) * scale);
    }

    // A device that stops taking bytes (a full disk) fails the writer with its reason.
    void writeFailureIsReported()
    {
        FullDevice full;
        QVERIFY(full.open(QIODevice::WriteOnly));
        PdfWriter writer(full, QSizeF(612, 792), QSizeF(8.5, 11), QStringLiteral("test"));
        Page page;
        page.items << textItem(page, QStringLiteral("x"), 0, 100, ReportFont());
        bool ok = true;
        // Adds up to 2000 pages and stops at the first failed addPage. finish runs only if every
        // page was taken, so the failure may come from either call, and error() must carry the
        // device's error string in both cases.
        for (int i = 0; i < 2000 && ok; ++i)
            ok = writer.addPage(page);
        ok = ok && writer.finish(2000);
        QVERIFY(!ok);
        QCOMPARE(writer.error(), QStringLiteral("No space left on device"));
    }
};

QTEST_MAIN(TestPdfWriter)
#include "tst_pdfwriter.moc"
