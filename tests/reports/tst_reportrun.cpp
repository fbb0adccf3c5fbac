// The report run and the previewer, driven as a person would: keys and clicks, a scripted
// presenter answering every question, the timer's ticks fired one by one.
#include "GuiFixture.h"
#include "shell/Help.h"
#include "shell/SharedPrinter.h"
#include "ReportFixture.h"
#include "reports/CardReport.h"
#include "reports/DisplayStrings.h"
#include "reports/PageList.h"
#include "reports/PageView.h"
#include "reports/PreviewWindow.h"
#include "reports/Report.h"
#include "reports/ReportRun.h"
#include "shell/ProcedureRegistry.h"
#include "shell/ThreadRegistry.h"

#include <QAction>
#include <QScrollBar>
#include <QToolButton>
#include <QToolBar>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

using namespace norva;
using namespace norva::test;

namespace {

// Two cards a page: the detail area ends at the footer's top, 1800, and each card takes 300.
const char *TestDefinition = R"({
  "font": {"family": "Arial", "size": 10},
  "pageForm": {"x": 250, "y": 250, "elements": [{"field": "TITLE", "x": 0, "y": 0}]},
  "detail": {"x": 250, "y": 1000, "width": 8000, "height": 1000},
  "footer": {"x": 250, "y": 1800, "height": 200, "elements": [
    {"text": "Page", "x": 6000, "y": 20}, {"field": "PAGE", "x": 6400, "y": 20},
    {"text": "of", "x": 6800, "y": 20}, {"text": "?PP?", "x": 7000, "y": 20}]},
  "bands": [
    {"number": 1, "name": "CARD", "height": 300, "elements": [{"field": "CARD:NAME", "x": 100, "y": 50}]},
    {"number": 2, "name": "CANCELLED", "height": 300, "elements": [{"text": "REPORT CANCELLED BY  OPERATOR", "x": 100, "y": 50}]}
  ]
})";

// The name under which the test's report procedure is registered and started.
constexpr char TestProcedure[] = "TestReport";

// A CardReport that reads its definition from a given path and prints the CARD band with each
// card's name. It reports a percentage, and lets the test choose whether the preview fits a whole
// page.
class TestReport : public CardReport {
public:
    explicit TestReport(QString definition, bool fitsPage = false)
        : m_definition(std::move(definition)), m_fitsPage(fitsPage)
    {
    }
    QString procedure() const override { return QString::fromLatin1(TestProcedure); }
    QString definitionPath() const override { return m_definition; }
    QString title() const override { return QStringLiteral("TEST REPORT"); }
    bool showsPercentage() const override { return true; }
    bool previewFitsPage() const override { return m_fitsPage; }
    // Whatever printBand returns is passed back as this card's success.
    bool printCard(Report &report, ThreadFiles &files) override
    {
        report.setValue(QStringLiteral("CARD:NAME"), files.card().buffer().name);
        return report.printBand(1);
    }

private:
    QString m_definition;
    bool m_fitsPage;
};

// An unreadable page gives an empty list, so the contains checks fail instead of reading a page
// that does not exist.
QStringList pageTexts(const PageList &pages, int index)
{
    Page page;
    if (!pages.read(index, &page))
        return {};
    QStringList texts;
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Text)
            texts << item.text;
    return texts;
}

} // namespace

