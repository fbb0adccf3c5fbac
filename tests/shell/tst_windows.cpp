// The splash and the about window.
#include "StandIns.h"

#include "shell/AboutPhonebook.h"
#include "shell/ClickThroughGuard.h"
#include "shell/ShellProcedures.h"
#include "shell/SettingsManager.h"
#include "shell/Splash.h"
#include "shell/DialogUnits.h"
#include "shell/FileDialogPresenter.h"
#include "shell/MessageBoxPresenter.h"
#include "shell/WindowDefinition.h"

#include "GuiFixture.h"

#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimerEvent>
#include <QtTest>

using namespace norva;

namespace {

// Sends the timer its own timer event directly, so a QTimer emits timeout as if its interval had
// passed, once per time, without any real wait. The splash tests count its life in these ticks.
void fire(QTimer *timer, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
    }
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerShellProcedures();
        test::registerStandIns();
    }

    void init()
    {
        // Each test gets a new fixture with its own working and settings folder, so a count or
        // placement written by one test does not reach the next.
        m_gui = std::make_unique<test::GuiFixture>();
        m_presenter = &m_gui->presenter();
        // A bare document area without the frame; the splash, the About window and the forms open
        // in it.
        m_area = m_gui->openDocumentArea();
    }

    // Resetting the fixture ends the threads a test left and deletes the area; m_presenter and
    // m_area point at nothing until the next init.
    void cleanup() { m_gui.reset(); }

    // Each row gives the count stored before the start, how many 100 ms ticks the splash lasts,
    // and the count written back. Up to a written count of 10 it lasts 50 ticks, after that 10:
    // stored "9" is written as "10" and lasts 50, stored "10" becomes "11" and lasts 10. The count
    // stops at 32767, and a larger stored value is written back as 32767.
    void splashStaysByStartCount_data()
    {
        QTest::addColumn<QString>("stored"); // SplashCount before the start; "-" for none
        QTest::addColumn<int>("ticks");      // tenths of a second it stays
        QTest::addColumn<QString>("written");
        QTest::newRow("first start") << "-" << 50 << "1";
        QTest::newRow("garbage counts as 0") << "lots" << 50 << "1";
        QTest::newRow("tenth start") << "9" << 50 << "10";
        QTest::newRow("eleventh start") << "10" << 10 << "11";
        QTest::newRow("long after") << "250" << 10 << "251";
        QTest::newRow("at the top it stays") << "32767" << 10 << "32767";
        QTest::newRow("beyond the top") << "99999" << 10 << "32767";
    }
    void splashStaysByStartCount()
    {
        QFETCH(QString, stored);
        QFETCH(int, ticks);
        QFETCH(QString, written);
        // A "-" row leaves the key unset, so the splash sees a first start.
        if (stored != "-")
            SettingsManager::instance()->update("Splash", "SplashCount", stored);
        Splash *splash = openSplash();
        // One interval is one tenth of a second, the unit of the ticks column.
        QCOMPARE(splash->windowTimer()->interval(), 100);

        // One tick short of the limit the splash must still be open, and the next tick must finish
        // it, so the limit is pinned exactly.
        fire(splash->windowTimer(), ticks - 1);
        QVERIFY(!splash->isFinished());
        fire(splash->windowTimer());
        QVERIFY(splash->isFinished());
        // After it finishes, the settings hold the new count and Maximize set to No.
        QCOMPARE(SettingsManager::instance()->fetch("Splash", "SplashCount"), written);
        QCOMPARE(SettingsManager::instance()->fetch("Splash", "Maximize"), QString("No"));
    }

    // A window of its own that keeps its size offers a close box and nothing to minimise or
    // maximise: the splash, the report's progress (tst_reportrun) and every message box.
    void fixedWindowsOfTheirOwnOfferOnlyClose_data()
    {
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("splash") << false;
        QTest::newRow("message box") << true;
    }
    void fixedWindowsOfTheirOwnOfferOnlyClose()
    {
        QFETCH(bool, messageBox);
        Qt::WindowFlags flags;
        if (messageBox) {
            // The box is modal, so present() blocks in its own event loop; this zero-delay timer
            // runs inside that loop, reads the active box's flags and clicks a button so present()
            // can return.
            QTimer::singleShot(0, [&flags] {
                QWidget *box = QApplication::activeModalWidget();
                QVERIFY(box);
                flags = box->windowFlags();
                box->findChild<QPushButton *>()->click();
            });
            MessageBoxPresenter().present({"Title", "Text", MessageIcon::Information});
        } else {
            flags = openSplash()->windowFlags();
        }
        // The window type alone must be Dialog, whatever hints are set beside it.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Without the customize hint the window manager adds every button of its own.
        QVERIFY(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        // Neither the minimise nor the maximise hint may be set.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    // Esc answers Cancel where there is one, else No, else the only button.
    void escAnswersCancelElseNo_data()
    {
        // Buttons come as one string separated by |, with & before each mnemonic; the answer is
        // the 1-based position of the button Esc chose. For example "&OK|&Cancel" answers 2
        // (Cancel), "&No|&Yes" answers 1 (No), and a lone "&OK" answers 1.
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << "&OK" << 1;
        QTest::newRow("Yes No") << "&Yes|&No" << 2;
        QTest::newRow("Yes No Cancel") << "&Yes|&No|&Cancel" << 3;
        QTest::newRow("OK Cancel") << "&OK|&Cancel" << 2;
        QTest::newRow("No before Yes") << "&No|&Yes" << 1;
    }
    void escAnswersCancelElseNo()
    {
        QFETCH(QString, buttons);
        QFETCH(int, answer);
        // Runs inside present()'s modal loop, once the box is active, and presses Esc on it.
        QTimer::singleShot(0, [] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Escape);
            // If the box is still up, clicking the first button found ends it, so present()
            // returns rather than waiting forever.
            if (QApplication::activeModalWidget() == box)
                box->findChild<QPushButton *>()->click(); // Esc did nothing: end the box
        });
        MessageRequest request{"Save Record", "Save?", MessageIcon::Question, buttons, 1};
        QCOMPARE(MessageBoxPresenter().present(request), answer);
    }

    void pauseHoldsTheSplashUntilOk()
    {
        Splash *splash = openSplash();
        auto *pause = splash->findChild<QPushButton *>("PAUSE");
        // Three ticks in, the countdown is running when Pause is clicked.
        fire(splash->windowTimer(), 3);
        QTest::mouseClick(pause, Qt::LeftButton);
        // 500 ticks is ten times the longest limit in the count rows, yet the splash stays.
        fire(splash->windowTimer(), 500);
        QVERIFY(!splash->isFinished());
        // After a second click on Pause the splash still waits: its buttons are checked, then OK
        // alone finishes it.
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QString("Pause"));
        QVERIFY(pause->isEnabled());
        QVERIFY(splash->findChild<QPushButton *>("OK")->isDefault());
        QVERIFY(splash->findChild<QPushButton *>("MOREINFO")->isHidden());

        QTest::mouseClick(splash->findChild<QPushButton *>("OK"), Qt::LeftButton);
        QVERIFY(splash->isFinished());
        // Fresh settings hold no count, so this first start writes 1 even though OK, not the
        // timer, ended the splash.
        QCOMPARE(SettingsManager::instance()->fetch("Splash", "SplashCount"), QString("1"));
    }

    void anUnwritableSettingsFileLeavesTheCount()
    {
        // Settings restart on a path whose folder is a plain file, so nothing can be written
        // there.
        SettingsManager::shutdown();
        // blocker is made as an empty ordinary file; the settings path below then puts
        // NORVAPBK.INI inside a file rather than a folder.
        QFile blocker(m_gui->work().file("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsManager::start(m_gui->work().file("blocker/NORVAPBK.INI"));
        Splash *splash = openSplash();
        // With the settings unwritable, the splash runs for Splash::LongTicks.
        QCOMPARE(splash->tickLimit(), Splash::LongTicks);
        QTest::mouseClick(splash->findChild<QPushButton *>("OK"), Qt::LeftButton);
        QVERIFY(splash->isFinished());
        // The failed write shows the user no message: the scripted presenter saw none.
        QCOMPARE(m_presenter->count(), 0);
    }

    void theBrowseComesForwardWhenTheSplashGoes()
    {
        // Starts the browse through the registry; its main window lives in a subwindow of the
        // area.
        LogicalThread *browseThread = ThreadRegistry::instance().startNow("BrowsePhonebook");
        QVERIFY(browseThread);
        WindowProcedure *browse = browseThread->mainWindow();
        Splash *splash = openSplash();
        // It is minimised after the splash opens, so only the splash's end can bring it back.
        browse->subWindow()->showMinimized();
        QTest::mouseClick(splash->findChild<QPushButton *>("OK"), Qt::LeftButton);
        // QTRY_VERIFY keeps processing events for a while, so a restore that is posted rather than
        // done at once still counts.
        QTRY_VERIFY(!browse->subWindow()->isMinimized());
        QCOMPARE(m_area->activeSubWindow(), browse->subWindow());
    }

    void aClickOnTheSplashEndsThere_data()
    {
        QTest::addColumn<bool>("byTimer");     // the splash goes by itself just before the click
        QTest::addColumn<bool>("afterAWhile"); // the click comes after the double-click time
        QTest::addColumn<int>("pressed");      // clicks the button beneath the splash received
        QTest::newRow("second click of a double click on OK") << false << false << 0;
        QTest::newRow("click as the splash runs out") << true << false << 0;
        QTest::newRow("a new click later reaches the button") << false << true << 1;
    }
    void aClickOnTheSplashEndsThere()
    {
        QFETCH(bool, byTimer);
        QFETCH(bool, afterAWhile);
        QFETCH(int, pressed);
        // A window with a button right under the splash's OK, as the browse's Delete lies.
        ProcedureRegistry::instance().add("StandInForm",
                                          [](LogicalThread &thread) { (new test::StandInForm(thread))->open(); });
        WindowProcedure *form = ThreadRegistry::instance().startNow("StandInForm")->mainWindow();
        auto *beneath = new QPushButton("Delete", form);
        beneath->show();
        int clicks = 0;
        connect(beneath, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        Splash *splash = openSplash();
        QPushButton *ok = splash->findChild<QPushButton *>("OK");
        // The global centre of OK, where the user's click lands.
        const QPoint target = ok->mapToGlobal(ok->rect().center());
        // Moves the form's subwindow by the offset between the two centres, so a click on OK's
        // spot would hit Delete once the splash is gone.
        form->subWindow()->move(form->subWindow()->pos() + target - beneath->mapToGlobal(beneath->rect().center()));
        QCOMPARE(beneath->mapToGlobal(beneath->rect().center()), target);

        // Either the timer ends the splash, with all its ticks at once, or a click on OK does.
        if (byTimer)
            fire(splash->windowTimer(), splash->tickLimit());
        else
            QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(splash->isFinished());
        // Firing the guard's timer stands in for the double-click time passing, after which a
        // click goes through.
        if (afterAWhile)
            endClickGuard();
        // A click on Delete right after the splash went: held back in the first two rows, received
        // in the third.
        QTest::mouseClick(beneath, Qt::LeftButton);
        QCOMPARE(clicks, pressed);
        // Whatever was held back, the next click is the user's own.
        endClickGuard();
        QTest::mouseClick(beneath, Qt::LeftButton);
        QCOMPARE(clicks, pressed + 1);
    }

    void twoAboutWindowsSideBySide()
    {
        auto &registry = ThreadRegistry::instance();
        // The same procedure started twice gives two separate threads and windows.
        LogicalThread *first = registry.startNow("AboutPhonebook");
        LogicalThread *second = registry.startNow("AboutPhonebook");
        QVERIFY(first && second && first != second);
        WindowProcedure *a = first->mainWindow();
        WindowProcedure *b = second->mainWindow();
        QCOMPARE(a->windowTitle(), QString("About NORVA Phone Book"));
        QVERIFY(a->subWindow()->isVisible() && b->subWindow()->isVisible());
        QVERIFY(a->isEnabled() && b->isEnabled()); // neither is modal

        // Placed apart, so each saves a different position on closing: a at (40, 30), b at (300,
        // 200).
        a->subWindow()->move(40, 30);
        b->subWindow()->move(300, 200);
        // Closing one by OK finishes only that one.
        QTest::mouseClick(a->findChild<QPushButton *>("OK"), Qt::LeftButton);
        QVERIFY(a->isFinished());
        QVERIFY(!b->isFinished());
        // b closes last, so its place is what the next start reads.
        b->close();

        // The placement saved last wins, and the window reopens where it was left.
        WindowProcedure *again = registry.startNow("AboutPhonebook")->mainWindow();
        // A tolerance of 3 pixels either way; x may be anything from 297 to 303.
        QVERIFY(qAbs(again->subWindow()->x() - 300) <= 3);
        QVERIFY(qAbs(again->subWindow()->y() - 200) <= 3);
        QCOMPARE(SettingsManager::instance()->fetch("AboutPhonebook", "Width"), QString()); // fixed size
    }

    // A definition without a layout places its controls by geometries in dialog units of its
    // font: the system font when it asks for it, else the dialog font.
    void definitionsWithoutLayoutAreInDialogUnits_data()
    {
        QTest::addColumn<bool>("systemFont");
        QTest::newRow("system font") << true;
        QTest::newRow("dialog font") << false;
    }
    void definitionsWithoutLayoutAreInDialogUnits()
    {
        QFETCH(bool, systemFont);
        // The root stands for a definition: systemFont picks the font, and child geometries are
        // given in dialog units before conversion.
        QWidget root;
        root.setProperty("systemFont", systemFont);
        auto *button = new QPushButton("OK", &root);
        // 86, 158, 38, 14 are dialog units here, not pixels; applyWindowDefinition must rewrite
        // them.
        button->setGeometry(86, 158, 38, 14);
        auto *dot = new QFrame(&root);
        // The dot property asks for a round frame, drawn by a stylesheet.
        dot->setProperty("dot", true);
        dot->setGeometry(13, 84, 6, 6);
        applyWindowDefinition(&root);
        const QFont font = systemFont ? DialogUnits::systemFont() : DialogUnits::dialogFont();
        QCOMPARE(root.font().families(), font.families());
        QCOMPARE(root.font().pointSize(), font.pointSize());
        const DialogUnits units(font);
        // The expected rectangle is converted by the same font's units, so it follows whichever
        // font the row chose.
        QCOMPARE(button->geometry(), units.toPixels(QRect(86, 158, 38, 14)));
        // The radius is half the smaller pixel side by integer division; a dot that converts to 9
        // by 9 pixels needs border-radius: 4px.
        QVERIFY(dot->styleSheet().contains(QString("border-radius: %1px").arg(qMin(dot->width(), dot->height()) / 2)));
    }

    // Widths given to a list's columns reach it at once, not from a timer of the list's after its
    // next paint (which then paints them again): its sideways scroll bar has taken them already.
    void columnWidthsReachTheListAtOnce()
    {
        QStandardItemModel model(3, 4);
        QTableView list;
        list.setModel(&model);
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // 70+70+50+50 = 240 pixels, narrower than a list 300 pixels wide.
        list.setProperty("columnPixels", QVariantList{70, 70, 50, 50});
        // Columns 0 and 1 stretch, so the header fills the viewport exactly and there is nothing
        // to scroll sideways.
        stretchColumns(&list, {0, 1});
        QCOMPARE(list.horizontalHeader()->length(), list.viewport()->width());
        QCOMPARE(list.horizontalScrollBar()->maximum(), 0);

        // 200+200+100+100 = 600 pixels.
        list.setProperty("columnPixels", QVariantList{200, 200, 100, 100}); // wider than the list
        stretchColumns(&list, {0, 1});
        // The scroll range is read straight after the call, before any event is processed.
        const int scrollsBy = list.horizontalScrollBar()->maximum();
        QVERIFY(scrollsBy > 0);
        // Lets any timers and paints run; the range must not change afterwards.
        QTest::qWait(50);
        QCOMPARE(list.horizontalScrollBar()->maximum(), scrollsBy);
    }

    void tileKeepsTheSizeOfFixedSizeWindows()
    {
        auto &registry = ThreadRegistry::instance();
        // Two About windows, so tiling has more than one subwindow to arrange.
        WindowProcedure *about = registry.startNow("AboutPhonebook")->mainWindow();
        registry.startNow("AboutPhonebook");
        // The subwindow frame's size before tiling.
        const QSize fixed = about->subWindow()->size();
        m_area->tileSubWindows();
        QCOMPARE(about->subWindow()->size(), fixed);
        // The content keeps 231 by 160 dialog units of its own font.
        QCOMPARE(about->size(), DialogUnits(about).toPixels(QSize(231, 160)));
    }

    void childWindowsOpenAsFarInsideTheAreaAsTheyFit()
    {
        ProcedureRegistry::instance().add("StandInForm",
                                          [](LogicalThread &thread) { (new test::StandInForm(thread))->open(); });
        // A frame at its least size: the area is smaller than the forms it shows.
        m_area->resize(DialogUnits(m_area).toPixels(QSize(140, 70)));
        // Four forms in a row each open at the area's top-left corner, none offset from the
        // others.
        for (int i = 0; i < 4; ++i) {
            LogicalThread *thread = ThreadRegistry::instance().startNow("StandInForm");
            QVERIFY(thread);
            QMdiSubWindow *frame = thread->mainWindow()->subWindow();
            QCOMPARE(frame->pos(), QPoint(0, 0));
            // Whole at its designed size, not cut to the area's: the area scrolls instead.
            QCOMPARE(thread->mainWindow()->size(), DialogUnits(thread->mainWindow()).toPixels(QSize(150, 80)));
            // The frame wraps the whole form.
            QVERIFY(frame->rect().contains(thread->mainWindow()->geometry()));
        }
        // At 170 by 100 dialog units the area is larger than a 150 by 80 form, so the next form
        // must lie wholly within the viewport.
        m_area->resize(DialogUnits(m_area).toPixels(QSize(170, 100)));
        const QRect room = m_area->viewport()->rect();
        LogicalThread *thread = ThreadRegistry::instance().startNow("StandInForm");
        QVERIFY(room.contains(thread->mainWindow()->subWindow()->geometry()));
    }

    void aChildOpensAtItsDesignedSizeWhateverItsLayoutPrefers()
    {
        // Registers a form whose layout asks for six text editors' worth of room.
        ProcedureRegistry::instance().add("RoomyForm", [](LogicalThread &thread) {
            auto *form = new test::StandInForm(thread);
            auto *layout = new QVBoxLayout(form);
            for (int i = 0; i < 6; ++i)
                layout->addWidget(new QPlainTextEdit(form)); // prefers far more room than designed
            form->open();
        });
        WindowProcedure *form = ThreadRegistry::instance().startNow("RoomyForm")->mainWindow();
        // Still 150 by 80 dialog units: the designed size wins over the layout's preference.
        QCOMPARE(form->size(), DialogUnits(form).toPixels(QSize(150, 80)));
    }

    void aboutRightHandBlockReadsTopToBottom()
    {
        WindowProcedure *about = ThreadRegistry::instance().startNow("AboutPhonebook")->mainWindow();
        QStringList labels;
        QList<QLabel *> column;
        // Only labels named ...LABEL belong to the right-hand block; VERSION and the others are
        // left out.
        for (QLabel *label : about->findChildren<QLabel *>())
            if (label->objectName().endsWith("LABEL"))
                column << label;
        // Sorted by y, so the list reads as the user sees it, not in creation order.
        std::sort(column.begin(), column.end(), [](QLabel *l, QLabel *r) { return l->y() < r->y(); });
        for (QLabel *label : column)
            labels << label->text();
        QCOMPARE(labels, QStringList({"Voice", "FAX", "Sales", "Support", "E-Mail"}));
        QCOMPARE(about->findChild<QLabel *>("VERSION")->text(), QString("Version 2.1"));
        // The designed size in dialog units, converted by the window's own font.
        QCOMPARE(about->size(), DialogUnits(about).toPixels(QSize(231, 160)));
    }

    void aSavedNameWithoutExtensionGetsTheChosenTypes_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        // With no type chosen by hand the first, vCard, applies: "Smiths" is saved as
        // "Smiths.vcf". A typed extension is kept, an upper-case pattern gives "list.TXT", and "*"
        // adds nothing.
        const QString cards = "vCard files (*.vcf);;CSV files (*.csv)";
        // clang-format off
        QTest::newRow("first type") << cards << "Smiths" << "Smiths.vcf";
        QTest::newRow("extension typed") << cards << "Smiths.csv" << "Smiths.csv";
        QTest::newRow("upper-case pattern") << "Text (*.TXT);;All Files (*)" << "list" << "list.TXT";
        QTest::newRow("any name") << "All Files (*)" << "list" << "list";
        // clang-format on
    }
    void aSavedNameWithoutExtensionGetsTheChosenTypes()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // A real folder, removed at scope end, so the dialog has somewhere to save.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The real dialog, answered as a person would: a name typed into it, then Save.
        QTimer::singleShot(0, [&] {
            // Runs inside the dialog's modal loop: selects the full path and presses Return as
            // Save.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(folder.filePath(typed));
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        DesktopFileDialogPresenter desktop;
        // Only the file name is compared, since the folder part is the temporary folder's.
        const QString name = desktop.fileName({FileDialogRequest::Mode::Save, "Export Cards", folder.path(), filter});
        QCOMPARE(QFileInfo(name).fileName(), saved);
    }

private:
    // Finds the click-through guard's timer on the area by name and fires it once, standing in for
    // its expiry; does nothing when no such timer is present.
    void endClickGuard()
    {
        if (auto *timer = m_area->findChild<QTimer *>(ClickThroughGuard::TimerName))
            fire(timer);
    }

    // Starts the splash as a logical thread and returns nullptr when it did not start. The cast
    // takes the thread's main window to be a Splash.
    Splash *openSplash()
    {
        LogicalThread *thread = ThreadRegistry::instance().startNow("Splash");
        return thread ? static_cast<Splash *>(thread->mainWindow()) : nullptr;
    }

    std::unique_ptr<test::GuiFixture> m_gui;
    // Points into m_gui; valid only between init and cleanup.
    test::ScriptedPresenter *m_presenter = nullptr;
    // Owned by m_gui and set in init.
    QMdiArea *m_area = nullptr;
};

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
