// File > Import... and File > Export... from the frame's menu, and the browse's export of the
// highlighted card, driven as a person would on the offscreen platform.
#include "GuiFixture.h"

#include "exchange/ExchangeProcedures.h"
#include "data/ThreadFiles.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/PhoneBookTransfer.h"
#include "shell/Splash.h"
#include "shell/ThreadRegistry.h"
#include "tests/browse/BrowseDriver.h"

#include <QMenu>
#include <QMenuBar>

using namespace norva;
using namespace norva::test;

namespace {

// Folder of the import fixtures, taken from the NORVA_EXCHANGE_DATA macro; each import row names a
// file inside it.
const QString fixtures = QStringLiteral(NORVA_EXCHANGE_DATA);

// Builds one card for addCards with the given name and contact, and one phone record per number,
// each typed WORK; an empty list gives a card with no phones.
ExchangeCard card(const char *name, const char *contact, std::initializer_list<const char *> phones)
{
    ExchangeCard c;
    c.card.name = QString::fromUtf8(name);
    c.card.contact = QString::fromUtf8(contact);
    for (const char *number : phones) {
        PhoneRecord p;
        p.phone = QString::fromUtf8(number);
        p.phoneType = QStringLiteral("WORK");
        c.phones.push_back(p);
    }
    return c;
}

// Cards as "name|contact|phone phone ...", for comparing what a file holds.
QStringList cardsIn(const QString &path)
{
    // Reads the file back through the import reader into a CardList, so a file written by an
    // export can be checked by the code that imports it.
    CardList read;
    ExchangeSummary summary;
    QString why;
    // On a read failure the list holds just the reason, so a QCOMPARE against the expected cards
    // fails and prints why.
    if (!readExchangeFile(path, read, summary, &why))
        return {why};
    QStringList out;
    for (const ExchangeCard &c : read.cards) {
        QStringList phones;
        for (const PhoneRecord &p : c.phones)
            phones << p.phone;
        // A card with no phones gives an empty last part, e.g. "Adams||".
        out << c.card.name + u'|' + c.card.contact + u'|' + phones.join(u' ');
    }
    return out;
}

} // namespace

// Each test seeds the phone book through ThreadFiles, opens the frame, then drives the menus with
// keys and mouse while the fixture's file dialogs and message presenter answer from a script and
// record what they were asked.
class ExchangeWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test function, so the registrations hold for every fixture that init
    // makes later.
    void initTestCase()
    {
        registerBrowseProcedures();
        registerExchangeProcedures();
    }
    // Qt calls init and cleanup around each test function and each of its data rows, so every row
    // gets a new GuiFixture, destroyed before the next.
    void init() { m_gui = std::make_unique<GuiFixture>(); }
    void cleanup() { m_gui.reset(); }

    void importFromTheFileMenu_data();
    void importFromTheFileMenu();
    void exportFromTheFileMenu_data();
    void exportFromTheFileMenu();
    void browseExportsTheHighlightedCard();

private:
    // The frame as it opens, with its browse; the splash is closed.
    void openFrame()
    {
        // QVERIFY inside a helper returns only from the helper, which is why the tests check
        // m_browse again after calling it.
        QVERIFY(m_gui->openFrame());
        // Polls until the browse's logical thread has a BrowseWindow, up to QTRY_VERIFY's default
        // timeout.
        QTRY_VERIFY(openBrowse());
        // The splash may already be gone; it is closed only when it is still open.
        if (Splash *splash = openWindow<Splash>())
            splash->close();
        // Lets the splash's close be handled before the browse is looked up for keeps.
        QCoreApplication::processEvents();
        m_browse = openBrowse();
        QVERIFY(m_browse);
    }

    // The browse in the frame's document area.
    static BrowseWindow *openBrowse()
    {
        // A zero PhonebookBrowseThread means no browse thread yet, so the registry is not asked.
        LogicalThread *thread =
            PhonebookBrowseThread ? ThreadRegistry::instance().thread(PhonebookBrowseThread) : nullptr;
        // Null when there is no thread or its main window is not a BrowseWindow.
        return thread ? qobject_cast<BrowseWindow *>(thread->mainWindow()) : nullptr;
    }

    // An entry of the File menu by its access key, from the keyboard in the browse's list:
    // Alt+F, then the key.
    bool fileMenu(Qt::Key key)
    {
        // Returns true only when the menu opened on Alt+F and closed again after the key, i.e. the
        // key chose an entry; any other outcome returns false without side effects to undo.
        Frame *frame = m_gui->frame();
        QMenu *menu = frame->findChild<QMenu *>(QStringLiteral("FILEMENU"));
        QTableView *list = listOf(m_browse, "BROWSE_1");
        // The offscreen platform leaves a closed menu the active window.
        QApplication::setActiveWindow(frame);
        // Waits up to qWaitForWindowActive's default time; Alt+F would not reach the menu bar of
        // an inactive frame.
        if (!QTest::qWaitForWindowActive(frame))
            return false;
        // The key clicks go to the list, so the menu opens the way it would from the browse with
        // focus.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F, Qt::AltModifier);
        // The File menu is found by its object name; if Alt+F did not show it, the entry key is
        // not sent.
        if (!menu->isVisible())
            return false;
        QTest::keyClick(menu, key);
        // The entry's procedure runs on a logical thread of its own.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        // A menu still showing means the key matched no entry.
        return !menu->isVisible();
    }

    // Made in init, reset in cleanup; owns the frame and the scripted dialogs.
    std::unique_ptr<GuiFixture> m_gui;
    // Not owned; set by openFrame and left null when the browse never appeared.
    BrowseWindow *m_browse = nullptr;
};