class TestReportRun : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh GUI fixture and working folder, a freshly written definition and a
    // fixed clock. The registered procedure reads m_fitsPage when the run starts, so a test can
    // set it beforehand.
    void init()
    {
        m_gui = std::make_unique<GuiFixture>();
        m_gui->openDocumentArea();
        QFile definition(m_gui->work().file("test.report.json"));
        QVERIFY(definition.open(QIODevice::WriteOnly));
        definition.write(TestDefinition);
        definition.close();
        m_fitsPage = false;
        // The lambda captures this and is removed again in cleanup, so no later test can call it
        // after the fixture is gone.
        ProcedureRegistry::instance().add(QString::fromLatin1(TestProcedure), [this](LogicalThread &thread) {
            ReportRun::start(thread, std::make_unique<TestReport>(m_gui->work().file("test.report.json"), m_fitsPage));
        });
        ReportRun::setClock([] { return QDateTime(QDate(2026, 12, 12), QTime(19, 48)); });
    }
    // The fixture is reset first, then the procedure and the clock are taken out, undoing init.
    void cleanup()
    {
        m_gui.reset();
        ProcedureRegistry::instance().remove(QString::fromLatin1(TestProcedure));
        ReportRun::setClock({});
    }

    void escAsksAndNoGoesOnAt25ATick()
    {
        addCards(100);
        ReportRun *run = startRun();
        QTest::keyClick(run, Qt::Key_Escape);
        QCoreApplication::processEvents();
        // Nothing is scripted, so the question takes its default button, 2, which is No. The run
        // carries on and the next tick reads a full batch of 25.
        QCOMPARE(presenter().count(), 1);
        const MessageRequest asked = presenter().last();
        QCOMPARE(asked.title, QStringLiteral("Question"));
        QCOMPARE(asked.text, QStringLiteral("Are you sure you want to CANCEL this Report?"));
        QCOMPARE(asked.buttons, QStringLiteral("&Yes|&No"));
        QCOMPARE(asked.defaultButton, 2); // answered No by default
        QVERIFY(!run->isFinished());
        const int before = run->cardsProcessed();
        tick(run);
        QCOMPARE(run->cardsProcessed(), before + 25);
        QCOMPARE(run->batchSize(), 25);
    }

    void theProgressWindowOffersOnlyClose()
    {
        addCards(1);
        const Qt::WindowFlags flags = startRun()->windowFlags();
        QVERIFY(
            flags.testFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    // No tick has run yet, so no page is finished. Yes ends the run with no second question about
    // a preview.
    void cancelBeforeTheFirstPageEndsWithoutPreview()
    {
        addCards(100);
        ReportRun *run = startRun();
        QPointer<ReportRun> watched(run);
        presenter().script({1}); // Yes, cancel
        run->findChild<QPushButton *>("PROGRESS_CANCEL")->click();
        QCoreApplication::processEvents();
        QCOMPARE(presenter().count(), 1); // no second question
        QVERIFY(!watched || watched->isFinished());
        QVERIFY(!preview());
    }

    void cancelWithPartialPreviewShowsThePagesAndTheNotice()
    {
        addCards(100);
        ReportRun *run = startRun();
        tick(run);
        // Answers are 1-based button indexes: Yes, No, Ignore. One tick has printed 25 cards, so
        // Yes twice previews what exists so far.
        presenter().script({1, 1}); // Yes, cancel; Yes, preview
        run->findChild<QPushButton *>("PROGRESS_CANCEL")->click();
        QCoreApplication::processEvents();
        QCOMPARE(presenter().count(), 2);
        QCOMPARE(presenter().last().text,
                 QStringLiteral("Report Cancellation Requested!||Preview Report generated so far?"));
        QCOMPARE(presenter().last().buttons, QStringLiteral("&Yes|&No|&Ignore"));
        PreviewWindow *shown = preview();
        QVERIFY(shown);
        const PageList &pages = pagesOf(shown);
        QCOMPARE(pages.count(), 13); // 25 cards, two a page, then the notice on the 13th
        QVERIFY(pageTexts(pages, 12).contains("REPORT CANCELLED BY  OPERATOR"));
        // The page total, right-aligned in four characters, appears on every page, including the
        // notice page.
        for (int i = 0; i < pages.count(); ++i)
            QVERIFY(pageTexts(pages, i).contains("  13"));
    }

    void cancelAnsweredNoEndsWithoutPreview()
    {
        addCards(100);
        ReportRun *run = startRun();
        tick(run);
        // Yes cancels, then No declines the partial preview, so the run ends with two questions
        // and no preview.
        presenter().script({1, 2});
        run->findChild<QPushButton *>("PROGRESS_CANCEL")->click();
        QCoreApplication::processEvents();
        QVERIFY(!preview());
        QCOMPARE(presenter().count(), 2);
    }

    // Exit during a run asks as Cancel does; a cancel without preview carries the exit on.
    void exitDuringARun_data()
    {
        // The first answer settles the run. 1 (Yes) ends it, and the second answer decides between
        // a preview and carrying on with the exit.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("programEnds");
        QTest::addColumn<bool>("previewShown");
        QTest::newRow("Yes to cancel, No to the partial preview") << QList<int>{1, 2} << true << false;
        QTest::newRow("No to cancel: the run goes on") << QList<int>{2} << false << false;
        QTest::newRow("Yes to cancel, Yes to the partial preview") << QList<int>{1, 1} << false << true;
    }
    void exitDuringARun()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, programEnds);
        QFETCH(bool, previewShown);
        Frame *frame = m_gui->openFrame();
        QVERIFY(frame);
        addCards(100);
        QPointer<ReportRun> run(startRun());
        tick(run);
        // The count below must include only the questions the exit raises, not any asked earlier.
        presenter().clear();
        presenter().script(answers);
        frame->findChild<QAction *>("EXIT")->trigger();
        // A few rounds of events let the questions, the run's end and the frame's exit that are
        // queued behind EXIT take place.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(presenter().count(), answers.size());
        QCOMPARE(frame->pattern().isFinished(), programEnds);
        QCOMPARE(preview() != nullptr, previewShown);
        // The run is gone or finished exactly when the first answer was Yes.
        QCOMPARE(!run || run->isFinished(), answers.first() == 1);
    }

    // At the frame's first-start size every control of the preview shows: no toolbar hides
    // some behind its extension button, the page line is whole, and the document area has no
    // scroll bars of its own.
    void previewFitsTheFrameAtItsFirstStartSize()
    {
        Frame *frame = m_gui->openFrame();
        QVERIFY(frame);
        addCards(10);
        runToPreview();
        PreviewWindow *shown = preview();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const auto toolbars = shown->findChildren<QToolBar *>();
        QVERIFY(toolbars.size() >= 1);
        for (QToolBar *toolbar : toolbars) {
            for (QToolButton *button : toolbar->findChildren<QToolButton *>())
                if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                    QVERIFY2(!button->isVisible(), qPrintable(toolbar->objectName()));
            // Every toolbar must lie wholly inside the preview window.
            QVERIFY(shown->rect().contains(toolbar->geometry()));
        }
        const auto *pageInfo = shown->findChild<QLabel *>("PAGEINFO");
        QVERIFY(shown->rect().contains(pageInfo->geometry()));
        QVERIFY(pageInfo->width() >= pageInfo->sizeHint().width());
        QVERIFY(!frame->documentArea()->horizontalScrollBar()->isVisible());
        QVERIFY(!frame->documentArea()->verticalScrollBar()->isVisible());
        QVERIFY(frame->documentArea()->viewport()->rect().contains(shown->subWindow()->geometry()));
        QCOMPARE(Help::helpIdFor(shown->view()), QString("~Printing")); // F1 shows printing, not the contents
    }

    // Yes followed by Ignore keeps the run going but drops the batch to one card a tick and leaves
    // out the notice. After the first tick, 26 of 30 cards are read. The checked tick makes 27, so
    // ten more ticks are enough to finish.
    void ignoreFinishesOneCardATickWithoutTheNotice()
    {
        addCards(30);
        ReportRun *run = startRun();
        tick(run);
        presenter().script({1, 3});
        run->findChild<QPushButton *>("PROGRESS_CANCEL")->click();
        QCoreApplication::processEvents();
        QCOMPARE(run->batchSize(), 1);
        const int before = run->cardsProcessed();
        tick(run);
        QCOMPARE(run->cardsProcessed(), before + 1);
        QPointer<ReportRun> watched(run);
        for (int i = 0; i < 10 && watched && !watched->isFinished(); ++i)
            tick(watched);
        PreviewWindow *shown = preview();
        QVERIFY(shown);
        // Thirty cards at two a page make 15 pages, and none of them holds the notice band.
        QCOMPARE(pagesOf(shown).count(), 15);
        for (int i = 0; i < 15; ++i)
            QVERIFY(!pageTexts(pagesOf(shown), i).contains("REPORT CANCELLED BY  OPERATOR"));
    }

    // Six cards at two a page make 3 pages. Each footer reads Page, its number, of, and the total.
    void threePagesShowTheirNumberOfThree()
    {
        addCards(6);
        runToPreview();
        const PageList &pages = pagesOf(preview());
        QCOMPARE(pages.count(), 3);
        for (int i = 0; i < 3; ++i) {
            const QStringList texts = pageTexts(pages, i);
            QCOMPARE(texts.mid(texts.indexOf("Page"), 4),
                     (QStringList{"Page", QStringLiteral("   %1").arg(i + 1), "of", "   3"}));
        }
        QCOMPARE(preview()->windowTitle(), QStringLiteral("Report Preview"));
        QVERIFY(preview()->findChild<QLabel *>("PAGEINFO")->text().contains("Page 1 of 3"));
    }

    // With m_fitsPage set, the preview opens fitted to the page height. Twenty cards make 10
    // pages, numbered from 0 in the view.
    void previewerMovesFindsAndSaves()
    {
        addCards(20);
        m_fitsPage = true;
        runToPreview();
        PreviewWindow *shown = preview();
        QCOMPARE(shown->view()->fit(), PageView::Fit::PageHeight);
        PageView *view = shown->view();
        QCOMPARE(view->pageCount(), 10);
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(view->currentPage(), 1);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->currentPage(), 9);
        QTest::keyClick(view, Qt::Key_PageUp);
        QCOMPARE(view->currentPage(), 8);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->currentPage(), 0);
        // Every action owned directly by the window must have both a tooltip and a shortcut.
        for (QAction *action : shown->findChildren<QAction *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!action->toolTip().isEmpty() && !action->shortcut().isEmpty(), qPrintable(action->objectName()));

        QCOMPARE(shown->find(QStringLiteral("CARD 1")), 10); // card 10 .. card 19, case aside
        QCOMPARE(shown->find(QStringLiteral("nowhere")), 0);

        // The next file dialog is answered with this path, so triggering the action writes there
        // without a person choosing.
        m_gui->fileDialogs().answerNext(m_gui->work().file("pages.txt"));
        shown->action("SAVETEXT")->trigger();
        const FileDialogRequest asked = m_gui->fileDialogs().shown().last();
        QCOMPARE(asked.title, QStringLiteral("Save to what Filename?"));
        QCOMPARE(asked.filter, QStringLiteral("Text (*.TXT);;All Files (*)"));
        QFile text(m_gui->work().file("pages.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(text.readAll());
        // Ten pages saved as text are separated by nine form feeds.
        QCOMPARE(written.count('\f'), 9);
        QVERIFY(written.contains("card 20"));

        m_gui->fileDialogs().answerNext(m_gui->work().file("pages.pdf"));
        shown->action("SAVEPDF")->trigger();
        const QList<PdfWord> words = readPdfWords(m_gui->work().file("pages.pdf"));
        QVERIFY2(!words.isEmpty(), "pdftotext (poppler-utils) is needed");
        QCOMPARE(words.last().page, 10);
        QVERIFY(QDir::current() == QDir(m_gui->work().path())); // the dialogs left the working directory alone
    }

    // A PDF printer cannot make copies itself, so the previewer sends the whole report twice. The
    // three pages come out as pages 1 to 3, then again as 4 to 6, two cards to each page.
    void twoCopiesOnAPrinterThatCannotCopySendTheReportTwice()
    {
        addCards(6);
        runToPreview();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_gui->work().file("printed.pdf"));
        printer.setCopyCount(2);
        QVERIFY(!printer.supportsMultipleCopies());
        QVERIFY(preview()->printOn(printer));
        QCOMPARE(printer.copyCount(), 2);
        QStringList order;
        for (const PdfWord &word : readPdfWords(m_gui->work().file("printed.pdf")))
            if (word.text.startsWith("card"))
                order << QString::number(word.page);
        QCOMPARE(order, (QStringList{"1", "1", "2", "2", "3", "3", "4", "4", "5", "5", "6", "6"}));
        QStringList cards;
        for (const PdfWord &word : readPdfWords(m_gui->work().file("printed.pdf")))
            if (word.text.size() == 2 && word.text.at(0) == '0')
                cards << word.text;
        QCOMPARE(cards, (QStringList{"01", "02", "03", "04", "05", "06", "01", "02", "03", "04", "05", "06"}));
    }

    // The paper and orientation chosen in Print Setup are the ones printed on; the page is
    // made smaller to fit, and nothing is cut.
    void printsOnThePaperChosenInPrintSetup()
    {
        // The shared printer's layout, file and format are restored before any assertion, so a
        // failure cannot leave an A4 PDF printer for later tests.
        addCards(2);
        runToPreview();
        QPrinter &printer = sharedPrinter();
        const QPageLayout before = printer.pageLayout();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_gui->work().file("a4.pdf"));
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
        const bool printed = preview()->printOn(printer);
        printer.setPageLayout(before);
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        QVERIFY(printed);
        const QList<QSizeF> sizes = readPdfPageSizes(m_gui->work().file("a4.pdf"));
        QVERIFY2(!sizes.isEmpty(), "pdftotext (poppler-utils) is needed");
        // A4 landscape is 841.89 by 595.28 points.
        QVERIFY(qAbs(sizes.first().width() - 841.89) < 1 && qAbs(sizes.first().height() - 595.28) < 1);
        const QList<PdfWord> words = readPdfWords(m_gui->work().file("a4.pdf"));
        QVERIFY(!words.isEmpty());
        // The margin of 10 mm is 10 * 72 / 25.4, about 28.35 points. Every word must stay inside
        // it, within half a point.
        const double margin = 10 * 72 / 25.4;
        for (const PdfWord &word : words)
            QVERIFY2(word.xMin >= margin - 0.5 && word.yMin >= margin - 0.5 && word.xMax <= 841.89 - margin + 0.5
                         && word.yMax <= 595.28 - margin + 0.5,
                     qPrintable(word.text));
    }

    // Missing strings fall back to their defaults. The file written here sets a few keys with CRLF
    // endings, including a percent text of 80 characters that is read back cut to 63.
    void displayStringsComeFromTheFileOrTheirDefaults()
    {
        QCOMPARE(DisplayStrings::load().cancelText, QStringLiteral("Are you sure you want to CANCEL this Report?"));
        QCOMPARE(DisplayStrings::load().previewTitle, QStringLiteral("Report Preview"));
        QFile ini(DisplayStrings::path());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[DISPLAY STRINGS 2.0]\r\nProgWinTitlePrvw=Making it,  please wait\r\nCancelAreYouSureText=Stop now?\r\n"
            "ButtonYesNo=&Ja|&Nein\r\nProgWinPctText="
            + QByteArray(80, 'x') + "\r\n");
        ini.close();
        const QByteArray before = readAll(DisplayStrings::path());
        addCards(100);
        ReportRun *run = startRun();
        QCOMPARE(run->windowTitle(), QStringLiteral("Making it,  please wait"));
        QCOMPARE(run->strings().percentText, QString(63, 'x'));
        QCOMPARE(run->strings().nothingText, QStringLiteral("Nothing to Preview.")); // missing key: default
        QTest::keyClick(run, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(presenter().last().text, QStringLiteral("Stop now?"));
        QCOMPARE(presenter().last().buttons, QStringLiteral("&Ja|&Nein"));
        tick(run);
        // Of the 100 cards in the name key, the first and a batch of 25 are read.
        QCOMPARE(run->findChild<QLabel *>("PROGRESS_PCTTEXT")->text(), QStringLiteral(" 26") + QString(63, 'x'));
        QCOMPARE(readAll(DisplayStrings::path()), before); // only read
    }

    // The file is read as Windows reads a profile file.
    void displayStringsAreReadAsAProfileFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        // clang-format off
        QTest::newRow("a semicolon inside the value") << QByteArray("[DISPLAY STRINGS 2.0]\r\nProgWinTitlePrvw=Building; please wait\r\n")
                                                      << "Building; please wait";
        QTest::newRow("section and key in any case") << QByteArray("[display strings 2.0]\nprogwintitleprvw=lower\n") << "lower";
        QTest::newRow("quotes inside the value stay") << QByteArray("[DISPLAY STRINGS 2.0]\nProgWinTitlePrvw=Stop \"now\"?\n")
                                                      << "Stop \"now\"?";
        QTest::newRow("quotes around all of it go") << QByteArray("[DISPLAY STRINGS 2.0]\nProgWinTitlePrvw = \" padded \"\n")
                                                    << " padded ";
        QTest::newRow("a comma stays") << QByteArray("[DISPLAY STRINGS 2.0]\nProgWinTitlePrvw=a, b,c\n") << "a, b,c";
        // Only a line starting with ';' is a comment. The '#' line is an ordinary unknown key, and
        // the "# b" after the value stays part of the value.
        QTest::newRow("only a line starting with ; is a comment")
            << QByteArray("[DISPLAY STRINGS 2.0]\n; ProgWinTitlePrvw=commented\n#x=1\nProgWinTitlePrvw=a # b\n") << "a # b";
        QTest::newRow("the first of two counts")
            << QByteArray("[DISPLAY STRINGS 2.0]\nProgWinTitlePrvw=first\nPROGWINTITLEPRVW=second\n") << "first";
        // A key in another section is ignored, so the default title remains.
        QTest::newRow("another section's key") << QByteArray("[Other]\nProgWinTitlePrvw=other\n") << DisplayStrings().progressTitle;
        // clang-format on
    }
    void displayStringsAreReadAsAProfileFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, title);
        QFile ini(DisplayStrings::path());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(file);
        ini.close();
        QCOMPARE(DisplayStrings::load().progressTitle, title);
    }

    // Two runs at once get separate threads and separate page folders. Ten cards each make 5 pages
    // apiece, and closing one preview removes only its own folder.
    void twoRunsAtOnce()
    {
        addCards(10);
        ReportRun *first = startRun();
        ReportRun *second = startRun();
        QVERIFY(&first->thread() != &second->thread());
        QPointer<ReportRun> a(first), b(second);
        for (int i = 0; i < 5 && ((a && !a->isFinished()) || (b && !b->isFinished())); ++i) {
            if (a && !a->isFinished())
                tick(a);
            if (b && !b->isFinished())
                tick(b);
        }
        const QList<PreviewWindow *> previews = allPreviews();
        QCOMPARE(previews.size(), 2);
        QVERIFY(pagesOf(previews.at(0)).folder() != pagesOf(previews.at(1)).folder());
        QCOMPARE(pagesOf(previews.at(0)).count(), 5);
        QCOMPARE(pagesOf(previews.at(1)).count(), 5);
        const QString folder = pagesOf(previews.at(0)).folder();
        previews.at(0)->close();
        QCoreApplication::processEvents();
        // The folder is removed on another thread, so the test waits for the removal before
        // checking.
        PageList::waitForRemovals();         // removed on a thread of their own
        QVERIFY(!QFileInfo::exists(folder)); // the pages go with their preview
    }

    // The real report procedures run against a file with no cards. They are removed at the end so
    // they do not stay registered for later tests.
    void printMenuRunsBothReportsOnAnEmptyFile()
    {
        registerReportProcedures();
        Frame *frame = m_gui->openFrame();
        QVERIFY(frame);
        presenter().clear();
        frame->findChild<QAction *>("PRINTPHONELIST")->trigger();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The phone list previews one empty page; the phonebook report ends without a word.
        QVERIFY(preview());
        QCOMPARE(preview()->pages().count(), 1);
        QCOMPARE(preview()->view()->fit(), PageView::Fit::PageHeight);
        QVERIFY(pageTexts(preview()->pages(), 0).contains("NORVA PHONEBOOK LIST"));
        preview()->close();
        frame->findChild<QAction *>("PRINTCARDINFOLIST")->trigger();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(!preview());
        QCOMPARE(presenter().count(), 0);
        ProcedureRegistry::instance().remove(QString::fromLatin1(procedures::PrintCardInfo));
        ProcedureRegistry::instance().remove(QString::fromLatin1(procedures::PrintPhoneList));
    }

