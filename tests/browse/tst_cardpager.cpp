/*
 * Tests the paged card list: each test seeds cards and phones through Station, drives the pager
 * (first, setOrder, locate, paging, move, reread, locateCard, thumb dragging) and checks the rows
 * on the page and which row is highlighted. Every test gets a fresh work directory, station,
 * thread files and pager from init. cleanup releases them in reverse order, so the pager goes
 * before the ThreadFiles whose card and phone files it was built on.
 */
#include "Station.h"
#include "browse/CardPager.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"

#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

// Collects the name of each row on the current page, in page order; an empty page gives an empty
// list.
QStringList names(const CardPager &pager)
{
    QStringList result;
    for (const BrowseRow &row : pager.rows())
        result << row.name;
    return result;
}

// Gives an empty string when no row is current, so a test can compare against empty text on an
// empty page.
QString highlighted(const CardPager &pager)
{
    return pager.currentRow() ? pager.currentRow()->name : QString();
}

} // namespace

class CardPagerTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<TempWorkDir>();
        m_station = std::make_unique<Station>();
        m_browse = std::make_unique<ThreadFiles>();
        m_browse->cardRelations().open();
        m_pager = std::make_unique<CardPager>(m_browse->card(), m_browse->phone());
    }
    // Explicit resets in the reverse of creation order, so nothing outlives the files or directory
    // it was made over.
    void cleanup()
    {
        m_pager.reset();
        m_browse.reset();
        m_station.reset();
        m_dir.reset();
    }

    void firstPhoneIsLowestPriorityThenOldest_data()
    {
        QTest::addColumn<QStringList>("priorities"); // phones added in this order, numbered 0, 1, ...
        QTest::addColumn<QString>("shown");
        // Each row lists the priorities in the order the phones are added, and "shown" is the
        // index of the phone that should head the row. For example {"2", " ", "1"} expects "1"
        // because index 1 holds the blank priority.
        QTest::newRow("no phones") << QStringList{} << "";
        QTest::newRow("blank before digits") << QStringList{"2", " ", "1"} << "1";
        QTest::newRow("digits before letters") << QStringList{"A", "9"} << "1";
        QTest::newRow("letters ignore case") << QStringList{"b", "A"} << "1";
        QTest::newRow("equal priority: added first") << QStringList{"3", "3"} << "0";
        QTest::newRow("a and A are equal") << QStringList{"a", "A"} << "0";
    }
    void firstPhoneIsLowestPriorityThenOldest()
    {
        QFETCH(QStringList, priorities);
        QFETCH(QString, shown);
        // A neighbour on each side whose phones must not leak into the row.
        m_station->addPhone(m_station->addCard("Before"), "before", " ");
        const qint32 id = m_station->addCard("Card");
        m_station->addPhone(m_station->addCard("Later"), "later", " ");
        for (int i = 0; i < priorities.size(); ++i)
            m_station->addPhone(id, QString::number(i), priorities.at(i), "T" + QString::number(i));
        m_pager->first();
        // Row 1 because "Before" sorts ahead of "Card" and "Later" after it.
        const BrowseRow &row = m_pager->rows().at(1);
        QCOMPARE(row.name, QString("Card"));
        QCOMPARE(row.phone, shown);
        QCOMPARE(row.phoneType, shown.isEmpty() ? QString() : "T" + shown);
    }

    void blankSortValuesAreLeftOut_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("name") << int(CardPager::Order::Name) << QStringList{"Ann", "Cy"};
        // Contact order lists the cards whose second value is not blank: the card with contact
        // "Bob" has an empty name, and "Cy" has "Dee". Ann's empty contact and the all-space card
        // are left out.
        QTest::newRow("contact") << int(CardPager::Order::Contact) << QStringList{"", "Cy"};
    }
    void blankSortValuesAreLeftOut()
    {
        QFETCH(int, order);
        QFETCH(QStringList, listed);
        m_station->addCard("Ann", "");
        m_station->addCard("", "Bob");
        m_station->addCard("Cy", "Dee");
        m_station->addCard("  ", " ");
        m_pager->setOrder(CardPager::Order(order));
        QCOMPARE(names(*m_pager), listed);
    }

    void locatorFindsFirstAtOrAfterIgnoringCaseAndAccents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        // clang-format off
        QTest::newRow("s") << "s" << "small";
        QTest::newRow("SMI") << "SMI" << "Smith";
        QTest::newRow("smy") << "smy" << "SMYTHE";
        // Sorted as the expected rows imply: Adams, Émile, Ørsted, small, Smith, Smithers, SMYTHE,
        // Taylor. "sn" falls after SMYTHE, so the next card, Taylor, is found.
        QTest::newRow("between") << "sn" << "Taylor";
        QTest::newRow("past the end") << "zz" << "Taylor";
        QTest::newRow("empty") << "" << "Adams";
        QTest::newRow("accent folded") << "em" << "Émile";
        QTest::newRow("slashed o under o") << "OR" << "Ørsted";
        // clang-format on
    }
    void locatorFindsFirstAtOrAfterIgnoringCaseAndAccents()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        for (const char *name : {"Taylor", "SMYTHE", "Smith", "Adams", "small", "Smithers", "Ørsted", "Émile"})
            m_station->addCard(QString::fromUtf8(name));
        m_pager->setPageSize(3);
        m_pager->locate(text);
        QCOMPARE(highlighted(*m_pager), found);
        // With "zz" the highlight is on Taylor, the last card, yet the page still holds three rows
        // (Smithers, SMYTHE, Taylor).
        QCOMPARE(m_pager->rows().size(), 3); // near the end the page fills backward
    }

    // Keyset paging over a key with many equal values: every card exactly once, both ways.
    void pagingMeetsEveryCardOnce_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::newRow("1") << 1;
        QTest::newRow("7") << 7;
        QTest::newRow("larger than the file") << 60;
    }
    void pagingMeetsEveryCardOnce()
    {
        QFETCH(int, pageSize);
        QList<qint32> expected, lower;
        // Of indices 0 to 42, the 15 multiples of 3 add "same" and the other 28 add "Same". With
        // the ten Z cards that makes 53 cards, fewer than the largest page size of 60.
        for (int i = 0; i < 43; ++i) {
            if (i % 3)
                expected << m_station->addCard(QStringLiteral("Same"));
            else
                lower << m_station->addCard(QStringLiteral("same"));
        }
        expected += lower; // equal folds go by the text, capitals first
        for (int i = 0; i < 10; ++i)
            expected << m_station->addCard(QStringLiteral("Z%1").arg(i));
        m_pager->setPageSize(pageSize);
        m_pager->first();
        QList<qint32> seen;
        // Pages forward until hasAfter is false, recording each card id the first time it appears.
        for (;;) {
            for (const BrowseRow &row : m_pager->rows()) {
                // Only the last page may reach back over cards already shown, to stay full.
                if (seen.contains(row.cardId))
                    QVERIFY(!m_pager->hasAfter());
                else
                    seen << row.cardId;
            }
            if (!m_pager->hasAfter())
                break;
            m_pager->pageDown();
        }
        QCOMPARE(seen, expected); // equal texts go by the card id
        // Back up by rows: one card at a time, in reverse.
        QList<qint32> back{m_pager->rows().last().cardId};
        m_pager->setCurrent(m_pager->rows().size() - 1);
        while (m_pager->hasBefore() || m_pager->current() > 0) {
            m_pager->move(-1);
            back.prepend(m_pager->currentRow()->cardId);
        }
        QCOMPARE(back, expected);
        m_pager->pageUp();
        QCOMPARE(m_pager->current(), 0);
        QVERIFY(!m_pager->hasBefore());
    }

    void rereadKeepsTheHighlightedCard()
    {
        QList<qint32> ids;
        for (const char *name : {"A", "B", "C", "D", "E"})
            ids << m_station->addCard(name);
        m_pager->setPageSize(3);
        m_pager->first();
        m_pager->setCurrent(2); // C
        m_station->deleteCard(ids[0]);
        m_station->renameCard(ids[1], "BB");
        m_pager->reread();
        QCOMPARE(names(*m_pager), (QStringList{"BB", "C", "D"}));
        QCOMPARE(highlighted(*m_pager), QString("C"));
        // The highlighted card itself gone: the same line, now the next card.
        m_station->deleteCard(ids[2]);
        m_pager->reread();
        QCOMPARE(names(*m_pager), (QStringList{"BB", "D", "E"}));
        QCOMPARE(highlighted(*m_pager), QString("D"));
    }

    void locateCardHighlightsItOrReportsItIsNotListed()
    {
        // Zero-padded names (N00 to N19) so text order follows the numbers; N15x sorts just after
        // N15.
        for (int i = 0; i < 20; ++i)
            m_station->addCard(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')));
        const qint32 target = m_station->addCard("N15x");
        // A blank name is not listed in name order, so locateCard is expected to fail and leave
        // the highlight on N15x until the order changes to contact.
        const qint32 blank = m_station->addCard("", "Contact only");
        m_pager->setPageSize(5);
        m_pager->first();
        m_pager->setCurrent(2);
        QVERIFY(m_pager->locateCard(target));
        QCOMPARE(highlighted(*m_pager), QString("N15x"));
        QCOMPARE(m_pager->current(), 2); // on the line the highlight was on
        QVERIFY(!m_pager->locateCard(blank));
        QCOMPARE(highlighted(*m_pager), QString("N15x"));
        m_pager->setOrder(CardPager::Order::Contact);
        QVERIFY(m_pager->locateCard(blank));
    }

    void thumbFollowsTheLetters()
    {
        for (const char *name : {"Adams", "Baker", "Mason", "miller", "Moore", "Young", "Zeta"})
            m_station->addCard(name);
        m_pager->setPageSize(2);
        m_pager->first();
        QCOMPARE(m_pager->thumbPosition(), 0);
        const LetterSteps &steps = m_pager->steps();
        // Dropping the thumb on "M" highlights Mason. The thumb then stands at the position of
        // "Ma", not where it was dropped.
        m_pager->dragThumb(steps.positionOf("M"));
        QCOMPARE(highlighted(*m_pager), QString("Mason"));
        QCOMPARE(m_pager->thumbPosition(), steps.positionOf("Ma"));
        m_pager->dragThumb(steps.positionOf("Mo"));
        QCOMPARE(highlighted(*m_pager), QString("Moore"));
        m_pager->dragThumb(steps.maximum());
        QCOMPARE(highlighted(*m_pager), QString("Zeta"));
        QCOMPARE(m_pager->thumbPosition(), steps.maximum());
        // The estimate grows with the value, ignoring case.
        QVERIFY(steps.positionOf("b") < steps.positionOf("Ma"));
        QCOMPARE(steps.positionOf("mi"), steps.positionOf("MI"));
        // textAt turns a position back into text, at least for the single letter Q.
        QCOMPARE(steps.textAt(steps.positionOf("Q")), QString("Q"));
    }

    // A form may be working on the thread's buffers while the list reads.
    void readingLeavesTheBuffersAlone()
    {
        // Thirty cards named 0 to 29, each with a phone, so the page size of 4 gives several pages
        // to move through.
        for (int i = 0; i < 30; ++i)
            m_station->addPhone(m_station->addCard(QString::number(i)), "p");
        // Marker values are placed in the thread's card and phone buffers. Every pager call that
        // follows must leave them as set.
        CardRecord &card = m_browse->card().buffer();
        card.clear();
        card.name = "typed";
        card.cardId = 99;
        m_browse->phone().buffer().phone = "mine";
        m_pager->setPageSize(4);
        m_pager->first();
        m_pager->pageDown();
        m_pager->locate("2");
        m_pager->move(5);
        m_pager->reread();
        QCOMPARE(card.name, QString("typed"));
        QCOMPARE(card.cardId, 99);
        QCOMPARE(m_browse->phone().buffer().phone, QString("mine"));
    }

private:
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<ThreadFiles> m_browse;
    std::unique_ptr<CardPager> m_pager;
};

// Runs under QCoreApplication, since these tests need no widgets.
QTEST_GUILESS_MAIN(CardPagerTest)
#include "tst_cardpager.moc"
