/*
 * Tests the report engine directly, below the command and the GUI. A Report built from a small
 * JSON definition prints bands into a PageList, and each page is read back as a Page whose text
 * items the helpers search. The page list is written to a single file of pages, gets its page
 * total filled in afterwards, and removes its folder on another thread. The remaining tests cover
 * band height, one wrapping rule shared by counting and drawing, shrinking and wrapping text that
 * is too wide, page-file round trips, replace-on-success PDF output, named definition errors, PDF
 * placement and text-output columns.
 */
#include "ReportFixture.h"
#include "reports/PageList.h"
#include "reports/PageText.h"
#include "reports/Report.h"
#include "reports/TextWrap.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/time.h>
#include <thread>

using namespace norva;
using namespace norva::test;

namespace {

// A small report: detail area from 1000 to 2000, footer from 1800, so 800 for detail bands.
const char *SmallReport = R"({
  "font": {"family": "Arial", "size": 10},
  "pageForm": {"x": 250, "y": 250, "elements": [
    {"name": "TITLE", "field": "TITLE", "x": 0, "y": 0, "width": 8000, "height": 240, "align": "center",
     "font": {"size": 14, "bold": true}}]},
  "detail": {"x": 250, "y": 1000, "width": 8000, "height": 1000},
  "footer": {"x": 250, "y": 1800, "height": 200, "elements": [
    {"type": "line", "x": 0, "y": 0, "width": 8000},
    {"text": "Page", "x": 6000, "y": 20},
    {"field": "PAGE", "x": 6400, "y": 20},
    {"text": "of", "x": 6800, "y": 20},
    {"text": "?PP?", "x": 7000, "y": 20}]},
  "bands": [
    {"number": 1, "name": "LINE", "height": 300, "elements": [
      {"name": "WHO", "field": "WHO", "x": 100, "y": 50, "width": 1500}]},
    {"number": 2, "name": "GROWS", "height": 100, "elements": [
      {"name": "TALL", "type": "box", "x": 0, "y": 0, "width": 100, "height": 500}]},
    {"number": 3, "name": "NOTES", "height": 100, "elements": [
      {"name": "BOX", "type": "textbox", "field": "NOTES", "x": 0, "y": 0, "width": 2000, "height": 5000,
       "font": {"family": "Arial Narrow", "size": 9}}]}
  ]
})";

// Every test depends on this definition parsing, so a parse failure aborts the whole run with the
// parser's message instead of failing each test separately.
Report smallReport()
{
    QString error;
    std::optional<ReportDefinition> definition = ReportDefinition::parse(SmallReport, &error);
    if (!definition)
        qFatal("%s", qPrintable(error));
    return Report(*definition);
}

// Returns the text items in page.items order, skipping boxes and lines.
QStringList textsOf(const Page &page)
{
    QStringList texts;
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Text)
            texts << item.text;
    return texts;
}

