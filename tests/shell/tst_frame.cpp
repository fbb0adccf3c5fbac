#include "StandIns.h"

#include "shell/Frame.h"
#include "shell/ShellProcedures.h"
#include "shell/SettingsManager.h"
#include "shell/Splash.h"
#include "shell/DialogUnits.h"
#include "data/ThreadFiles.h"

#include "FatalRecorder.h"
#include "GuiFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QDialog>
#include <QStatusTipEvent>
#include <QTimerEvent>
#include <QScopeGuard>
#include <QtTest>

#include <optional>

// Placement is used as a QTest data column, which requires it to be a declared metatype.
Q_DECLARE_METATYPE(norva::Placement)

using namespace norva;

namespace {

// Sends a timer event carrying the timer's own id straight to the timer, so it acts as if its
// interval had elapsed, at once and synchronously.
void fire(QTimer *timer)
{
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
}

// Collects the unfinished windows of one procedure across every registered thread, so a window
// that has finished no longer counts.
QList<WindowProcedure *> windowsOf(const QString &procedure)
{
    QList<WindowProcedure *> found;
    for (int number : ThreadRegistry::instance().numbers())
        for (WindowProcedure *window : ThreadRegistry::instance().thread(number)->windows())
            if (window->procedureName() == procedure && !window->isFinished())
                found.append(window);
    return found;
}

} // namespace

class FrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerShellProcedures();
        test::registerStandIns();
    }

    void init()
    {
        // Each test gets its own fixture, and cleanup's reset destroys it again.
        m_gui = std::make_unique<test::GuiFixture>();
        m_presenter = &m_gui->presenter();
        // The log is a function-local static shared by all tests, so it is emptied for each one.
        test::standInLog().clear();
    }

    void cleanup() { m_gui.reset(); }

    void zonesShowWeekdayDateAndTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("zone3");
        QTest::addColumn<QString>("zone4");
        // clang-format off
        QTest::newRow("month below 10, hours below 10")
            << QDateTime(QDate(2008, 5, 29), QTime(9, 5, 7)) << "Thursday,  5/29/2008" << " 9:05:07";
        QTest::newRow("Sunday, two-digit month, single-digit day")
            << QDateTime(QDate(2026, 12, 6), QTime(23, 0, 0)) << "Sunday, 12/06/2026" << "23:00:00";
        // Wednesday is the longest weekday name, so it fills its slot with nothing left over.
        QTest::newRow("Wednesday fills its slot")
            << QDateTime(QDate(2026, 1, 7), QTime(0, 0, 0)) << "Wednesday,  1/07/2026" << " 0:00:00";
        QTest::newRow("Saturday") << QDateTime(QDate(2026, 10, 10), QTime(12, 34, 56)) << "Saturday, 10/10/2026"
                                  << "12:34:56";
        // clang-format on
    }
    void zonesShowWeekdayDateAndTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, zone3);
        QFETCH(QString, zone4);
        QCOMPARE(Frame::weekdayAndDate(now.date()), zone3);
        QCOMPARE(Frame::timeOfDay(now.time()), zone4);
    }

    void theClockRollsOverAtMidnight()
    {
        // The clock lambda captures now by reference, so moving now later changes what the frame
        // reads on its next tick.
        QDateTime now(QDate(2026, 12, 12), QTime(23, 59, 59)); // a Saturday
        openFrame([&] { return now; });
        QCOMPARE(m_frame->statusZone(3)->text(), QString("Saturday, 12/12/2026"));
        QCOMPARE(m_frame->statusZone(4)->text(), QString("23:59:59"));
        // The zones are refreshed by a window timer that ticks once a second.
        QCOMPARE(m_frame->pattern().windowTimer()->interval(), 1000);

        // One second past 23:59:59 on Saturday must give Sunday 12/13/2026 and " 0:00:00", with
        // the hour padded by a space.
        now = now.addSecs(1);
        fire(m_frame->pattern().windowTimer());
        QCOMPARE(m_frame->statusZone(3)->text(), QString("Sunday, 12/13/2026"));
        QCOMPARE(m_frame->statusZone(4)->text(), QString(" 0:00:00"));
    }

    void menusAreAsDefined()
    {
        openFrame();
        // Separators are shown as "-", and hidden actions are skipped, so the lists give only what
        // a user would see.
        const auto visibleTexts = [](const QList<QAction *> &actions) {
            QStringList texts;
            for (QAction *action : actions)
                if (action->isVisible())
                    texts << (action->isSeparator() ? QString("-") : action->text());
            return texts;
        };
        QMenuBar *bar = m_frame->menuBar();
        QCOMPARE(visibleTexts(bar->actions()),
                 QStringList({"&File", "&Edit", "&Browse", "&Print", "&Window", "&Help"}));
        // The visible entries expected in each menu, keyed by the menu's object name.
        const QHash<QString, QStringList> entries{
            {"FILEMENU", {"P&rint Setup...", "-", "&Convert v1.0 Data", "&Import...", "&Export...", "-", "E&xit"}},
            {"EDITMENU", {"Cu&t", "&Copy", "&Paste"}},
            {"PRINT", {"Phonebook Report", "Phonebook List"}},
            {"WINDOWMENU", {"T&ile", "&Cascade", "&Arrange Icons"}},
            {"HELPMENU", {"About Phonebook"}}, // the three help entries stay hidden
        };
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            auto *menu = m_frame->findChild<QMenu *>(it.key());
            QVERIFY2(menu, qPrintable(it.key()));
            QCOMPARE(visibleTexts(menu->actions()), it.value());
        }
        // The three help actions must exist, yet stay hidden.
        for (const char *hidden : {"HELPINDEX", "HELPSEARCH", "HELPONHELP"})
            QVERIFY(m_frame->findChild<QAction *>(hidden) && !m_frame->findChild<QAction *>(hidden)->isVisible());
        // Every entry of a menu has an access key of its own.
        for (QMenu *menu : m_frame->findChildren<QMenu *>()) {
            // The access keys are compared in lower case, so "&Copy" and "&cut" would clash;
            // entries without '&' and hidden ones are skipped.
            QSet<QChar> keys;
            for (QAction *action : menu->actions()) {
                const qsizetype amp = action->text().indexOf(u'&');
                if (amp < 0 || !action->isVisible())
                    continue;
                const QChar key = action->text().at(amp + 1).toLower();
                QVERIFY2(!keys.contains(key), qPrintable(menu->objectName() + u' ' + action->text()));
                keys.insert(key);
            }
        }
    }

    void statusMessagesShowInZoneOne()
    {
        openFrame();
        QMenuBar *bar = m_frame->menuBar();
        // showStatusText sends a status tip to the menu bar, which the frame routes to zone 1.
        m_frame->findChild<QAction *>("EXIT")->showStatusText(bar);
        QCOMPARE(m_frame->statusZone(1)->text(), QString("Exit this application"));
        m_frame->findChild<QMenu *>("WINDOWMENU")->menuAction()->showStatusText(bar);
        QCOMPARE(m_frame->statusZone(1)->text(), QString("Create and Arrange windows"));
        QVERIFY(m_frame->statusZone(2)->text().isEmpty());

        // A control's hint shows when it takes the focus.
        test::StandInBrowse *browse = nullptr;
        // QTRY_ failures inside the helper return only from the helper, so the test checks for a
        // failure here and stops.
        focusBrowseWithHint(browse);
        if (QTest::currentTestFailed())
            return;
        m_frame->findChild<QAction *>("EXIT")->showStatusText(bar);
        QCOMPARE(m_frame->statusZone(1)->text(), QString("Exit this application"));
        // An empty status tip, as when a menu closes, must restore the focused control's hint
        // rather than leave zone 1 blank.
        QStatusTipEvent menuClosed{QString()};
        QCoreApplication::sendEvent(bar, &menuClosed);
        QCOMPARE(m_frame->statusZone(1)->text(), QString("Browsing Records"));

        // The zones are the frame's own status bar, below its document area.
        QCOMPARE(m_frame->statusZone(1)->parentWidget(), static_cast<QWidget *>(m_frame->statusBar()));
        QCOMPARE(m_frame->centralWidget(), m_frame->documentArea());
        // Zone widths are fixed in dialog units of the frame's font: 80, 120 and 45.
        const DialogUnits units(m_frame);
        QCOMPARE(m_frame->statusZone(2)->width(), units.xToPixels(80));
        QCOMPARE(m_frame->statusZone(3)->width(), units.xToPixels(120));
        QCOMPARE(m_frame->statusZone(4)->width(), units.xToPixels(45));
    }

    void printSetupOffersOkNotPrint()
    {
        openFrame();
        QStringList buttons;
        // The zero-delay shot runs inside the modal dialog's own event loop once the trigger opens
        // it; it records the visible buttons and rejects the dialog so the trigger returns.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->isVisible())
                    buttons << button->text();
            static_cast<QDialog *>(dialog)->reject();
        });
        m_frame->findChild<QAction *>("PRINTSETUP")->trigger();
        QVERIFY(buttons.contains("OK"));
        QVERIFY(!buttons.contains("&Print"));
    }

    void convertIsDisabledWhenACardExists_data()
    {
        // A row of -1 creates no data file; 0 opens and closes the relations, leaving an empty
        // file; 1 inserts one card.
        QTest::addColumn<int>("cards"); // -1: no data file at all
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no file") << -1 << true;
        QTest::newRow("empty file") << 0 << true;
        QTest::newRow("one card") << 1 << false;
    }
    void convertIsDisabledWhenACardExists()
    {
        QFETCH(int, cards);
        QFETCH(bool, enabled);
        if (cards >= 0) {
            ThreadFiles files;
            // Each card is made by clearing the buffer, priming the auto-increment key, naming it
            // and inserting it.
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            for (int i = 0; i < cards; ++i) {
                files.card().clearBuffer();
                QCOMPARE(files.card().primeAutoInc(), Level::Benign);
                files.card().buffer().name = "Somebody";
                QCOMPARE(files.card().insert(), Level::Benign);
            }
            // The relations are closed before the frame opens, so the frame opens the file itself.
            files.cardRelations().close();
        }
        openFrame();
        QCOMPARE(m_frame->findChild<QAction *>("FILECONVERTV1DATA")->isEnabled(), enabled);
        // Even the "no file" row must end with the data file present.
        QVERIFY(QFile::exists("NorvaPBK.db")); // a first start creates the data file
        QCOMPARE(m_presenter->count(), 0);
    }

    // Whatever it was closed as, the frame reopens with the document area at least as designed.
    void theDocumentAreaIsNeverSmallerThanDesigned_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<Placement>("placement");
        // The saved rows are a small window of 200 by 100, and a minimised one with no size.
        QTest::newRow("first start") << false << Placement{};
        QTest::newRow("closed small") << true << Placement{false, false, 10, 10, 200, 100};
        QTest::newRow("closed minimised") << true << Placement{false, true, {}, {}, {}, {}};
    }
    void theDocumentAreaIsNeverSmallerThanDesigned()
    {
        QFETCH(bool, saved);
        QFETCH(Placement, placement);
        if (saved)
            SettingsManager::instance()->savePlacement("Main", placement);
        openFrame();
        // The designed document area is 420 by 244 dialog units, converted with the frame's own
        // font.
        const QSize designed = DialogUnits(m_frame).toPixels(QSize(420, 244));
        const QSize area = m_frame->documentArea()->size();
        QVERIFY2(area.width() >= designed.width() && area.height() >= designed.height(),
                 qPrintable(QString("%1x%2").arg(area.width()).arg(area.height())));
    }

    // The frame centred on the screen at first start, wherever it was left after; the splash
    // centred on the frame either way.
    void theSplashIsCentredOnTheFrame_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("first start") << false;
        QTest::newRow("frame left near the top left") << true;
    }
    void theSplashIsCentredOnTheFrame()
    {
        QFETCH(bool, saved);
        if (saved)
            SettingsManager::instance()->savePlacement("Main", Placement{false, false, 4, 4, {}, {}});
        openFrame();
        const QRect screen = m_frame->screen()->availableGeometry();
        // At first start, the frame's centre must lie within 2 pixels of the screen's centre; left
        // at 4,4, it must not.
        const QPoint offCentre = m_frame->frameGeometry().center() - screen.center();
        QCOMPARE(offCentre.manhattanLength() <= 2, !saved);
        // The splash comes later, from posted work, so the check waits for it.
        QTRY_COMPARE(windowsOf("Splash").size(), 1);
        const QRect splash = windowsOf("Splash").first()->frameGeometry();
        QVERIFY2((splash.center() - m_frame->frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2 %3x%4 in %5,%6 %7x%8")
                                .arg(splash.x())
                                .arg(splash.y())
                                .arg(splash.width())
                                .arg(splash.height())
                                .arg(m_frame->x())
                                .arg(m_frame->y())
                                .arg(m_frame->width())
                                .arg(m_frame->height())));
    }

    void zoneOneFitsWholeWords_data()
    {
        QTest::addColumn<QString>("hint");
        // Room is given in widths of "x" for the application font, so the rows hold at any font
        // size.
        QTest::addColumn<int>("characters"); // room, in widths of "x"
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << "Exit this application" << 40 << "Exit this application";
        // With room for 20 x's, the hint keeps its first three words and adds "...".
        QTest::newRow("cut after a word") << "Browse the phone book cards" << 20 << "Browse the phone...";
        // When not even the first word fits with "...", nothing is shown, not a cut word.
        QTest::newRow("no word fits") << "Unbelievably" << 4 << "";
    }
    void zoneOneFitsWholeWords()
    {
        QFETCH(QString, hint);
        QFETCH(int, characters);
        QFETCH(QString, shown);
        const QFontMetrics metrics(QApplication::font());
        QCOMPARE(Frame::fitHint(hint, metrics, characters * metrics.horizontalAdvance(QLatin1Char('x'))), shown);
    }

    // The longest start of whole words that fits is found by halving: at every width it is the
    // one that taking words off the end, one at a time, finds.
    void zoneOneKeepsTheLongestStartThatFits()
    {
        const QFontMetrics metrics(QApplication::font());
        // A slow reference: the whole hint if it fits; otherwise drop the last word, trim, and try
        // again with "..."; empty once no word is left.
        const auto wordByWord = [&metrics](const QString &hint, int width) {
            if (metrics.horizontalAdvance(hint) <= width)
                return hint;
            for (QString fitted = hint; !fitted.isEmpty();) {
                const qsizetype space = fitted.lastIndexOf(QLatin1Char(' '));
                // A space at index 0 ends the search with an empty result; trimming drops runs of
                // blanks, so "Two  spaces" gives "Two" and not "Two ".
                fitted = space > 0 ? fitted.left(space).trimmed() : QString();
                if (!fitted.isEmpty() && metrics.horizontalAdvance(fitted + QStringLiteral("...")) <= width)
                    return fitted + QStringLiteral("...");
            }
            return QString();
        };
        for (const QString &hint : {QStringLiteral("Words or their starts in any order, a \"phrase\", or phone digits"),
                                    QStringLiteral(" Two  spaces  between   words "), QStringLiteral("One")}) {
            // Widths step by 3 from 0 to one pixel past the whole hint's advance, so the last
            // widths must return the whole hint.
            for (int width = 0; width <= metrics.horizontalAdvance(hint) + 1; width += 3)
                QCOMPARE(Frame::fitHint(hint, metrics, width), wordByWord(hint, width));
        }
    }

    void zoneOneFollowsTheFocusedControl()
    {
        openFrame();
        test::StandInBrowse *browse = nullptr;
        focusBrowseWithHint(browse);
        if (QTest::currentTestFailed())
            return;
        // A hint longer than the zone shows its first whole words, the whole of it as a tip.
        QString longHint = "Browsing Records";
        // The hint grows until it is at least three times the zone's width, so it surely
        // overflows.
        while (m_frame->statusZone(1)->fontMetrics().horizontalAdvance(longHint) < 3 * m_frame->statusZone(1)->width())
            longHint += " of the phone book";
        browse->edit->setStatusTip(longHint);
        // Focus is cleared and set again, so the new tip is read as the entry takes the focus.
        browse->edit->clearFocus();
        browse->edit->setFocus();
        QLabel *zone = m_frame->statusZone(1);
        QTRY_VERIFY(zone->text().endsWith("..."));
        // The text shown, less its "...", must be the start of the hint followed by a space, that
        // is, cut at a word boundary.
        QVERIFY(longHint.startsWith(zone->text().chopped(3) + ' '));
        QVERIFY(zone->fontMetrics().horizontalAdvance(zone->text()) <= zone->contentsRect().width());
        QCOMPARE(zone->toolTip(), longHint);
        browse->close();
        // Once the focused control's window closes, zone 1 must clear.
        QTRY_COMPARE(m_frame->statusZone(1)->text(), QString());
    }

    void theBrowseOpensByItselfAndASecondOneComesForward()
    {
        openFrame();
        // Right after openFrame there is no browse yet: its start was posted and has not run.
        QCOMPARE(windowsOf("BrowsePhonebook").size(), 0); // posted, not run yet
        QTRY_COMPARE(windowsOf("BrowsePhonebook").size(), 1);
        QTRY_COMPARE(windowsOf("Splash").size(), 1);
        WindowProcedure *browse = windowsOf("BrowsePhonebook").first();
        // The browse runs on the thread PhonebookBrowseThread names, which here is 2; the splash
        // follows on thread 3.
        QCOMPARE(browse->thread().number(), PhonebookBrowseThread);
        // The splash follows the browse's first page, on the next thread.
        QCOMPARE(browse->thread().number(), 2);
        QCOMPARE(windowsOf("Splash").first()->thread().number(), 3);
        QCOMPARE(browse->subWindow()->mdiArea(), m_frame->documentArea());

        // An About window takes activation, and the browse is minimised; the Browse command must
        // then restore and activate the same browse, not start another one.
        triggerAndRun("HELPABOUTPHONEBOOK", "AboutPhonebook", 1);
        browse->subWindow()->showMinimized();
        m_frame->findChild<QAction *>("BROWSE")->trigger();
        QTRY_VERIFY(!browse->subWindow()->isMinimized());
        QCOMPARE(m_frame->documentArea()->activeSubWindow(), browse->subWindow());
        QCOMPARE(windowsOf("BrowsePhonebook").size(), 1);
    }

    // The splash comes once the browse has painted its first page; when the browse paints
    // nothing (it did not open, or went first) it comes all the same.
    void theSplashFollowsTheBrowsesFirstPage_data()
    {
        QTest::addColumn<QString>("browse");
        QTest::newRow("painted") << "painted";
        QTest::newRow("closed before it painted") << "closed unpainted";
        QTest::newRow("did not open") << "none";
    }
    void theSplashFollowsTheBrowsesFirstPage()
    {
        QFETCH(QString, browse);
        const QString name = QString::fromLatin1(procedures::BrowsePhonebook);
        const auto restore =
            qScopeGuard([name] { ProcedureRegistry::instance().add(name, &test::StandInBrowse::start); });
        std::optional<bool> splashAtFirstPaint;
        // Each row's start either does nothing, hides the browse before it can paint, or records
        // at the first paint whether the splash already exists.
        ProcedureRegistry::instance().add(name, [&](LogicalThread &thread) {
            if (browse == "none")
                return;
            WindowProcedure *window = nullptr;
            startSingleInstance(PhonebookBrowseThread, thread,
                                [&] { return window = new test::StandInBrowse(thread); });
            if (browse == "closed unpainted")
                window->hide();
            else
                afterFirstPaintOf(window, [&] { splashAtFirstPaint = !windowsOf("Splash").isEmpty(); });
        });
        openFrame();
        if (browse == "painted") {
            QTRY_VERIFY(splashAtFirstPaint.has_value());
            // At the browse's first paint, the splash must not have come yet.
            QCOMPARE(*splashAtFirstPaint, false);
        } else if (browse == "closed unpainted") {
            QTRY_COMPARE(windowsOf("BrowsePhonebook").size(), 1);
            // After 50 ms the hidden, unpainted browse must still be holding the splash back;
            // closing it must then let the splash come.
            QTest::qWait(50);
            QCOMPARE(windowsOf("Splash").size(), 0);
            windowsOf("BrowsePhonebook").first()->close();
        }
        QTRY_COMPARE(windowsOf("Splash").size(), 1);
    }

    void commandsNeverRefuseAndMissingProceduresDoNothing()
    {
        openFrame();
        // Two About windows can be open at once, the second one on its own thread.
        triggerAndRun("HELPABOUTPHONEBOOK", "AboutPhonebook", 1);
        triggerAndRun("HELPABOUTPHONEBOOK", "AboutPhonebook", 2);
        // None of these commands may start a thread: the thread count before and after must match.
        const int threads = ThreadRegistry::instance().numbers().size();
        for (const char *command :
             {"PRINTCARDINFOLIST", "PRINTPHONELIST", "FILECONVERTV1DATA", "FILEIMPORT", "FILEEXPORT"})
            m_frame->findChild<QAction *>(command)->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(ThreadRegistry::instance().numbers().size(), threads);

        // The Window menu lists the child windows.
        QMenu *windowMenu = m_frame->findChild<QMenu *>("WINDOWMENU");
        // The signal is invoked directly, so the menu builds its window list without being shown.
        QMetaObject::invokeMethod(windowMenu, "aboutToShow");
        QStringList listed;
        // Entries for child windows are recognised by "&" followed by a digit.
        for (QAction *action : windowMenu->actions())
            if (action->text().startsWith('&') && action->text().at(1).isDigit())
                listed << action->text();
        QCOMPARE(listed.size(), m_frame->documentArea()->subWindowList().size());
        // Windows of one title (the two About windows here) are numbered apart.
        QStringList titles;
        // section(' ', 1) drops the leading "&n" number, leaving the title.
        for (const QString &text : std::as_const(listed))
            titles << text.section(' ', 1);
        // No two listed titles may be the same; removeDuplicates returns how many it removed.
        QCOMPARE(titles.removeDuplicates(), 0);
        const QString about = windowsOf("AboutPhonebook").first()->windowTitle();
        // The two About windows share a title, so they are told apart as title:1 and title:2.
        QVERIFY2(titles.contains(about + ":1") && titles.contains(about + ":2"), qPrintable(titles.join('|')));
    }

    void editCommandsActOnTheFocusedControl()
    {
        openFrame();
        QTRY_COMPARE(windowsOf("BrowsePhonebook").size(), 1);
        auto *browse = static_cast<test::StandInBrowse *>(windowsOf("BrowsePhonebook").first());
        // The frame must be active and the entry must hold the focus before the edit commands can
        // act on it.
        m_frame->activateWindow();
        browse->edit->setText("Fjord Ltd");
        browse->edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), browse->edit);
        // Cutting the first 6 characters of "Fjord Ltd" leaves "Ltd" and puts "Fjord " on the
        // clipboard.
        browse->edit->setSelection(0, 6);
        m_frame->findChild<QAction *>("CUT")->trigger();
        QCOMPARE(browse->edit->text(), QString("Ltd"));
        QCOMPARE(QApplication::clipboard()->text(), QString("Fjord "));
        // With the cursor at the end of "Ltd", the paste gives "LtdFjord ".
        browse->edit->setCursorPosition(3);
        m_frame->findChild<QAction *>("PASTE")->trigger();
        QCOMPARE(browse->edit->text(), QString("LtdFjord "));

        // From the keyboard (Alt+E) the menu bar takes the focus: the command still acts on the
        // control that had it.
        browse->edit->setSelection(0, 3);
        // With "Ltd" selected, the menu bar takes the focus, as Alt+E would; Copy must still copy
        // "Ltd" from the entry.
        m_frame->menuBar()->setFocus(Qt::MenuBarFocusReason);
        QTRY_VERIFY(QApplication::focusWidget() != browse->edit);
        m_frame->findChild<QAction *>("COPY")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("Ltd"));
    }

    void closingTheFrameClosesEverythingAndWritesSettings()
    {
        openFrame();
        QTRY_COMPARE(windowsOf("BrowsePhonebook").size(), 1);
        WindowProcedure *browse = windowsOf("BrowsePhonebook").first();
        // The form is called from the browse's thread, and its answer is kept for the check at the
        // end.
        std::optional<Response> formAnswer;
        auto *form = new test::StandInForm(browse->thread());
        browse->callForm(form, [&](Response r) { formAnswer = r; });
        QTRY_COMPARE(windowsOf("Splash").size(), 1);

        // The form asks as its own close would; Cancel there keeps the frame and its windows.
        form->refuseClose = true;
        // With Cancel answered, Exit must leave the frame and both windows open, and the form must
        // only have been asked.
        m_frame->findChild<QAction *>("EXIT")->trigger();
        QVERIFY(!m_frame->pattern().isFinished());
        QVERIFY(!form->isFinished() && !browse->isFinished());
        QCOMPARE(test::standInLog(), QStringList({"form asked"}));

        // Once the question is answered OK, the log fixes the order of closing: the form is asked,
        // then closed, and only then is the browse closed.
        form->refuseClose = false;
        test::standInLog().clear();
        m_frame->findChild<QAction *>("EXIT")->trigger();
        QVERIFY(m_frame->pattern().isFinished());
        QCOMPARE(test::standInLog(), QStringList({"form asked", "form closed", "browse closed"}));
        // The form that was closed from outside reports Cancelled to its caller.
        QCOMPARE(formAnswer, std::optional<Response>(Response::Cancelled));
        QCOMPARE(ThreadRegistry::instance().thread(1)->files().card().isOpen(), false);
        // Closing resets PhonebookBrowseThread to 0, and the threads leave the registry later, so
        // the registry is waited on.
        QCOMPARE(PhonebookBrowseThread, 0);
        QTRY_VERIFY(ThreadRegistry::instance().numbers().isEmpty());

        // Shutting the settings manager down writes the settings, which are then read back from
        // the INI file to check each section and the splash count of 1.
        SettingsManager::shutdown();
        QSettings written(SettingsManager::defaultPath(), QSettings::IniFormat);
        const QStringList sections = written.childGroups();
        for (const char *section : {"__Dont_Touch_Me__", "Main", "Splash", "BrowsePhonebook", "UpdatePhonebook"})
            QVERIFY2(sections.contains(section), section);
        QCOMPARE(written.value("Splash/SplashCount").toString(), QString("1"));
    }