// Each row gives the fixture file, the exact question asked before adding, and every row the
// browse shows after one import, the seeded card first.
void ExchangeWindowsTest::importFromTheFileMenu_data()
{
    // clang-format off
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("browse"); // beside the card already there
    // Two cards come in; the third row's empty last part shows a phone with no type.
    QTest::newRow("vCard") << "v30.vcf" << "Add 2 cards and 4 phones to the phone book?"
                           << QStringList{"Already||555-0001|WORK", "Anna Berg||555-0100|WORK", "Carl||555-0200|"};
    QTest::newRow("CSV") << "google.csv" << "Add 1 card and 2 phones to the phone book?"
                         << QStringList{"Already||555-0001|WORK", "Frank Ode||+44 7700 900000|Mobile"};
    // clang-format on
}

// Seeds one card, imports once with Yes, once with No, then twice more with the same file, with
// and without the box for cards already present.
void ExchangeWindowsTest::importFromTheFileMenu()
{
    QFETCH(QString, file);
    QFETCH(QString, question);
    QFETCH(QStringList, browse);
    {
        ThreadFiles files;
        QString why;
        QVERIFY2(addCards(files, {card("Already", "", {"555-0001"})}, false, &why), qPrintable(why));
    }
    openFrame();
    BrowseWindow *window = m_browse;
    QVERIFY(window);
    // Before any import the browse shows only the seeded card, browse.first().
    QCOMPARE(shownRows(listOf(window, "BROWSE_1")), QStringList{browse.first()});
    // Cleared so the counts below cover this import only.
    m_gui->presenter().clear();
    // The next file dialog returns this path, as if the person chose it.
    m_gui->fileDialogs().answerNext(fixtures + u'/' + file);
    m_gui->presenter().script({1, 1}); // Yes, then OK
    QVERIFY(fileMenu(Qt::Key_I));
    // The last dialog shown is the one the Import entry opened.
    const FileDialogRequest asked = m_gui->fileDialogs().shown().last();
    QCOMPARE(asked.title, QStringLiteral("Import Cards"));
    // Two messages: the question, then the result.
    QCOMPARE(m_gui->presenter().count(), 2);
    QCOMPARE(m_gui->presenter().shown().first().text, question);
    QCOMPARE(m_gui->presenter().shown().first().buttons, QStringLiteral("&Yes|&No"));
    QVERIFY2(m_gui->presenter().last().text.startsWith(QLatin1String("Imported ")),
             qPrintable(m_gui->presenter().last().text));
    // The browse now shows exactly the rows of the data, the imported cards beside the seeded one.
    QCOMPARE(shownRows(listOf(window, "BROWSE_1")), browse);

    // No to the question adds nothing.
    m_gui->presenter().clear();
    m_gui->fileDialogs().answerNext(fixtures + u'/' + file);
    // The second button, No, and nothing after it.
    m_gui->presenter().script({2});
    QVERIFY(fileMenu(Qt::Key_I));
    // Only the question was shown, so no result message came.
    QCOMPARE(m_gui->presenter().count(), 1);
    QCOMPARE(shownRows(listOf(window, "BROWSE_1")), browse);

    // The same file again: the cards already there are left out, unless the box is ticked.
    for (const bool tick : {false, true}) {
        m_gui->presenter().clear();
        m_gui->fileDialogs().answerNext(fixtures + u'/' + file);
        m_gui->presenter().script({1, 1});
        // The presenter ticks the check box on the next message it shows, the question.
        if (tick)
            m_gui->presenter().tickNextCheckBox();
        QVERIFY(fileMenu(Qt::Key_I));
        // The rows beyond the seeded one are the cards the file already brought in: 2 for vCard,
        // giving "leaving out 2 cards", and 1 for CSV, giving "1 card".
        const qsizetype known = browse.size() - 1;
        QVERIFY2(m_gui->presenter().shown().first().text.contains(
                     QStringLiteral("leaving out %1 already in it?")
                         .arg(known == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(known))),
                 qPrintable(m_gui->presenter().shown().first().text));
        QCOMPARE(m_gui->presenter().checkBoxes().last(),
                 QStringLiteral("&Add the cards already in the phone book too"));
        // Unticked, the browse keeps its size; ticked, the file's cards are added again: vCard 3
        // rows becomes 2·3−1 = 5, CSV 2 becomes 3.
        QCOMPARE(shownRows(listOf(window, "BROWSE_1")).size(), tick ? 2 * browse.size() - 1 : browse.size());
    }
}