private:
    ScriptedPresenter &presenter() { return m_gui->presenter(); }

    // Returns an empty array when the file cannot be opened.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Names are zero-padded to two digits, as in "card 01", which the copy and find checks match
    // on. Each insert must succeed.
    void addCards(int count)
    {
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        for (int i = 1; i <= count; ++i) {
            files.card().clearBuffer();
            files.card().buffer().name = QStringLiteral("card %1").arg(i, 2, 10, QLatin1Char('0'));
            QCOMPARE(files.card().insert(), Level::Benign);
        }
        files.cardRelations().close();
    }

    // Returns nullptr when the thread does not start. Otherwise it returns the run with its timer
    // stopped and its first card already read.
    ReportRun *startRun()
    {
        LogicalThread *thread = ThreadRegistry::instance().startNow(QString::fromLatin1(TestProcedure));
        if (!thread)
            return nullptr;
        auto *run = qobject_cast<ReportRun *>(thread->mainWindow());
        // The window's own timer stays still: the test fires each tick.
        run->windowTimer()->stop();
        QCoreApplication::processEvents(); // the opened event: the first card is read
        return run;
    }

    // Emitting the timer's timeout directly runs one tick's work now. The events that work posts
    // are then processed.
    static void tick(ReportRun *run)
    {
        QMetaObject::invokeMethod(run->windowTimer(), "timeout", Qt::DirectConnection);
        QCoreApplication::processEvents();
    }

    // A QPointer is used because a finished run may be deleted. Up to 100 ticks are allowed before
    // a preview is required.
    void runToPreview()
    {
        QPointer<ReportRun> run(startRun());
        for (int i = 0; i < 100 && run && !run->isFinished(); ++i)
            tick(run);
        QVERIFY(preview());
    }

    // Finished previews are skipped, so one that is closed but not yet deleted does not count.
    QList<PreviewWindow *> allPreviews()
    {
        QList<PreviewWindow *> found;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *preview = qobject_cast<PreviewWindow *>(widget); preview && !preview->isFinished())
                found << preview;
        return found;
    }

    PreviewWindow *preview()
    {
        const QList<PreviewWindow *> found = allPreviews();
        return found.isEmpty() ? nullptr : found.first();
    }

    static const PageList &pagesOf(PreviewWindow *preview) { return preview->pages(); }

    std::unique_ptr<GuiFixture> m_gui;
    // Read by the registered procedure each time a run starts, and reset by init.
    bool m_fitsPage = false;
};

QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
