/*
 * Tests the phone list report, which prints one line per card: the name, the first phone by
 * priority with its type, and the contact, each read back from its column on the generated pages.
 * The tests cover how the shown phone is chosen, values at full capacity, a file with nothing to
 * list, 59 lines a page, and a preview cut short. The last test drives ReportGenerator by hand in
 * the order it needs: openFiles, readFirst, openReport, printBatch, the cancel notice, finish,
 * endPage, the closing band, then fillInPageTotal.
 */
#include "ReportFixture.h"
#include "reports/PhoneListReport.h"

using namespace norva;
using namespace norva::test;

namespace {

constexpr int NameX = 250 + 573;
constexpr int TypeX = 250 + 3198;
constexpr int PhoneX = 250 + 3906;
constexpr int ContactX = 250 + 5927;
constexpr int DetailTop = 1375;
constexpr int FooterTop = 10090;

// Gathers every text printed between FooterTop and 11000, row by row.
QStringList footerTexts(const Page &page)
{
    QStringList texts;
    for (const PrintedRow &row : printedRows(page, FooterTop, 11000))
        texts << row.texts.values();
    return texts;
}

} // namespace

class TestPhoneList : public QObject {
    Q_OBJECT
private slots:
    void lineShowsTheFirstPhone_data()
    {
        QTest::addColumn<QStringList>("phones"); // "number|type|priority", in the order entered
        QTest::addColumn<QString>("shown");      // "number|type"
        // clang-format off
        QTest::newRow("no phones") << QStringList{} << QStringLiteral("|");
        // A blank priority comes before 1 and 2, so the second phone entered is shown.
        QTest::newRow("priorities 2, blank, 1") << QStringList{"p2|two|2", "p_|none| ", "p1|one|1"} << QStringLiteral("p_|none");
        // Priorities a and A count as equal, so the earlier entry wins.
        QTest::newRow("equal priorities: the first entered") << QStringList{"first|A|a", "second|B|A"} << QStringLiteral("first|A");
        QTest::newRow("case does not count") << QStringList{"lower|x|b", "upper|y|A"} << QStringLiteral("upper|y");
        // clang-format on
    }
    void lineShowsTheFirstPhone()
    {
        QFETCH(QStringList, phones);
        QFETCH(QString, shown);
        ReportBook book;
        const qint32 card = book.addCard(QStringLiteral("Adams"), {}, QStringLiteral("Ann"));
        for (const QString &phone : phones) {
            const QStringList p = phone.split('|');
            QVERIFY(book.addPhone(card, p.at(0), p.at(1), p.at(2)));
        }
        // A second card with its own phone checks that each card gets its own line and that
        // Adams's line shows none of Baker's values.
        book.addPhone(book.addCard(QStringLiteral("Baker")), QStringLiteral("not Adams's"));
        PhoneListReport kind;
        auto generator = generate(kind, book.files);
        const QList<PrintedRow> rows = printedRows(pageOf(generator->pages(), 0), DetailTop, FooterTop);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(NameX), QStringLiteral("Adams"));
        QCOMPARE(rows.at(0).at(PhoneX) + '|' + rows.at(0).at(TypeX), shown);
        QCOMPARE(rows.at(0).at(ContactX), QStringLiteral("Ann"));
        QCOMPARE(rows.at(1).at(PhoneX), QStringLiteral("not Adams's"));
    }

    // A line at the capacities in the widest letters prints every value in full, in its own
    // column, and the next line starts below the grown one.
    void valuesAtCapacityPrintInFull()
    {
        ReportBook book;
        const QString name(CardRecord::NameCapacity, 'W');
        const QString phone(PhoneRecord::PhoneCapacity, 'W');
        const QString type(PhoneRecord::PhoneTypeCapacity, 'W');
        const QString contact(CardRecord::ContactCapacity, 'W');
        // Name, phone, type and contact are all at capacity in W. Zed's card must print after the
        // grown line, so its name and contact end their columns.
        QVERIFY(book.addPhone(book.addCard(name, {}, contact), phone, type));
        book.addCard(QStringLiteral("Zed"), {}, QStringLiteral("Zoe"));
        PhoneListReport kind;
        auto generator = generate(kind, book.files);
        const Page page = pageOf(generator->pages(), 0);
        const PageColumns columns = columnsOf(page, {NameX, TypeX, PhoneX, ContactX}, 250 + 7896, DetailTop, FooterTop);
        QVERIFY2(columns.strays.isEmpty(), qPrintable(columns.strays.join('|')));
        bool overprints = false;
        QCOMPARE(columnText(columns.columns.at(0), page, &overprints), name + QStringLiteral("Zed"));
        QCOMPARE(columnText(columns.columns.at(1), page, &overprints), type);
        QCOMPARE(columnText(columns.columns.at(2), page, &overprints), phone);
        QCOMPARE(columnText(columns.columns.at(3), page, &overprints), contact + QStringLiteral("Zoe"));
        QVERIFY(!overprints);
    }

    void fileWithoutListableCardsShowsOneEmptyPage()
    {
        ReportBook book;
        book.addCard(QStringLiteral(" "));
        PhoneListReport kind;
        auto generator = generate(kind, book.files);
        QCOMPARE(generator->pages().count(), 1);
        const Page page = pageOf(generator->pages(), 0);
        QVERIFY(printedRows(page, DetailTop, FooterTop).isEmpty());
        QStringList heading;
        for (const PrintedRow &row : printedRows(page, 0, DetailTop))
            heading << row.texts.values();
        QCOMPARE(heading, (QStringList{"NORVA PHONEBOOK LIST", "NAME", "PHONE", "CONTACT"}));
        const QStringList footer = footerTexts(page);
        // With one page, both the page number and the total read "   1", so the text appears
        // twice.
        QVERIFY2(footer.contains("   1") && footer.count("   1") == 2, qPrintable(footer.join('|'))); // page 1 of 1
    }

    void fiftyNineLinesAPageAboveTheFooter()
    {
        ReportBook book;
        for (int i = 0; i < 120; ++i)
            book.addCard(QStringLiteral("Card %1").arg(i, 3, 10, QLatin1Char('0')));
        PhoneListReport kind;
        auto generator = generate(kind, book.files);
        // With 120 cards at 59 lines a page, 59 + 59 + 2 = 120, which makes three pages.
        QCOMPARE(generator->pages().count(), 3);
        const QList<int> perPage{59, 59, 2};
        for (int i = 0; i < 3; ++i) {
            const Page page = pageOf(generator->pages(), i);
            const QList<PrintedRow> rows = printedRows(page, DetailTop, FooterTop);
            QCOMPARE(rows.size(), perPage.at(i));
            // On each page, the last row's top plus 146 stays at or above FooterTop, and every
            // footer shows the total 3.
            QVERIFY(rows.last().top + 146 <= FooterTop);
            QVERIFY(footerTexts(page).contains("   3"));
        }
    }

    void partialPreviewEndsWithTheNoticeThenTheClosingBand()
    {
        ReportBook book;
        for (int i = 0; i < 100; ++i)
            book.addCard(QStringLiteral("Card %1").arg(i, 3, 10, QLatin1Char('0')));
        PhoneListReport kind;
        // The generator gets the current time and a callback that ignores every message request.
        ReportGenerator generator(kind, book.files, QDateTime::currentDateTime(), [](const MessageRequest &) {});
        QCOMPARE(generator.openFiles(), Level::Benign);
        QVERIFY(generator.readFirst());
        QVERIFY(generator.openReport());
        // Three batches of 25 print 75 of the 100 cards before the cancel notice.
        QVERIFY(generator.printBatch(25));
        QVERIFY(generator.printBatch(25));
        QVERIFY(generator.printBatch(25));
        QVERIFY(generator.printCancelNotice());
        // After the notice, the page is ended before the closing band is made, and the total is
        // filled in last, once the page count is fixed.
        QVERIFY(generator.finish(false));
        QVERIFY(generator.endPage());
        QVERIFY(generator.report()->band(4)); // the closing band, made at the end
        QVERIFY(generator.pages().fillInPageTotal());
        // Page 1 holds 59 cards, so page 2 holds 75 − 59 = 16 cards plus the notice, 17 rows in
        // all, with the notice still last after the closing band.
        QCOMPARE(generator.pages().count(), 2);
        const Page last = pageOf(generator.pages(), 1);
        const QList<PrintedRow> rows = printedRows(last, DetailTop, FooterTop);
        QCOMPARE(rows.last().texts.values(), QStringList{"REPORT CANCELLED BY  OPERATOR"});
        QCOMPARE(rows.size(), 75 - 59 + 1);
        QVERIFY(footerTexts(last).contains("   2"));
    }
};

QTEST_MAIN(TestPhoneList)
#include "tst_phonelist.moc"
