#include "BrowseDriver.h"
#include "GuiFixture.h"
#include "Station.h"
#include "data/ThreadFiles.h"
#include "shell/CardNotices.h"

#include <QScrollBar>
#include <QSignalSpy>

using namespace norva;
using namespace norva::test;

namespace {

QString cardName(int i)
{
    return QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0'));
}

// The browse's own watch looks now, as its timer would.
void lookForChanges(BrowseWindow *browse)
{
    browse->thread().files().connection().changeWatch().checkNow();
    QCoreApplication::processEvents();
}

int highlightedLine(QTableView *list)
{
    return list->currentIndex().row();
}

} // namespace

// Another station (a second connection on the same file) saves while this station's browse is
// open: the browse shows it at its next look, the highlighted card kept where it was.
class LiveRefreshTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerBrowseProcedures(); }

    void init()
    {
        m_gui = std::make_unique<GuiFixture>();
        m_presenter = &m_gui->presenter();
        m_station = std::make_unique<Station>();
        for (int i = 0; i < 60; i += 2) // even numbers: room for the other station's cards
            m_ids.insert(i, m_station->addCard(cardName(i)));
    }

    void cleanup()
    {
        ThreadRegistry::instance().endAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_station.reset();
        m_gui.reset();
        m_ids.clear();
    }

    // The browse shows Card 12 to Card 20 and on, Card 20 highlighted on the fifth line, with
    // cards before and after the page.
    void changeShowsWithTheHighlightedCardOnItsLine_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QString>("shown"); // on the page now
        QTest::addColumn<QString>("gone");  // no longer on the page
        // clang-format off
        QTest::newRow("card added above") << "add 19" << "Card 20|||" << "Card 19|||" << "Card 12|||";
        QTest::newRow("card added below") << "add 21" << "Card 20|||" << "Card 21|||" << "";
        QTest::newRow("card above changed") << "rename 18 Card 18b" << "Card 20|||" << "Card 18b|||" << "Card 18|||";
        QTest::newRow("card above deleted") << "delete 18" << "Card 20|||" << "Card 10|||" << "Card 18|||";
        QTest::newRow("highlighted card renamed far off") << "rename 20 Card 30b" << "Card 30b|||" << "Card 24|||" << "Card 12|||";
        QTest::newRow("phone added to the highlighted card") << "phone 20" << "Card 20||555-0100|" << "Card 20||555-0100|" << "Card 20|||";
        QTest::newRow("highlighted card deleted: the next one") << "delete 20" << "Card 22|||" << "Card 12|||" << "Card 20|||";
        // clang-format on
    }
    void changeShowsWithTheHighlightedCardOnItsLine()
    {
        QFETCH(QString, change);
        QFETCH(QString, highlighted);
        QFETCH(QString, shown);
        QFETCH(QString, gone);
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        const int rows = list->model()->rowCount();
        QVERIFY2(rows >= 6 && rows <= 15, qPrintable(QString::number(rows))); // a page of lines past 30
        QTest::keyClicks(list, "CARD 12");
        QCOMPARE(highlightedRow(list), QString("Card 12|||"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(highlightedRow(list), QString("Card 20|||"));
        QCOMPARE(highlightedLine(list), 4);

        const QStringList words = change.split(QLatin1Char(' '));
        const int number = words.at(1).toInt();
        if (words.first() == "add")
            m_station->addCard(cardName(number));
        else if (words.first() == "rename")
            m_station->renameCard(m_ids.value(number), words.mid(2).join(QLatin1Char(' ')));
        else if (words.first() == "delete")
            m_station->deleteCard(m_ids.value(number));
        else
            m_station->addPhone(m_ids.value(number), "555-0100");

        lookForChanges(browse);
        const QStringList now = shownRows(list);
        QCOMPARE(highlightedRow(list), highlighted);
        QCOMPARE(highlightedLine(list), 4);
        QVERIFY2(now.contains(shown), qPrintable(now.join(" / ")));
        QVERIFY2(gone.isEmpty() || !now.contains(gone), qPrintable(now.join(" / ")));
        QCOMPARE(browse->pager().currentRow()->name, highlighted.section(QLatin1Char('|'), 0, 0));
        QCOMPARE(m_presenter->count(), 0);

        // Nothing more to see: the next look, or an import's notice, leaves the list alone.
        QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
        lookForChanges(browse);
        CardNotices::instance().announceCardsChanged();
        QCOMPARE(reset.count() + changed.count(), 0);
        QCOMPARE(shownRows(list), now);
    }

    // The last card deleted while highlighted: the one before it takes its place.
    void lastCardDeletedHighlightsTheOneBefore()
    {
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(highlightedRow(list), QString("Card 58|||"));
        m_station->deleteCard(m_ids.value(58));
        lookForChanges(browse);
        QCOMPARE(highlightedRow(list), QString("Card 56|||"));
        QCOMPARE(highlightedLine(list), list->model()->rowCount() - 1);
    }

    // Every card deleted elsewhere empties the list and leaves only what can work; the next
    // card added elsewhere is highlighted.
    void listEmptiedAndFilledElsewhere()
    {
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QTest::keyClick(list, Qt::Key_Down);
        for (qint32 id : std::as_const(m_ids))
            m_station->deleteCard(id);
        lookForChanges(browse);
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(!button(browse, "CHANGE_3")->isEnabled());
        QVERIFY(!button(browse, "DELETE_3")->isEnabled());
        m_station->addCard("Only");
        lookForChanges(browse);
        QCOMPARE(shownRows(list), QStringList{"Only|||"});
        QCOMPARE(highlightedRow(list), QString("Only|||"));
        QVERIFY(button(browse, "CHANGE_3")->isEnabled());
    }

    // Typing in the locator keeps the list where the typed text puts it: the highlighted card
    // renamed elsewhere is not followed, and the typed text stays.
    void locatorTextHoldsTheList()
    {
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QTest::keyClicks(list, "CARD 3");
        QCOMPARE(highlightedRow(list), QString("Card 30|||"));
        m_station->renameCard(m_ids.value(30), "Zed");
        m_station->addCard("Card 31");
        lookForChanges(browse);
        QCOMPARE(highlightedRow(list), QString("Card 31|||"));
        QCOMPARE(highlightedLine(list), 0);
        QCOMPARE(browse->findChild<QLabel *>("CARD_NAME")->text(), QString("CARD 3"));
        QTest::keyClick(list, Qt::Key_4);
        QCOMPARE(highlightedRow(list), QString("Card 34|||"));
    }

    // While the scroll thumb is held the list stays under the hand; it catches up when let go.
    void heldThumbWaitsForTheRelease()
    {
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        auto *thumb = browse->findChild<QScrollBar *>("BROWSE_1_THUMB");
        thumb->setSliderDown(true);
        m_station->addCard("Card 01");
        lookForChanges(browse);
        QVERIFY(!shownRows(list).contains("Card 01|||"));
        thumb->setSliderDown(false);
        QVERIFY(shownRows(list).contains("Card 01|||"));
        QCOMPARE(highlightedRow(list), QString("Card 00|||"));
    }

    // An open card form is never written over: the user's typing stays, its phone list follows
    // the other station, and its OK takes the conflict path. Behind it the browse follows.
    void openFormKeepsTheTypingAndItsSaveReportsTheConflict()
    {
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(highlightedRow(list), QString("Card 02|||"));
        QTest::keyClick(list, Qt::Key_Return);
        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        typeInto(card, "CARD_NAME", "Mine");
        typeInto(card, "CARD_CONTACT", "Typed");

        m_station->renameCard(m_ids.value(2), "Card 03");
        m_station->addPhone(m_ids.value(2), "555-0199");
        lookForChanges(browse);
        QCOMPARE(entry(card, "CARD_NAME")->text(), QString("Mine"));
        QCOMPARE(entry(card, "CARD_CONTACT")->text(), QString("Typed"));
        QCOMPARE(shownRows(listOf(card, "BROWSE_2")), QStringList{"555-0199|"});
        QCOMPARE(highlightedRow(list), QString("Card 03||555-0199|"));
        QCOMPARE(m_presenter->count(), 0);

        click(card, "OK");
        QCOMPARE(m_presenter->titles(), QStringList{"Record Was Not Updated"});
        QVERIFY(!card->isFinished());
        QCOMPARE(m_station->card(m_ids.value(2)).name, QString("Card 03"));
    }

    // A phone of the open form deleted elsewhere: the phone after it is highlighted.
    void formsPhoneListFollowsADeletedPhone()
    {
        const qint32 id = m_ids.value(0);
        for (const char *number : {"555-01", "555-02", "555-03"})
            m_station->addPhone(id, number);
        BrowseWindow *browse = startBrowse();
        QTest::keyClick(listOf(browse, "BROWSE_1"), Qt::Key_Return);
        auto *card = openWindow<CardForm>();
        QTableView *phones = listOf(card, "BROWSE_2");
        QTest::keyClick(phones, Qt::Key_Down);
        QCOMPARE(highlightedRow(phones), QString("555-02|"));

        // the other station deletes the second
        PhoneFile &theirPhones = m_station->files().phone();
        theirPhones.setOrderAtCard(id);
        QCOMPARE(theirPhones.next(), Level::Benign);
        QCOMPARE(theirPhones.next(), Level::Benign);
        QCOMPARE(theirPhones.buffer().phone, QString("555-02"));
        QCOMPARE(m_station->files().phoneRelations().deleteRecord(false), Level::Benign);
        lookForChanges(browse);
        QCOMPARE(shownRows(phones), (QStringList{"555-01|", "555-03|"}));
        QCOMPARE(highlightedRow(phones), QString("555-03|"));
    }

    // Left alone, the browse looks by itself at the interval the program keeps (shortened).
    void browseLooksByItself()
    {
        const int kept = stationWaits().changeCheckMs;
        stationWaits().changeCheckMs = 5;
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        m_station->addCard("Card 01");
        QTRY_VERIFY(shownRows(list).contains("Card 01|||"));
        QCOMPARE(highlightedRow(list), QString("Card 00|||"));
        browse->close();
        QCoreApplication::processEvents();
        stationWaits().changeCheckMs = kept;
    }

private:
    std::unique_ptr<GuiFixture> m_gui;
    ScriptedPresenter *m_presenter = nullptr;
    std::unique_ptr<Station> m_station;
    QHash<int, qint32> m_ids;
};

QTEST_MAIN(LiveRefreshTest)
#include "tst_liverefresh.moc"