private:
    // Records the window's first paint as it happens, before anything queued by it runs.
    static void afterFirstPaintOf(QWidget *window, std::function<void()> record)
    {
        // Calls record on the first Paint only and then drops it; the event passes on unchanged,
        // so the window still paints.
        struct Watch : QObject {
            std::function<void()> record;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && record) {
                    record();
                    record = nullptr;
                }
                return QObject::eventFilter(watched, event);
            }
        };
        auto *watch = new Watch;
        // Parented to the window, the watch is deleted along with it.
        watch->setParent(window);
        watch->record = std::move(record);
        window->installEventFilter(watch);
    }

    // The browse's entry, with "Browsing Records" as its hint, takes the focus; zone 1 shows it.
    void focusBrowseWithHint(test::StandInBrowse *&browse)
    {
        // Both waits are needed: the splash takes the focus as it shows, so focusing the entry any
        // earlier would be undone.
        QTRY_COMPARE(windowsOf("BrowsePhonebook").size(), 1);
        // The splash, which takes the focus as it shows, comes once the browse has painted.
        QTRY_COMPARE(windowsOf("Splash").size(), 1);
        browse = static_cast<test::StandInBrowse *>(windowsOf("BrowsePhonebook").first());
        browse->edit->setStatusTip("Browsing Records");
        m_frame->activateWindow();
        browse->edit->setFocus();
        QTRY_COMPARE(m_frame->statusZone(1)->text(), QString("Browsing Records"));
    }

    void openFrame(Frame::Clock clock = {})
    {
        m_frame = m_gui->openFrame(clock);
        QVERIFY(m_frame);
    }

    void triggerAndRun(const char *command, const QString &procedure, int expected)
    {
        m_frame->findChild<QAction *>(command)->trigger();
        QTRY_COMPARE(windowsOf(procedure).size(), expected);
    }

    std::unique_ptr<test::GuiFixture> m_gui;
    test::ScriptedPresenter *m_presenter = nullptr;
    // A guarded pointer, so it becomes null once the fixture's reset deletes the frame.
    QPointer<Frame> m_frame;
};

QTEST_MAIN(FrameTest)
#include "tst_frame.moc"
