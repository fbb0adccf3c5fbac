// The conversion window driven as a person would, on the offscreen platform.
#include "ConvertedFile.h"
#include "OldCardFileWriter.h"

#include "GuiFixture.h"
#include "RawSql.h"
#include "convert/ConversionWindow.h"
#include "convert/OldCardFileConversion.h"
#include "shell/ProcedureRegistry.h"
#include "tests/browse/BrowseDriver.h"

#include <QDir>
#include <QProgressBar>
#include <QTimer>

using namespace norva;
using namespace norva::test;

using OldCards = std::vector<OldCard>;

namespace {

// Field 4 holds the first phone number of an old card.
OldCard withPhone(const QString &name, const QString &phone)
{
    OldCard c = OldCard::named(name);
    c.fields[4] = phone;
    return c;
}

// Names are padded to two digits so name order follows i; the phones are not padded, so with 25
// cards the last is 555-24.
OldCards numberedCards(int count)
{
    OldCards cards;
    for (int i = 0; i < count; ++i)
        cards.push_back(
            withPhone(QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("555-%1").arg(i)));
    return cards;
}

// The conversion window open after a start, if any (a refused start closes it at once).
ConversionWindow *conversionWindow()
{
    // ConversionThread is 0 when no conversion thread runs; otherwise it is looked up in the
    // registry.
    LogicalThread *thread = ConversionThread ? ThreadRegistry::instance().thread(ConversionThread) : nullptr;
    return thread ? qobject_cast<ConversionWindow *>(thread->mainWindow()) : nullptr;
}

ConversionWindow *startConversion()
{
    ThreadRegistry::instance().startNow(QString::fromLatin1(procedures::Convertv1Data));
    QCoreApplication::processEvents(); // the opened event: the start checks
    // Null when the start checks refused it and the window closed.
    return conversionWindow();
}

QProgressBar *progress(QWidget *window)
{
    // The window's progress bar is found by its object name.
    return window->findChild<QProgressBar *>(QStringLiteral("PROGRESS1"));
}

// One tick of the window's timer, which must be running.
bool tick(ConversionWindow *window)
{
    // Returns false once the timer has stopped, which ends the while (tick(...)) loops in these
    // tests.
    QTimer *timer = window->windowTimer();
    if (!timer || !timer->isActive())
        return false;
    // Emitting timeout by hand steps the conversion at once, without waiting for the interval.
    QMetaObject::invokeMethod(timer, "timeout");
    return true;
}

int cardsInFile()
{
    // A ThreadFiles of its own counts what has been committed, as seen from outside the window.
    ThreadFiles files;
    files.cardRelations().open();
    const int count = int(files.card().recordCount());
    files.cardRelations().close();
    return count;
}

} // namespace

class ConversionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registers the procedures so that startNow and startBrowse can find them by name.
        registerConvertProcedures();
        registerBrowseProcedures();
    }

    void init()
    {
        // A fresh fixture for each test, with an "old" folder in its work directory for source
        // files.
        m_gui = std::make_unique<GuiFixture>();
        QVERIFY(QDir(m_gui->work().path()).mkdir("old"));
    }

    void cleanup()
    {
        // Destroying the fixture must leave no conversion thread behind, whatever the test left
        // open.
        m_gui.reset();
        QCOMPARE(ConversionThread, 0);
    }

    // Old files sit in a folder of their own, as a person's would.
    QString oldFile(const char *name, const OldCards &cards)
    {
        const QString path = m_gui->work().file(QStringLiteral("old/") + QLatin1String(name));
        // The extension picks the writer: .tps for TopSpeed, anything else for DAT.
        const bool written = path.endsWith(QLatin1String(".tps")) ? writeTps(path, cards) : writeDat(path, cards);
        return written ? path : QString();
    }

    // Picks the source through "..." and the file dialog.
    void pick(ConversionWindow *window, const QString &path)
    {
        // Queues the answer for the next file dialog, then clicks the lookup button that opens it.
        m_gui->fileDialogs().answerNext(path);
        click(window, "LOOKUPFILE");
    }

    void convertsEveryCardTickByTick_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("DAT") << "Rolodex.dat";
        QTest::newRow("TopSpeed") << "Rolodex.tps";
    }
    void convertsEveryCardTickByTick()
    {
        QFETCH(QString, name);
        const QString source = oldFile(qPrintable(name), numberedCards(25));
        ConversionWindow *window = startConversion();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Convert Old Data"));
        QCOMPARE(entry(window, "TARGET")->text(), QString("NorvaPBK"));
        // Convert stays disabled and the timer idle until a usable source is picked and Convert is
        // pressed.
        QVERIFY(!button(window, "BUTTON_CONVERT")->isEnabled());
        QVERIFY(!window->windowTimer()->isActive());

        pick(window, source);
        const FileDialogRequest asked = m_gui->fileDialogs().shown().last();
        QCOMPARE(asked.title, QString("Select File to Convert"));
        QCOMPARE(asked.folder, QString("Rolodex.tps"));
        QCOMPARE(asked.filter, QString("All Files (*.dat *.tps)"));
        QCOMPARE(entry(window, "SOURCE")->text(), source);
        click(window, "BUTTON_CONVERT");
        QVERIFY(button(window, "BUTTON_CONVERT")->isHidden());
        // The bar's maximum is the number of old records, 25 here.
        QCOMPARE(progress(window)->maximum(), 25);

        // Ten old records a tick, committed as they go.
        const auto closing = watchClosing(window);
        QVERIFY(tick(window));
        QCOMPARE(progress(window)->value(), 10);
        QCOMPARE(cardsInFile(), 10);
        QVERIFY(tick(window));
        // Ticks give 10, 20 and then 25, and the third tick ends the conversion and posts the
        // window's close.
        QVERIFY(tick(window));
        QCOMPARE(progress(window)->value(), 25);
        QCoreApplication::processEvents(); // the posted close
        QVERIFY(closing->finished);
        QCOMPARE(m_gui->presenter().count(), 0); // no message at the end

        ThreadFiles files;
        files.phoneRelations().open();
        const QStringList converted = convertedContents(files);
        files.phoneRelations().close();
        // 25 cards, each with one phone line, make 50 lines.
        QCOMPARE(converted.size(), 50);
        QCOMPARE(converted.first(), QString("Card 00|||||"));
        QCOMPARE(converted.last(), QString("  555-24|| "));
    }

    void emptyOldFileClosesWithNothing()
    {
        const QString source = oldFile("Empty.dat", {});
        ConversionWindow *window = startConversion();
        pick(window, source);
        click(window, "BUTTON_CONVERT");
        const auto closing = watchClosing(window);
        // One tick finds nothing to convert and closes the window.
        QVERIFY(tick(window));
        QCoreApplication::processEvents();
        QVERIFY(closing->finished);
        QCOMPARE(cardsInFile(), 0);
        QCOMPARE(m_gui->presenter().count(), 0);
    }

    void unusableSourceKeepsConvertDisabled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("another program's DAT") << "Stock.dat";
        QTest::newRow("other extension") << "Rolodex.txt";
        QTest::newRow("missing") << "Gone.tps";
    }
    // Stock.dat gets another program's layout and Rolodex.txt a proper DAT under the wrong
    // extension. Gone.tps is never written.
    void unusableSourceKeepsConvertDisabled()
    {
        QFETCH(QString, name);
        const QString path = m_gui->work().file("old/" + name);
        if (name == QLatin1String("Stock.dat")) {
            OldLayout other;
            other.fields[4].label = "PRICE";
            QVERIFY(writeDat(path, numberedCards(2), other));
        } else if (name.endsWith(QLatin1String(".txt"))) {
            QVERIFY(writeDat(path, numberedCards(2)));
        }
        ConversionWindow *window = startConversion();
        typeInto(window, "SOURCE", path);
        QVERIFY(!button(window, "BUTTON_CONVERT")->isEnabled());
        // Every time it is left, not only the first.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(entry(window, "SOURCE"), Qt::Key_Tab);
            // While the typed source is unusable, Tab leaves the focus in the source field.
            QCOMPARE(QApplication::focusWidget(), entry(window, "SOURCE"));
        }

        // A usable one typed in its place: Convert, and the focus moves there.
        const QString good = oldFile("Rolodex.dat", numberedCards(2));
        typeInto(window, "SOURCE", good);
        QVERIFY(button(window, "BUTTON_CONVERT")->isEnabled());
        // Enter in the field accepts the source and moves the focus to Convert without starting.
        QTest::keyClick(entry(window, "SOURCE"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), button(window, "BUTTON_CONVERT"));
        QVERIFY(!window->windowTimer()->isActive()); // that Enter only accepted the source
        // The next Enter presses Convert, as a click would.
        QTest::keyClick(button(window, "BUTTON_CONVERT"), Qt::Key_Return);
        QVERIFY(window->windowTimer()->isActive());
        QVERIFY(button(window, "BUTTON_CONVERT")->isHidden());
    }

    void cancelledDialogBlanksTheSource()
    {
        ConversionWindow *window = startConversion();
        pick(window, oldFile("Rolodex.tps", numberedCards(2)));
        QVERIFY(button(window, "BUTTON_CONVERT")->isEnabled());
        // F3 in the source field opens the dialog too; cancelled, it blanks the source.
        entry(window, "SOURCE")->setFocus();
        QTest::keyClick(entry(window, "SOURCE"), Qt::Key_F3);
        // The dialog opened by F3 is the second one, after the first from the "..." button.
        QCOMPARE(m_gui->fileDialogs().shown().size(), 2);
        QCOMPARE(entry(window, "SOURCE")->text(), QString());
        QVERIFY(!button(window, "BUTTON_CONVERT")->isEnabled());
    }

    void refusedStart_data()
    {
        QTest::addColumn<bool>("cardPresent");
        QTest::addColumn<bool>("browseOpen");
        QTest::addColumn<QStringList>("messages");
        // Rows give the messages in the order shown; with both reasons, the open-windows text
        // comes first.
        QTest::newRow("cards present") << true << false << QStringList{CardsPresentText};
        QTest::newRow("browse open") << false << true << QStringList{OtherWindowsOpenText};
        QTest::newRow("both") << true << true << QStringList{OtherWindowsOpenText, CardsPresentText};
    }
    void refusedStart()
    {
        QFETCH(bool, cardPresent);
        QFETCH(bool, browseOpen);
        QFETCH(QStringList, messages);
        if (cardPresent) {
            ThreadFiles files;
            files.cardRelations().open();
            // One card is written through the file layer before the start, so the file is no
            // longer empty.
            files.card().buffer().name = QStringLiteral("Already here");
            QCOMPARE(files.card().insert(), Level::Benign);
            files.cardRelations().close();
        }
        BrowseWindow *browse = browseOpen ? startBrowse() : nullptr;
        QVERIFY(!browseOpen || browse);
        QVERIFY(!startConversion());
        QStringList shown;
        for (const MessageRequest &request : m_gui->presenter().shown())
            shown << request.text;
        QCOMPARE(shown, messages);
        QCOMPARE(ConversionThread, 0);
        // A refused start neither added to the file nor removed the card already there.
        QCOMPARE(cardsInFile(), cardPresent ? 1 : 0);

        // Only the open browse stands in the way here, so closing it is enough for the start to go
        // ahead.
        if (browse && !cardPresent) {
            // Once the browse is closed the conversion starts.
            browse->close();
            QCoreApplication::processEvents();
            QVERIFY(startConversion());
        }
    }

    void secondStartBringsTheFirstForward()
    {
        ConversionWindow *first = startConversion();
        QVERIFY(first);
        const int thread = ConversionThread;
        QVERIFY(thread != 0);
        // A second start hands back the same window and keeps the same thread number.
        QCOMPARE(startConversion(), first);
        QCOMPARE(ConversionThread, thread);
        int windows = 0;
        // Counts the visible conversion windows among the top-level widgets; only one may exist.
        for (QWidget *widget : QApplication::topLevelWidgets())
            windows += qobject_cast<ConversionWindow *>(widget) && !widget->isHidden() ? 1 : 0;
        QCOMPARE(windows, 1);
        QVERIFY(!first->isFinished());
        QCOMPARE(m_gui->presenter().count(), 0);
    }

    void closingMidwayKeepsWhatWasConverted()
    {
        ConversionWindow *window = startConversion();
        pick(window, oldFile("Rolodex.dat", numberedCards(25)));
        click(window, "BUTTON_CONVERT");
        // One tick commits the first 10 cards before the window is closed.
        QVERIFY(tick(window));
        window->close();
        QCoreApplication::processEvents();
        // Closing the window ends the conversion thread, and the 10 committed cards stay.
        QCOMPARE(ConversionThread, 0);
        QCOMPARE(cardsInFile(), 10);
    }

    // A conversion that stopped part-way is carried on by the window with the same file, which
    // says so; another file is refused, naming the stopped one.
    void stoppedConversionCarriesOnWithTheSameFile()
    {
        const QString source = oldFile("Rolodex.dat", numberedCards(25));
        ConversionWindow *window = startConversion();
        pick(window, source);
        click(window, "BUTTON_CONVERT");
        QVERIFY(tick(window));
        window->close();
        QCoreApplication::processEvents();
        QCOMPARE(cardsInFile(), 10);

        window = startConversion();
        QVERIFY(window);
        pick(window, oldFile("Other.dat", numberedCards(3)));
        click(window, "BUTTON_CONVERT");
        // Another file is refused with the cards-present text, which then names the stopped file.
        QVERIFY2(m_gui->presenter().last().text.startsWith(QString(CardsPresentText) + " A conversion of " + source),
                 qPrintable(m_gui->presenter().last().text));
        pick(window, source);
        click(window, "BUTTON_CONVERT");
        // The same file is accepted, and the message gives how far the stopped run got: 10 of 25.
        QVERIFY2(m_gui->presenter().last().text.startsWith("Carrying on the conversion of " + source
                                                           + " that stopped after 10 of 25"),
                 qPrintable(m_gui->presenter().last().text));
        const auto closing = watchClosing(window);
        while (tick(window)) {}
        QCoreApplication::processEvents();
        QVERIFY(closing->finished);
        // Carrying on ends at 25 cards in the file, with the first 10 not written twice.
        QCOMPARE(cardsInFile(), 25);
    }

    void endMessageWhenCardsFailOrHaveNoName()
    {
        OldCards cards{withPhone("Refused", "1"), withPhone("", "2"), withPhone("Fine", "3")};
        ConversionWindow *window = startConversion();
        pick(window, oldFile("Rolodex.tps", cards));
        // Added once the window's files are open: a file that holds it is refused at opening.
        QVERIFY(RawSql().exec("CREATE TRIGGER refuse BEFORE INSERT ON Name WHEN NEW.NAME = 'Refused' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        click(window, "BUTTON_CONVERT");
        const auto closing = watchClosing(window);
        QVERIFY(tick(window));
        QCoreApplication::processEvents();
        QVERIFY(closing->finished);
        // The file layer's message for Refused, the conversion's own, then the end message.
        QCOMPARE(m_gui->presenter().titles(), (QStringList{"Record Insert Error", "", ""}));
        QCOMPARE(m_gui->presenter().shown().at(1).text, QString("Error while inserting:Refused"));
        const QString end = m_gui->presenter().last().text;
        QVERIFY2(end.startsWith("2 of the 3 old cards were converted.|1 could not be converted completely"),
                 qPrintable(end));
        // The card that could not be written left a blank one for its phone: no tab lists it.
        QVERIFY2(end.contains("|2 cards have no name"), qPrintable(end));
        QVERIFY2(end.contains("|2 of them have no contact person either"), qPrintable(end));
    }

    // Nothing lost, a nameless card among them: told as news, in words that fit one card.
    void endMessageWithoutLossIsInformation()
    {
        ConversionWindow *window = startConversion();
        pick(window, oldFile("Rolodex.tps", {withPhone("", "2"), withPhone("Fine", "3")}));
        click(window, "BUTTON_CONVERT");
        const auto closing = watchClosing(window);
        QVERIFY(tick(window));
        QCoreApplication::processEvents();
        QVERIFY(closing->finished);
        QCOMPARE(m_gui->presenter().count(), 1);
        // With nothing lost, the end message comes with the information icon, and its wording is
        // singular for one card.
        QCOMPARE(m_gui->presenter().last().icon, MessageIcon::Information);
        QCOMPARE(
            m_gui->presenter().last().text,
            QString("2 of the 2 old cards were converted.|1 card has no name; with a contact person it is listed by "
                    "contact.|1 of them has no contact person either: it is in the file, but no tab of the phone "
                    "book lists it."));
    }

    void sourceInAnotherFolderThenTheBrowseShowsTheSameFile()
    {
        const QString source = oldFile("Rolodex.dat", numberedCards(3));
        ConversionWindow *window = startConversion();
        pick(window, source);
        click(window, "BUTTON_CONVERT");
        QVERIFY(tick(window));
        QCoreApplication::processEvents();
        QCOMPARE(ConversionThread, 0);
        // Even with the source's folder as the working directory, the browse opens the one file.
        QVERIFY(QDir::setCurrent(QFileInfo(source).absolutePath()));
        BrowseWindow *browse = startBrowse();
        QVERIFY(browse);
        QCOMPARE(shownRows(listOf(browse, "BROWSE_1")),
                 (QStringList{"Card 00||555-0|", "Card 01||555-1|", "Card 02||555-2|"}));
        // The test also requires that no data file appears in the source's folder.
        QVERIFY(!QFileInfo::exists(QFileInfo(source).absolutePath() + "/NorvaPBK.db"));
    }

    void frameMenuStartsTheConversion()
    {
        Frame *frame = m_gui->openFrame();
        QVERIFY(frame);
        // The browse and the splash the frame opened are closed first.
        for (int round = 0; round < 10 && ThreadRegistry::instance().numbers().size() < 2; ++round)
            QCoreApplication::processEvents();
        QVERIFY(ThreadRegistry::instance().numbers().size() > 1);
        ThreadRegistry::instance().cancelAll();
        QCoreApplication::processEvents();
        // Deferred deletes are sent so the cancelled windows are gone before the registry is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ThreadRegistry::instance().numbers(), QList<int>{1});
        auto *entryAction = frame->findChild<QAction *>(QStringLiteral("FILECONVERTV1DATA"));
        QVERIFY(entryAction && entryAction->isEnabled());
        entryAction->trigger();
        QCoreApplication::processEvents();
        // Two rounds of events: one for the menu's start and one for the opened event that runs
        // the start checks.
        QCoreApplication::processEvents();
        // When no window opened, the last message shown explains why.
        QVERIFY2(conversionWindow(),
                 qPrintable(m_gui->presenter().count() ? m_gui->presenter().last().text : QString()));
    }

private:
    // Created in init and reset in cleanup, so each test gets its own fixture.
    std::unique_ptr<GuiFixture> m_gui;
};

// The window tests need widgets, so a full application object runs them.
QTEST_MAIN(ConversionWindowTest)
#include "tst_conversionwindow.moc"