// The returned pointer points into page.items, so it stays valid only while that page is alive and
// unchanged.
const PageItem *findText(const Page &page, const QString &text)
{
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Text && item.text == text)
            return &item;
    return nullptr;
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    // Bands of 300 start at 1000, so two fill 1000 to 1600. A third would end at 1900, past the
    // footer at 1800. Five bands therefore make pages of 2, 2 and 1.
    void bandsThatDoNotFitStartANewPageWithItsTotal()
    {
        Report report = smallReport();
        PageList pages;
        report.setPageList(&pages);
        report.setValue("TITLE", "Small");
        for (int i = 1; i <= 5; ++i) {
            report.setValue("WHO", QStringLiteral("card %1").arg(i));
            QVERIFY(report.printBand(1));
        }
        QVERIFY(report.endPage());
        // A second endPage with no page open still returns true and adds no page.
        QVERIFY(report.endPage());  // no page open: nothing more
        QCOMPARE(pages.count(), 3); // two bands of 300 fit above the footer at 1800, not three
        QVERIFY(pages.fillInPageTotal());
        for (int i = 0; i < 3; ++i) {
            Page page;
            QVERIFY(pages.read(i, &page));
            const QStringList texts = textsOf(page);
            // Page numbers are right-aligned in four characters: page 1 prints as "   1".
            QVERIFY2(texts.contains(QStringLiteral("%1").arg(i + 1, 4)), qPrintable(texts.join('|')));
            QVERIFY(texts.contains(QStringLiteral("   3")));
            QVERIFY(!texts.join(' ').contains("?PP?"));
            QVERIFY(texts.contains("Small")); // the page form on every page
        }
        Page first;
        QVERIFY(pages.read(0, &first));
        // The detail area's y of 1000 plus WHO's y of 50 gives 1050. The second band starts 300
        // lower, so it lands at 1350.
        QCOMPARE(findText(first, "card 1")->rect.top(), 1050.0);
        QCOMPARE(findText(first, "card 2")->rect.top(), 1350.0);
        QVERIFY(!findText(first, "card 3"));
    }

    void bandHeightFollowsItsElementsAndLimits()
    {
        Report report = smallReport();
        // Band 2 is designed 100 high, but its box is 500 tall, so the band grows to 500. When the
        // box stops counting, the band falls back to 100. A maxHeight of 250 caps the growth.
        QCOMPARE(report.bandHeight(*report.band(2)), 500.0); // the box grows it
        report.element("TALL")->countsTowardHeight = false;
        QCOMPARE(report.bandHeight(*report.band(2)), 100.0);
        report.element("TALL")->countsTowardHeight = true;
        report.band(2)->maxHeight = 250;
        QCOMPARE(report.bandHeight(*report.band(2)), 250.0);
        QCOMPARE(report.detailBottom(), 1800); // the footer's top, not the area's end at 2000
    }

    // createBand numbers the new band after the three defined ones. An unknown band number makes
    // both createText and printBand fail.
    void bandsMadeAtRunTimePrint()
    {
        Report report = smallReport();
        PageList pages;
        report.setPageList(&pages);
        const int band = report.createBand(10);
        QCOMPARE(band, 4);
        QVERIFY(report.createText(band, "X", "X", QRect(0, 0, 0, 0)));
        QVERIFY(report.createText(band, "SEEN", "seen", QRect(500, 0, 1000, 150)));
        QVERIFY(!report.createText(99, "NONE", "none", QRect()));
        QVERIFY(report.printBand(band));
        QVERIFY(!report.printBand(99));
        QVERIFY(report.endPage());
        Page page;
        QVERIFY(pages.read(0, &page));
        QVERIFY(findText(page, "seen"));
        QVERIFY(!findText(page, "X")); // zero size: there, but invisible
    }

    // The rows mix CRLF, LF and lone CR breaks, a word wider than the box, and a 4096-character
    // text: 32 characters repeated 128 times.
    void oneWrappingRuleForDrawingAndCounting_data()
    {
        QTest::addColumn<QString>("notes");
        const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(12);
        // clang-format off
        QTest::newRow("words") << words;
        QTest::newRow("line breaks") << QStringLiteral("first line\r\nsecond line\r\n\r\nafter a blank line\nunix\rold mac");
        QTest::newRow("a word wider than the box") << QStringLiteral("short ") + QString(120, QLatin1Char('W')) + QStringLiteral(" end");
        QTest::newRow("4096 characters") << QStringLiteral("abc defgh ij klmnopq rstu vwxyz ").repeated(128);
        QTest::newRow("unicode") << QStringLiteral("Ölberg straße Иван σοφια 東京 ").repeated(10);
        // clang-format on
    }
    void oneWrappingRuleForDrawingAndCounting()
    {
        QFETCH(QString, notes);
        Report report = smallReport();
        PageList pages;
        report.setPageList(&pages);
        report.setValue("NOTES", notes);
        const ReportElement &box = *report.element("BOX");
        // lineCount and lineText are 1-based and share one wrapping rule. lineText past the last
        // line returns an empty string.
        const int count = report.lineCount(box);
        QStringList lines;
        for (int i = 1; i <= count; ++i) {
            lines << report.lineText(box, i);
            // Each line must fit the box width, with 0.01 of slack for rounding.
            QVERIFY2(ReportMeasure::width(box.font, lines.last()) <= box.width + 0.01, qPrintable(lines.last()));
        }
        QCOMPARE(report.lineText(box, count + 1), QString());
        // No character lost or printed twice.
        auto letters = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
        QCOMPARE(letters(lines.join(QString())), letters(notes));
        // What the box draws is the same lines.
        QVERIFY(report.printBand(3));
        QVERIFY(report.endPage());
        Page page;
        QVERIFY(pages.read(0, &page));
        QStringList drawn;
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Text && item.font == page.fontIndex(box.font))
                drawn << item.text;
        // Blank lines, such as the one from "\r\n\r\n", draw no item, so they are dropped before
        // the comparison.
        lines.removeAll(QString());
        // The box is 5000 high, so at most int(5000 / lineHeight) lines can be drawn, and those
        // are the first ones counted.
        QCOMPARE(drawn, lines.mid(0, qMin<qsizetype>(lines.size(), int(5000 / report.lineHeight(box)))));
    }

    // WHO is 1500 wide in 10-point Arial; the band has a second row below it.
    void textWiderThanItsElementIsPrintedInFull_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("size"); // the font it prints in
        QTest::addColumn<int>("lines");
        // clang-format off
        QTest::newRow("fits") << QStringLiteral("Adams") << 10.0 << 1;
        // The font shrinks in steps down to 7 points, 70% of 10. Beyond that the text wraps at 7
        // points, between words where it can and between characters otherwise.
        QTest::newRow("a little too wide: smaller") << QString(12, 'W') << 9.5 << 1;
        QTest::newRow("down to 70%") << QString(16, 'W') << 7.0 << 1;
        QTest::newRow("past 70%: wrapped between characters") << QString(60, 'W') << 7.0 << 4;
        QTest::newRow("past 70%: wrapped between words") << QStringLiteral("Wolfgang Wilhelm Wurstwasser-Weidenbaum") << 7.0 << 2;
        // clang-format on
    }
    void textWiderThanItsElementIsPrintedInFull()
    {
        QFETCH(QString, value);
        QFETCH(double, size);
        QFETCH(int, lines);
        Report report = smallReport();
        // WHO is copied as a second element, renamed BELOW and moved to y 200, so the test can see
        // how far it gets pushed down.
        report.band(1)->elements.append(report.element("WHO") ? *report.element("WHO") : ReportElement());
        ReportElement &below = report.band(1)->elements.last();
        below.name = below.field = QStringLiteral("BELOW");
        below.y = 200;
        PageList pages;
        report.setPageList(&pages);
        report.setValue("BELOW", QStringLiteral("below"));
        // The designed height is measured with a one-character value that fits. Growth is whatever
        // the real value adds on top of that.
        report.setValue("WHO", QStringLiteral("x"));
        const double designed = report.bandHeight(*report.band(1));
        report.setValue("WHO", value);
        const double growth = report.bandHeight(*report.band(1)) - designed;
        QVERIFY(report.printBand(1));
        QVERIFY(report.endPage());
        Page page;
        QVERIFY(pages.read(0, &page));
        QString printed;
        QList<const PageItem *> items;
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Text && item.rect.top() >= 1000 && item.rect.top() < 1800
                && item.text != QLatin1String("below")) {
                items << &item;
                printed += item.text + ' ';
            }
        // Spaces are removed from both sides because wrapping between words can drop them.
        QCOMPARE(printed.simplified().remove(' '), QString(value).remove(' '));
        QCOMPARE(items.size(), lines);
        const double step = ReportMeasure::lineHeight(page.fonts.at(items.first()->font));
        for (const PageItem *item : items) {
            QCOMPARE(page.fonts.at(item->font).size, size);
            QVERIFY(item->rect.width() <= 1500);
        }
        // Every line below the first grows the band and moves the row below down by a line.
        QCOMPARE(growth, (lines - 1) * step);
        // BELOW starts at 1000 + 200 and moves down one line per extra line. Four lines, for
        // example, push it down by 3 * step.
        QCOMPARE(findText(page, "below")->rect.top(), 1000 + 200 + (lines - 1) * step);
    }

    void pageFilesReadBackOrRefuse()
    {
        QTemporaryDir dir;
        Page page;
        PageItem text;
        text.text = QStringLiteral("Ölberg ?PP?");
        text.rect = QRectF(100.5, 200, 300, 150);
        text.baseline = 320.25;
        text.font = page.fontIndex(ReportFont{QStringLiteral("Arial Narrow"), 9, true, false, qRgb(1, 2, 3)});
        PageItem box;
        box.kind = PageItem::Box;
        box.rect = QRectF(0, 500, 7896, 375);
        box.filled = true;
        box.fill = qRgb(241, 241, 241);
        box.penWidth = 7;
        page.items << text << box;
        QString error;
        const QString path = dir.filePath("p.npg");
        QVERIFY(writePageFile(page, path, &error));
        Page back;
        QVERIFY(readPageFile(path, &back, &error));
        // Equality covers the fonts table and the fractional rect and baseline values, so the
        // round trip must be exact.
        QCOMPARE(back, page);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting 5 bytes off a valid file must be reported as damage. Replacing the contents with
        // unrelated bytes, or a missing file, only has to fail.
        file.resize(file.size() - 5);
        file.close();
        QVERIFY(!readPageFile(path, &back, &error));
        QCOMPARE(error, QStringLiteral("damaged page file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a page at all");
        file.close();
        QVERIFY(!readPageFile(path, &back, &error));
        QVERIFY(!readPageFile(dir.filePath("missing.npg"), &back, &error));
    }

    // The pages go into one file of pages; when the list goes, its folder is removed on a
    // thread of its own, so that closing a large preview does not wait for the disk.
    void pageListGoesWithItsFolderOffTheCallersThread()
    {
        std::thread::id removedOn;
        QString removed;
        // The observer records the thread and the folder of each removal. It captures locals by
        // reference, so it is cleared again before the test returns.
        PageList::setRemovalObserver([&](const QString &folder) {
            removedOn = std::this_thread::get_id();
            removed = folder;
        });
        QString folder;
        {
            PageList pages;
            QVERIFY(pages.isValid());
            folder = pages.folder();
            Page page;
            for (int i = 0; i < 3; ++i) {
                // The same page keeps growing, so page i holds the texts "0" through "i", as the
                // reads below expect.
                page.items.append(PageItem{PageItem::Text, QRectF(i, i, 10, 10), 5, page.fontIndex(ReportFont()),
                                           QString::number(i)});
                QVERIFY(pages.append(page));
            }
            QVERIFY(pages.fillInPageTotal());
            // All three pages share the single pages.npg file rather than one file each.
            QCOMPARE(QDir(folder).entryList(QDir::Files).filter(".npg"), QStringList{"pages.npg"});
            Page back;
            QVERIFY(pages.read(1, &back));
            QCOMPARE(textsOf(back), (QStringList{"0", "1"}));
            QVERIFY(pages.read(2, &back));
            QCOMPARE(textsOf(back), (QStringList{"0", "1", "2"}));
            QVERIFY(!pages.read(3, &back));
        }
        // The removal runs asynchronously, so the test waits for it before checking the observer
        // and the folder.
        PageList::waitForRemovals();
        PageList::setRemovalObserver({});
        QCOMPARE(removed, folder);
        QVERIFY(removedOn != std::this_thread::get_id());
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The page folders of processes that no longer run go when the next list is made; those
    // of running processes, and anything else in the temporary folder, stay.
    void leftPageFoldersOfEndedProcessesGo()
    {
        QTemporaryDir temp;
        const QByteArray savedTemp = qgetenv("TMPDIR");
        // The sweep is expected to follow TMPDIR, so pointing TMPDIR at a private folder means
        // only the folders made here are seen.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        QProcess ended;
        // A process that has already ended gives a process id that is no longer running.
        ended.start("sleep", {"0"});
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        auto makeFolder = [&](const QString &name) {
            QDir(temp.path()).mkpath(name);
            return QDir(temp.path()).filePath(name);
        };
        auto writeLock = [](const QString &folder, qint64 pid) {
            QFile lock(QDir(folder).filePath("owner.lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The content follows QLockFile's layout: process id, then application name, then an
            // empty host line.
            lock.write(QByteArray::number(pid) + "\nnorvapbk\n\n");
        };
        const QString dead = makeFolder("norvapbk-pages-dead01");
        writeLock(dead, endedPid);
        QFile pagesOfDead(QDir(dead).filePath("pages.npg"));
        QVERIFY(pagesOfDead.open(QIODevice::WriteOnly));
        pagesOfDead.close();
        const QString alive = makeFolder("norvapbk-pages-live01");
        QLockFile held(QDir(alive).filePath("owner.lock"));
        // A lock held by this process marks the folder's owner as running, so the folder must
        // stay.
        QVERIFY(held.tryLock(0));
        const QString oldUnowned = makeFolder("norvapbk-pages-old001");
        const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
        const struct timeval times[2] = {{twoDaysAgo.toSecsSinceEpoch(), 0}, {twoDaysAgo.toSecsSinceEpoch(), 0}};
        // Unowned folders are judged by age: this one is backdated two days and goes, while the
        // fresh one made next stays.
        QCOMPARE(::utimes(QFile::encodeName(oldUnowned).constData(), times), 0);
        const QString newUnowned = makeFolder("norvapbk-pages-new001");
        // This folder holds a lock naming an ended process but lacks the page-folder name pattern,
        // so it must stay.
        const QString other = makeFolder("other-folder");
        writeLock(other, endedPid);

        PageList::removeLeftFolders();
        PageList::waitForRemovals();
        qputenv("TMPDIR", savedTemp);
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(!QFileInfo::exists(oldUnowned));
        QVERIFY(QFileInfo::exists(alive));
        QVERIFY(QFileInfo::exists(newUnowned));
        QVERIFY(QFileInfo::exists(other));
    }

    // A PDF is written beside its target and renamed over it at the end: a run that fails
    // leaves the earlier file whole and nothing beside it.
    void failedPdfLeavesTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("report.pdf");
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier report");
        earlier.close();
        PageList pages;
        QVERIFY(pages.append(Page()));
        QString error;
        // The range asks for page 1 of a single-page list. The write must fail and leave neither a
        // changed target nor a partial file beside it.
        QVERIFY(!writePdf(pages, {0, 1}, QSizeF(8.5, 11), "test", target, &error)); // there is no page 2
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("the earlier report"));
        earlier.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});
        // A valid range replaces the earlier file with a PDF.
        QVERIFY(writePdf(pages, {0}, QSizeF(8.5, 11), "test", target, &error));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QVERIFY(earlier.readAll().startsWith("%PDF"));
    }

    void definitionFaultsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        // Every row shares a valid detail area, so each one fails only on its own fault.
        const QByteArray detail = R"("detail": {"x": 0, "y": 0, "width": 100, "height": 100})";
        // clang-format off
        QTest::newRow("not json") << QByteArray("{ nope") << QString();
        QTest::newRow("no detail area") << QByteArray("{}") << QStringLiteral("detail: needs a width and a height");
        QTest::newRow("unknown element") << QByteArray("{" + detail + R"(, "bands": [{"number": 1, "elements": [{"type": "circle"}]}]})")
                                         << QStringLiteral("band 1, element 1: unknown element type");
        QTest::newRow("box without height") << QByteArray("{" + detail + R"(, "bands": [{"number": 1, "elements": [{"type": "box", "width": 5}]}]})")
                                            << QStringLiteral("band 1, element 1: needs a height");
        QTest::newRow("number taken") << QByteArray("{" + detail + R"(, "bands": [{"number": 1}, {"number": 1}]})")
                                      << QStringLiteral("band 2: number 1 is taken");
        QTest::newRow("bad colour") << QByteArray("{" + detail + R"(, "bands": [{"number": 1, "elements": [{"type": "box", "width": 5, "height": 5, "fill": "greyish"}]}]})")
                                    << QStringLiteral("band 1, element 1: bad colour in \"fill\"");
        // clang-format on
    }
    void definitionFaultsAreNamed()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!ReportDefinition::parse(json, &error));
        QVERIFY(!error.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(error, reason);
    }

    // Placed must sit at the detail x of 250 plus the element x of 100, and at the detail y of
    // 1000 plus 50. Centred must be centred on 250 + 8000/2. A "1" to the right of "of" shows that
    // the page total was filled in.
    void pdfShowsTextWhereTheLayoutPutsIt()
    {
        QTemporaryDir dir;
        Report report = smallReport();
        PageList pages;
        report.setPageList(&pages);
        report.setValue("TITLE", "Centred");
        report.setValue("WHO", "Placed");
        QVERIFY(report.printBand(1));
        QVERIFY(report.endPage());
        QVERIFY(pages.fillInPageTotal());
        const QList<PdfWord> words = pdfWordsOf(pages, dir.path());
        QVERIFY2(!words.isEmpty(), "pdftotext (poppler-utils) is needed");
        auto word = [&](const QString &text) {
            for (const PdfWord &w : words)
                if (w.text == text)
                    return w;
            return PdfWord();
        };
        const PdfWord placed = word("Placed");
        QVERIFY(qAbs(placed.xMin - points(250 + 100)) < 0.5);
        QVERIFY(qAbs(placed.yMin - points(1000 + 50)) < 0.5);
        const PdfWord centred = word("Centred");
        QVERIFY(qAbs((centred.xMin + centred.xMax) / 2 - points(250 + 4000)) < 0.5);
        QVERIFY(qAbs(centred.yMin - points(250)) < 0.5);
        QCOMPARE(word("of").page, 1);
        const bool totalAfterOf = std::any_of(
            words.cbegin(), words.cend(), [&](const PdfWord &w) { return w.text == "1" && w.xMin > word("of").xMax; });
        QVERIFY(totalAfterOf);
    }

    // Items whose baselines differ slightly, like 1000 and 1010, join one line. An item holding
    // only whitespace makes no line. Columns line up by x position.
    void textOutputKeepsLinesAndColumns()
    {
        Page page;
        const int font = page.fontIndex(ReportFont());
        auto add = [&](double x, double baseline, const QString &text) {
            PageItem item;
            item.rect = QRectF(x, baseline - 100, 500, 120);
            item.baseline = baseline;
            item.font = font;
            item.text = text;
            page.items << item;
        };
        add(250, 1000, "NAME");
        add(3000, 1010, "PHONE"); // slightly lower: still the same line
        add(250, 1200, "Adams");
        add(3000, 1200, "555-0101");
        add(250, 1400, "  ");
        const QStringList lines = pageTextLines(page);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith("NAME "));
        QCOMPARE(lines.at(0).indexOf("PHONE"), lines.at(1).indexOf("555-0101"));
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
