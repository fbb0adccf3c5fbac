/*
 * Tests the logical-thread layer. ThreadRegistry numbers threads and starts procedures registered
 * by name, and each LogicalThread holds windows built on WindowProcedure. Those windows follow an
 * open and close pattern: they open the thread's files, take the pending request, report a
 * response, block a caller while its form is open, and save and restore their placement through
 * SettingsManager in dialog units. LoggingWindow records each pattern hook in the shared g_log so
 * tests can check the order, and LargestSize watches resize events across the application. A fresh
 * GuiFixture is made before each test and dropped after it. Tests that open a document area check
 * child windows through subWindow(); the rest check windows of their own.
 */
#include "shell/DialogUnits.h"
#include "shell/LogicalThread.h"
#include "shell/ProcedureRegistry.h"
#include "shell/SettingsManager.h"
#include "shell/ThreadRegistry.h"
#include "shell/WindowProcedure.h"
#include "data/ThreadFiles.h"

#include "FatalRecorder.h"
#include "GuiFixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QtTest>

using namespace norva;

namespace {

// Shared by every LoggingWindow. It is cleared in init, and some tests clear it again part way
// through so that only later events count.
QStringList g_log;

// A window that writes what happens to it into g_log.
class LoggingWindow : public WindowProcedure {
public:
    // The designed size is in dialog units: aChildWindowTooBigForTheAreaGoesToItsOrigin expects
    // the window to be units.toPixels(200, 100). useFiles hands the window the thread's card
    // relations, which the pattern opens before filesOpened, so the count is logged as 1 there.
    LoggingWindow(LogicalThread &thread, const QString &name, bool resizable = true) : WindowProcedure(thread, name)
    {
        setDesignedSize(QSize(200, 100));
        setResizable(resizable);
        useFiles(thread.files().cardRelations());
    }
    // The value filesOpened returns. Benign lets the open go on; Notify makes open() fail, and the
    // window then finishes without saving a placement.
    Level filesLevel = Level::Benign;
    // The answer queryClose gives. With false an ordinary close is refused, but cancelAll still
    // closes the window.
    bool allowClose = true;

protected:
    Level filesOpened() override
    {
        g_log << procedureName() + " open files " + openCount();
        return filesLevel;
    }
    void windowOpened() override { g_log << procedureName() + " opened"; }
    bool queryClose() override { return allowClose; }
    // The pattern has closed the window's files by then.
    void windowClosing() override { g_log << procedureName() + " closing " + openCount(); }
    // The open count of the thread's card file, shared by every window of that thread.
    QString openCount() { return QString::number(thread().files().card().openCount()); }
};

// The largest size the window named name (or the document-area frame around it) is given.
class LargestSize : public QObject {
public:
    // Installed on the application, so it sees events for every object. It never consumes any,
    // because eventFilter returns false.
    explicit LargestSize(const QString &name) : m_name(name) { qApp->installEventFilter(this); }
    // Starts invalid. expandedTo keeps the largest width and the largest height separately, so the
    // two may come from different events.
    QSize seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *subWindow = qobject_cast<QMdiSubWindow *>(watched);
        // Resize events reach both the QMdiSubWindow frame and the widget inside it. Mapping the
        // frame to its widget lets a match on the inner widget's name count the frame's resizes
        // too.
        const QObject *window = subWindow && subWindow->widget() ? subWindow->widget() : watched;
        if (event->type() == QEvent::Resize && window->objectName() == m_name)
            seen = seen.expandedTo(static_cast<QResizeEvent *>(event)->size());
        return false;
    }

private:
    QString m_name;
};

// The result of open() is ignored here. Failing opens are tested directly in
// failedFilesCloseTheWindowWithoutPlacement.
LoggingWindow *openWindow(LogicalThread &thread, const QString &name, bool resizable = true)
{
    auto *window = new LoggingWindow(thread, name, resizable);
    window->open();
    return window;
}

} // namespace

class ThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered once for all tests. "Logging" opens a window named after itself, and
        // "NoWindow" opens none, so its thread has nothing to keep it alive.
        ProcedureRegistry::instance().add("Logging", [](LogicalThread &t) { openWindow(t, "Logging"); });
        ProcedureRegistry::instance().add("NoWindow", [](LogicalThread &) {});
    }

    void init()
    {
        m_gui = std::make_unique<test::GuiFixture>();
        g_log.clear();
    }

    void cleanup()
    {
        // m_area belonged to the fixture's document area, so the pointer is cleared when the
        // fixture is destroyed.
        m_gui.reset();
        m_area = nullptr;
    }

    void threadNumbersStartAtTwoAndAreReused()
    {
        auto &registry = ThreadRegistry::instance();
        // Number 1 is the frame thread's, so started threads count from 2.
        QCOMPARE(registry.startFrameThread().number(), 1);
        LogicalThread *a = registry.startNow("Logging");
        LogicalThread *b = registry.startNow("Logging");
        QVERIFY(a && b);
        QCOMPARE(a->number(), 2);
        QCOMPARE(b->number(), 3);

        a->mainWindow()->close();
        // The thread ends only after events are processed, hence the retrying check.
        QTRY_VERIFY(!registry.thread(2)); // ends once its last window has gone
        // The freed number 2 is reused first. Number 3 is still held, so the next new thread gets
        // 4.
        QCOMPARE(registry.startNow("Logging")->number(), 2);
        QCOMPARE(registry.startNow("Logging")->number(), 4);
        QCOMPARE(registry.numbers(), QList<int>({1, 2, 3, 4}));
    }

    void startIsPostedAndUnknownNamesDoNothing()
    {
        auto &registry = ThreadRegistry::instance();
        QSignalSpy started(&registry, &ThreadRegistry::threadStarted);
        // start only posts the request. startNow, used elsewhere, runs the procedure before
        // returning.
        registry.start("Logging");
        registry.start("NotYetWritten");
        QCOMPARE(started.count(), 0); // nothing runs before the event loop does
        // Exactly one signal arrives, so the unknown name started nothing. The frame thread was
        // never asked for here, so number 1 is absent.
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(registry.thread(2)->procedure(), QString("Logging"));
        QCOMPARE(registry.numbers(), QList<int>({2}));

        // A procedure that opens no window ends its thread at once.
        QVERIFY(!registry.startNow("NoWindow"));
        QCOMPARE(registry.numbers(), QList<int>({2}));
    }

    void openingAndClosingFollowThePattern()
    {
        LogicalThread *thread = ThreadRegistry::instance().startNow("NoWindow");
        QVERIFY(!thread);
        LogicalThread &t = ThreadRegistry::instance().startFrameThread();
        // Both values are set before the window opens. Opening hands the request to the window and
        // resets the thread's request and response to None.
        t.setPendingRequest(Request::Change);
        t.setLastResponse(Response::Completed);

        auto *window = openWindow(t, "First");
        QCOMPARE(window->request(), Request::Change);
        QCOMPARE(t.pendingRequest(), Request::None);
        QCOMPARE(t.lastResponse(), Response::None);
        QCOMPARE(t.currentProcedure(), QString("First"));
        // The opened hook is logged only once the event loop runs.
        QTRY_VERIFY(g_log.contains("First opened"));

        window->close();
        // Files are opened before "opened" is logged and are already closed when "closing" is
        // logged.
        QCOMPARE(g_log, QStringList({"First open files 1", "First opened", "First closing 0"}));
        QCOMPARE(t.lastResponse(), Response::Cancelled); // nobody set one
        QCOMPARE(t.currentProcedure(), QString());
        // A normal close saves the placement, so a Maximize key now exists.
        QVERIFY(!SettingsManager::instance()->fetch("First", "Maximize").isEmpty());
    }

    void failedFilesCloseTheWindowWithoutPlacement()
    {
        LogicalThread &t = ThreadRegistry::instance().startFrameThread();
        auto *window = new LoggingWindow(t, "Failing");
        window->filesLevel = Level::Notify;
        // A Notify level from filesOpened makes open() fail. The window is then finished, its
        // files are closed and no placement is written.
        QVERIFY(!window->open());
        QVERIFY(window->isFinished());
        QCOMPARE(g_log, QStringList({"Failing open files 1", "Failing closing 0"}));
        QCOMPARE(SettingsManager::instance()->fetch("Failing", "Maximize"), QString());
        QCOMPARE(t.currentProcedure(), QString());
    }

    void aFormBlocksOnlyItsCaller()
    {
        makeDocumentArea();
        LogicalThread &t = *ThreadRegistry::instance().startNow("Logging");
        LogicalThread &other = *ThreadRegistry::instance().startNow("Logging");
        WindowProcedure *browse = t.mainWindow();

        std::optional<Response> answered;
        t.setPendingRequest(Request::Insert);
        auto *form = new LoggingWindow(t, "Form");
        // callForm disables only the caller's subwindow and later passes the form's response to
        // the callback.
        browse->callForm(form, [&](Response r) { answered = r; });
        QCOMPARE(form->request(), Request::Insert);
        QVERIFY(!browse->subWindow()->isEnabled());
        QVERIFY(form->subWindow()->isEnabled());
        QVERIFY(other.mainWindow()->subWindow()->isEnabled());

        // The caller cannot close while its form is open.
        browse->close();
        QVERIFY(!browse->isFinished());

        form->setResponse(Response::Completed);
        form->close();
        // The form's response reaches both the callback and the thread's lastResponse, and the
        // current procedure goes back to the caller's.
        QCOMPARE(answered, std::optional<Response>(Response::Completed));
        QCOMPARE(t.lastResponse(), Response::Completed);
        QVERIFY(browse->subWindow()->isEnabled());
        QVERIFY(!browse->calledForm());
        QCOMPARE(t.currentProcedure(), QString("Logging"));
    }

    void cancellingClosesFormsBeforeTheirCallers()
    {
        makeDocumentArea();
        LogicalThread &t = *ThreadRegistry::instance().startNow("Logging");
        auto *form = new LoggingWindow(t, "Form");
        // cancelAll closes the window even though queryClose would refuse.
        form->allowClose = false; // would ask the user; the cancel path does not
        std::optional<Response> answered;
        t.mainWindow()->callForm(form, [&](Response r) { answered = r; });
        openWindow(ThreadRegistry::instance().startFrameThread(), "Frame");
        // Cleared so that only the lines written by cancelAll are compared.
        g_log.clear();

        ThreadRegistry::instance().cancelAll();
        QCOMPARE(answered, std::optional<Response>(Response::Cancelled));
        // The form closes first and logs 1, because its caller still has the card file open. The
        // caller closes last and logs 0. Frame does not appear, so cancelAll leaves the frame
        // thread's window alone.
        QCOMPARE(g_log, QStringList({"Form closing 1", "Logging closing 0"}));
        // Only the frame thread remains once the cancelled thread has ended.
        QTRY_COMPARE(ThreadRegistry::instance().numbers(), QList<int>({1}));
    }

    void gainFocusGoesToTheOpenWindow()
    {
        makeDocumentArea();
        auto &registry = ThreadRegistry::instance();
        LogicalThread &a = *registry.startNow("Logging");
        LogicalThread &b = *registry.startNow("Logging");
        // a is minimised and b made active, so the focus request must both restore a and bring it
        // forward.
        a.mainWindow()->subWindow()->showMinimized();
        m_area->setActiveSubWindow(b.mainWindow()->subWindow());

        registry.postGainFocus(a.number());
        QTRY_COMPARE(m_area->activeSubWindow(), a.mainWindow()->subWindow());
        QVERIFY(!a.mainWindow()->subWindow()->isMinimized());

        // With a form open the form comes forward.
        auto *form = new LoggingWindow(b, "Form");
        // Once b has a form open, a focus request for b activates the form rather than the blocked
        // caller.
        b.mainWindow()->callForm(form);
        registry.postGainFocus(a.number());
        QTRY_COMPARE(m_area->activeSubWindow(), a.mainWindow()->subWindow());
        registry.postGainFocus(b.number());
        QTRY_COMPARE(m_area->activeSubWindow(), form->subWindow());
    }

    void placementComesBackAsLeft()
    {
        makeDocumentArea();
        LogicalThread &t = ThreadRegistry::instance().startFrameThread();
        auto *window = openWindow(t, "Placed");
        // The designed size is taken before the window is resized, for the minimum check below.
        const QSize designed = window->size();
        window->subWindow()->move(31, 47);
        window->subWindow()->resize(window->subWindow()->size() + QSize(40, 30));
        const QRect left = window->subWindow()->geometry();
        window->close();
        const auto saved = SettingsManager::instance()->loadPlacement("Placed");
        // The normal close must have stored real coordinates and a size, not just the flags.
        QVERIFY(saved && saved->x && saved->width);

        window = openWindow(t, "Placed");
        // Dialog units are coarser than pixels.
        const auto near = [](int a, int b) { return qAbs(a - b) <= 3; };
        QVERIFY(near(window->subWindow()->x(), left.x()));
        QVERIFY(near(window->subWindow()->y(), left.y()));
        QVERIFY(near(window->subWindow()->width(), left.width()));
        QVERIFY(near(window->subWindow()->height(), left.height()));

        // Saved smaller than designed: the designed size is the minimum.
        window->close();
        // Width 20 and Height 10 dialog units are below the designed 200 by 100, so the window
        // opens at the designed size.
        SettingsManager::instance()->update("Placed", "Width", "20");
        SettingsManager::instance()->update("Placed", "Height", "10");
        window = openWindow(t, "Placed");
        QCOMPARE(window->size(), designed);
        window->close();
    }

    // Pixels to dialog units and back must settle, and a window of its own must be saved and
    // restored as the same rectangle (not its frame one way and its client area the other), or a
    // window would wander at every open.
    void placementDoesNotCreep_data()
    {
        QTest::addColumn<bool>("child");
        QTest::newRow("child window") << true;
        QTest::newRow("window of its own") << false;
    }
    void placementDoesNotCreep()
    {
        QFETCH(bool, child);
        if (child)
            makeDocumentArea();
        LogicalThread &t = ThreadRegistry::instance().startFrameThread();
        auto *window = openWindow(t, "Placed");
        // Odd pixel values force rounding in both directions of the conversion.
        const QRect placed(137, 123, 411, 263);
        // A child is compared by its subwindow frame and a window of its own by its widget
        // geometry, the same rectangle that is set and saved.
        const auto shownRect = [child](LoggingWindow *shown) {
            return child ? shown->subWindow()->geometry() : shown->geometry();
        };
        if (child)
            window->subWindow()->setGeometry(placed);
        else
            window->setGeometry(placed);
        QCOMPARE(shownRect(window), placed);
        window->close();
        const auto first = SettingsManager::instance()->loadPlacement("Placed");
        QVERIFY(first && first->x && first->y && first->width && first->height);
        for (int i = 0; i < 4; ++i) {
            window = openWindow(t, "Placed");
            // Back where it was left, give or take the rounding of one dialog unit.
            const QRect shown = shownRect(window);
            const DialogUnits units(window);
            // Horizontally a dialog unit is baseX/4 pixels and vertically baseY/8, plus one for
            // rounding. With baseX 8, x may differ from 137 by at most 3 pixels.
            QVERIFY2(qAbs(shown.x() - placed.x()) <= units.baseX() / 4 + 1, qPrintable(QString::number(shown.x())));
            QVERIFY2(qAbs(shown.y() - placed.y()) <= units.baseY() / 8 + 1, qPrintable(QString::number(shown.y())));
            QVERIFY(qAbs(shown.width() - placed.width()) <= units.baseX() / 4 + 1);
            QVERIFY(qAbs(shown.height() - placed.height()) <= units.baseY() / 8 + 1);
            window->close();
            // Each close must store exactly what the first one stored, or the window would drift a
            // little with every reopen.
            QCOMPARE(SettingsManager::instance()->loadPlacement("Placed"), first);
        }
    }

    void aMaximisedWindowComesBackMaximised()
    {
        makeDocumentArea();
        LogicalThread &t = ThreadRegistry::instance().startFrameThread();
        auto *window = openWindow(t, "Placed");
        window->subWindow()->move(30, 40);
        window->subWindow()->showMaximized();
        window->close();
        SettingsManager *settings = SettingsManager::instance();
        QCOMPARE(settings->fetch("Placed", "Maximize"), QString("Yes"));
        // A maximised close stores only the flags and drops all four coordinates.
        for (const char *key : {"XPos", "YPos", "Width", "Height"})
            QCOMPARE(settings->fetch("Placed", key), QString());

        window = openWindow(t, "Placed");
        QVERIFY(window->subWindow()->isMaximized());
        window->subWindow()->showNormal();
        window->close();
        // Restored to normal before closing, the window writes Maximize=No.
        QCOMPARE(settings->fetch("Placed", "Maximize"), QString("No"));

        // Garbage in Maximize: the whole section is ignored.
        settings->update("Placed", "Maximize", "Perhaps");
        settings->update("Placed", "XPos", "150");
        window = openWindow(t, "Placed");
        // With an unreadable Maximize the whole section, XPos 150 included, is ignored, so the
        // window is not placed there.
        QVERIFY(window->subWindow()->x() < 100);
        window->close();
    }

    void aFixedWindowKeepsOnlyItsPosition()
    {
        makeDocumentArea();
        LogicalThread &t = ThreadRegistry::instance().startFrameThread();
        auto *window = openWindow(t, "Fixed", false);
        window->subWindow()->move(20, 20);
        window->close();
        SettingsManager *settings = SettingsManager::instance();
        QVERIFY(!settings->fetch("Fixed", "XPos").isEmpty());
        // A window that cannot be resized stores its position but no size.
        QCOMPARE(settings->fetch("Fixed", "Width"), QString());

        // A minimised close writes Minimize=Yes but never reopens minimised.
        window = openWindow(t, "Fixed");
        window->subWindow()->showMinimized();
        window->close();
        QCOMPARE(settings->fetch("Fixed", "Minimize"), QString("Yes"));
        QCOMPARE(settings->fetch("Fixed", "XPos"), QString());
        window = openWindow(t, "Fixed");
        QVERIFY(!window->subWindow()->isMinimized());
    }

    // Placement values that cannot be right are kept to the room there is: the available screen
    // for a window of its own, the document area for a child window.
    void impossiblePlacementsStayInTheRoom_data()
    {
        QTest::addColumn<bool>("child");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        for (const bool child : {false, true}) {
            const char *kind = child ? "child: " : "own window: ";
            // clang-format off
            QTest::newRow(QByteArray(kind).append("huge").constData()) << child << "0" << "0" << "99999" << "99999";
            // Every field is set to the smallest 32-bit int.
            QTest::newRow(QByteArray(kind).append("lowest numbers").constData())
                << child << "-2147483648" << "-2147483648" << "-2147483648" << "-2147483648";
            QTest::newRow(QByteArray(kind).append("far off right and below").constData())
                << child << "30000" << "30000" << "200" << "100";
            QTest::newRow(QByteArray(kind).append("mostly off left").constData())
                << child << "-180" << "5" << "200" << "100";
            // clang-format on
        }
    }
    void impossiblePlacementsStayInTheRoom()
    {
        QFETCH(bool, child);
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(QString, width);
        QFETCH(QString, height);
        if (child)
            makeDocumentArea();
        SettingsManager *settings = SettingsManager::instance();
        settings->update("Placed", "Maximize", "No");
        settings->update("Placed", "Minimize", "No");
        settings->update("Placed", "XPos", x);
        settings->update("Placed", "YPos", y);
        settings->update("Placed", "Width", width);
        settings->update("Placed", "Height", height);
        // Made before the window opens so that it sees every resize during the open, not only the
        // final size.
        const LargestSize largest("Placed");
        auto *window = openWindow(ThreadRegistry::instance().startFrameThread(), "Placed");
        // The room is the document area's viewport for a child window and the screen's available
        // area for a window of its own.
        const QRect room = child ? m_area->viewport()->rect() : window->screen()->availableGeometry();
        // The frame geometry is used for a window of its own so that its title bar must fit as
        // well.
        const QRect placed = child ? window->subWindow()->geometry() : window->frameGeometry();
        QVERIFY2(room.contains(placed),
                 qPrintable(
                     QString("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        // Not even for a moment is it given a size no screen has.
        QVERIFY2(largest.seen.width() <= room.width() && largest.seen.height() <= room.height(),
                 qPrintable(QString("%1x%2").arg(largest.seen.width()).arg(largest.seen.height())));
        // Fitting into the room never shrinks the window below its designed width of 200 dialog
        // units.
        QVERIFY(window->size().width() >= DialogUnits(window).xToPixels(200));
    }

    // A child window wholly inside the document area where it fits; on an axis where it does not
    // fit, at the area's origin, keeping its size (the area scrolls to the rest of it).
    void aChildWindowTooBigForTheAreaGoesToItsOrigin_data()
    {
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QSize>("area");   // the area's size, in pixels
        QTest::addColumn<QPoint>("saved"); // pixels, saved as dialog units
        QTest::addColumn<QString>("x");    // "saved", "origin" or "flush" with the far edge
        QTest::addColumn<QString>("y");
        // On this test's rows, roomy holds the window, narrow is too narrow for it, low is too
        // low, and small is both.
        const QSize roomy(900, 700);
        const QSize narrow(250, 700);
        const QSize low(900, 120);
        const QSize small(250, 120);
        for (const bool resizable : {false, true}) {
            const QByteArray kind = resizable ? "resizable: " : "fixed: ";
            // clang-format off
            QTest::newRow(kind + "fits where saved") << resizable << roomy << QPoint(60, 40) << "saved" << "saved";
            QTest::newRow(kind + "past the right edge") << resizable << roomy << QPoint(800, 40) << "flush" << "saved";
            QTest::newRow(kind + "past the bottom") << resizable << roomy << QPoint(60, 650) << "saved" << "flush";
            QTest::newRow(kind + "wider than the area") << resizable << narrow << QPoint(100, 40) << "origin" << "saved";
            QTest::newRow(kind + "taller than the area") << resizable << low << QPoint(60, 80) << "saved" << "origin";
            QTest::newRow(kind + "bigger both ways") << resizable << small << QPoint(100, 80) << "origin" << "origin";
            // clang-format on
        }
    }
    void aChildWindowTooBigForTheAreaGoesToItsOrigin()
    {
        QFETCH(bool, resizable);
        QFETCH(QSize, area);
        QFETCH(QPoint, saved);
        QFETCH(QString, x);
        QFETCH(QString, y);
        m_area = m_gui->openDocumentArea(area);
        const QSize room = m_area->viewport()->size();
        // Built from a default QFont, and used both to store the position in dialog units and to
        // predict the window's pixel size.
        const DialogUnits units{QFont()};
        SettingsManager::instance()->savePlacement(
            "Placed", Placement{false, false, units.xFromPixels(saved.x()), units.yFromPixels(saved.y()), {}, {}});
        auto *window = openWindow(ThreadRegistry::instance().startFrameThread(), "Placed", resizable);
        const QRect placed = window->subWindow()->geometry();
        // Never smaller than designed.
        QCOMPARE(window->size(), units.toPixels(QSize(200, 100)));
        // origin gives 0, and flush gives roomSize minus size. Saved at x 800 in the roomy area, a
        // window w pixels wide is expected at room.width() - w.
        const auto expected = [](const QString &rule, int savedAt, int size, int roomSize) {
            if (rule == "origin")
                return 0;
            return rule == "flush" ? roomSize - size : savedAt;
        };
        // Two pixels are allowed for the rounding from pixels to dialog units and back.
        QVERIFY(qAbs(placed.x() - expected(x, saved.x(), placed.width(), room.width())) <= 2);
        QVERIFY(qAbs(placed.y() - expected(y, saved.y(), placed.height(), room.height())) <= 2);
    }

    void aFormLeavesItsMaximisedCallerMaximised()
    {
        makeDocumentArea();
        LogicalThread &t = *ThreadRegistry::instance().startNow("Logging");
        WindowProcedure *browse = t.mainWindow();
        browse->subWindow()->showMaximized();
        auto *form = new LoggingWindow(t, "Form");
        browse->callForm(form);
        // Opening a form leaves the maximised caller maximised, and the form itself opens normal.
        QVERIFY(!form->subWindow()->isMaximized());
        QVERIFY(browse->subWindow()->isMaximized());
        form->close();
        QVERIFY(browse->subWindow()->isMaximized());
    }

private:
    // 900 by 700 pixels is large enough for the designed 200 by 100 dialog-unit windows.
    void makeDocumentArea() { m_area = m_gui->openDocumentArea(QSize(900, 700)); }

    std::unique_ptr<test::GuiFixture> m_gui;
    // Owned by the fixture, so it is valid only until cleanup.
    QMdiArea *m_area = nullptr;
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(ThreadsTest)
#include "tst_threads.moc"