// The rows differ only in the target file's extension.
void ExchangeWindowsTest::exportFromTheFileMenu_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("vCard") << "all.vcf";
    QTest::newRow("CSV") << "all.csv";
}

// Seeds three cards, one without phones, exports them all through File > Export, then reads the
// file back.
void ExchangeWindowsTest::exportFromTheFileMenu()
{
    QFETCH(QString, file);
    {
        ThreadFiles files;
        QString why;
        QVERIFY(addCards(
            files, {card("Berg", "Anna", {"555-1", "555-2"}), card("Adams", "", {}), card("Cole", "Cy", {"555-3"})},
            false, &why));
    }
    openFrame();
    QVERIFY(m_browse);
    // A path in the fixture's work folder, answered to the Save dialog.
    const QString target = m_gui->work().file(file);
    m_gui->fileDialogs().answerNext(target);
    QVERIFY(fileMenu(Qt::Key_E));
    const FileDialogRequest asked = m_gui->fileDialogs().shown().last();
    QCOMPARE(asked.title, QStringLiteral("Export Cards"));
    // The dialog must ask where to save, not which file to open.
    QCOMPARE(asked.mode, FileDialogRequest::Mode::Save);
    // The result message counts the cards and names the path written.
    QCOMPARE(m_gui->presenter().last().text, QStringLiteral("3 cards written to %1.").arg(target));
    // By card number, as they were added.
    QCOMPARE(cardsIn(target), (QStringList{"Berg|Anna|555-1 555-2", "Adams||", "Cole|Cy|555-3"}));
}

// Highlights the second card, exports it from the browse's context menu and checks the file holds
// just that card.
void ExchangeWindowsTest::browseExportsTheHighlightedCard()
{
    {
        ThreadFiles files;
        QString why;
        QVERIFY(addCards(files,
                         {card("Adams", "", {"555-1"}), card("Berg", "Anna", {"555-2", "555-3"}), card("Cole", "", {})},
                         false, &why));
    }
    openFrame();
    BrowseWindow *window = m_browse;
    QVERIFY(window);
    QTableView *list = listOf(window, "BROWSE_1");
    // A left click at the centre of row 1, column 0, highlights the second card shown.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    // The browse row shows the first phone, 555-2, of a card that has two.
    QCOMPARE(highlightedRow(list), QStringLiteral("Berg|Anna|555-2|WORK"));
    const QString target = m_gui->work().file("one.vcf");
    m_gui->fileDialogs().answerNext(target);
    // A right click on the same row opens the browse's context menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QMenu *menu = window->contextMenu();
    QVERIFY(menu && menu->isVisible());
    QTest::keyClick(menu, Qt::Key_X); // E&xport This Card...
    QCoreApplication::processEvents();
    // The only file dialog of this test is the one the export asked.
    QCOMPARE(m_gui->fileDialogs().shown().size(), 1);
    QCOMPARE(m_gui->presenter().last().text, QStringLiteral("1 card written to %1.").arg(target));
    // The exported card holds both phones, though the browse row shows one.
    QCOMPARE(cardsIn(target), QStringList{"Berg|Anna|555-2 555-3"});
}

QTEST_MAIN(ExchangeWindowsTest)
#include "tst_exchangewindows.moc"
