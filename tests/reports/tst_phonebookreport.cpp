/*
 * Tests the phonebook report's layout by filling a ReportBook with cards and phones, generating
 * pages with PhonebookReport, and reading back printed rows by their top and column x. Each card
 * gets a block with four phone slots and a notes box. Phones past the fourth, and notes lines the
 * box cannot show, go on overflow lines below the block, where the fifth phone pairs with the
 * first hidden notes line. Other tests cover name order, files with no named card, rules that text
 * must not cross, footer page numbers and totals, values at full capacity, and where the PDF
 * places the layout.
 */
#include "ReportFixture.h"
#include "reports/PhonebookReport.h"
#include "reports/TextWrap.h"

using namespace norva;
using namespace norva::test;

namespace {

// Left edges on the paper of the card block's columns and where the block ends.
constexpr int NameX = 250 + 104;
constexpr int TypeX = 250 + 2656;
constexpr int PhoneX = 250 + 3323;
constexpr int NotesX = 250 + 5031;
constexpr int BlockTop = 1375;
constexpr int BlockBottom = 1375 + 604;
constexpr int FooterTop = 10094;
// Offsets of the four phone slots' rows below BlockTop. A printed row counts as slot n when its
// top is within 1 of BlockTop + RowY[n].
constexpr double RowY[] = {31, 167, 302, 438};

// The first notes line that the box does not show: trunc(448 / L) + 1.
int firstHiddenLine()
{
    return int(448 / ReportMeasure::lineHeight(ReportFont{QStringLiteral("Arial Narrow"), 9})) + 1;
}

// Builds lines "note 1" up to "note count" joined with CR LF; a count of 0 gives an empty string.
QString notesOfLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("note %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

class TestPhonebookReport : public QObject {
    Q_OBJECT
private slots:
    void cardBlockAndOverflowLines_data()
    {
        QTest::addColumn<QStringList>("phones"); // "number|type|priority", in the order entered
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("slotTexts"); // the four slots, "number|type"
        QTest::addColumn<QStringList>("overflow");  // "number|type|notes line"
        // f depends on the narrow font's line height, so the notes rows are built around it rather
        // than around fixed counts.
        const int f = firstHiddenLine();
        // clang-format off
        QTest::newRow("no phones") << QStringList{} << QString() << QStringList{"|", "|", "|", "|"} << QStringList{};
        QTest::newRow("four phones, short notes")
            << QStringList{"p1|t1| ", "p2|t2| ", "p3|t3| ", "p4|t4| "} << QStringLiteral("short")
            << QStringList{"p1|t1", "p2|t2", "p3|t3", "p4|t4"} << QStringList{};
        // Phones past the fourth move to overflow lines in the order entered. Their notes column
        // stays empty because the short notes fit the box.
        QTest::newRow("seven phones, short notes")
            << QStringList{"p1|t1| ", "p2|t2| ", "p3|t3| ", "p4|t4| ", "p5|t5| ", "p6|t6| ", "p7|t7| "}
            << QStringLiteral("short") << QStringList{"p1|t1", "p2|t2", "p3|t3", "p4|t4"}
            << QStringList{"p5|t5|", "p6|t6|", "p7|t7|"};
        // With no phones, the notes lines from f on get overflow lines of their own with empty
        // phone and type columns: f + 2 lines give three.
        QTest::newRow("notes overflow") << QStringList{} << notesOfLines(f + 2) << QStringList{"|", "|", "|", "|"}
                                        << QStringList{QStringLiteral("||note %1").arg(f), QStringLiteral("||note %1").arg(f + 1),
                                                       QStringLiteral("||note %1").arg(f + 2)};
        // Phones five and six share overflow lines with the hidden notes lines f and f + 1, one of
        // each per line.
        QTest::newRow("six phones, two notes lines beyond the box")
            << QStringList{"p1|t1| ", "p2|t2| ", "p3|t3| ", "p4|t4| ", "p5|t5| ", "p6|t6| "} << notesOfLines(f + 1)
            << QStringList{"p1|t1", "p2|t2", "p3|t3", "p4|t4"}
            << QStringList{QStringLiteral("p5|t5|note %1").arg(f), QStringLiteral("p6|t6|note %1").arg(f + 1)};
        // Slots follow priority, with blank first and then letters without regard to case, so A
        // comes before b. The fourth slot stays empty.
        QTest::newRow("priorities b, A, blank") << QStringList{"pb|b|b", "pA|A|A", "p_|blank| "} << QString()
                                                << QStringList{"p_|blank", "pA|A", "pb|b", "|"} << QStringList{};
        // clang-format on
    }
    void cardBlockAndOverflowLines()
    {
        QFETCH(QStringList, phones);
        QFETCH(QString, notes);
        QFETCH(QStringList, slotTexts);
        QFETCH(QStringList, overflow);
        ReportBook book;
        const qint32 card = book.addCard(QStringLiteral("Adams"), notes);
        for (const QString &phone : phones) {
            const QStringList p = phone.split('|');
            // The data row's three fields go in as number, type and priority; a refused phone
            // fails the test.
            QVERIFY(book.addPhone(card, p.at(0), p.at(1), p.at(2)));
        }
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        QCOMPARE(generator->pages().count(), 1);
        const Page page = pageOf(generator->pages(), 0);

        const QList<PrintedRow> block = printedRows(page, BlockTop, BlockBottom);
        for (int slot = 0; slot < 4; ++slot) {
            // A slot with no printed row reads "|", which matches the empty-slot entries in the
            // data.
            QString seen = QStringLiteral("|");
            for (const PrintedRow &row : block)
                if (qAbs(row.top - (BlockTop + RowY[slot])) < 1)
                    seen = row.at(PhoneX) + '|' + row.at(TypeX);
            QCOMPARE(seen, slotTexts.at(slot));
        }
        QStringList seenOverflow;
        // Every printed row between the block's end and the footer counts as an overflow line and
        // is read as phone, type and notes.
        for (const PrintedRow &row : printedRows(page, BlockBottom, FooterTop))
            seenOverflow << row.at(PhoneX) + '|' + row.at(TypeX) + '|' + row.at(NotesX);
        QCOMPARE(seenOverflow, overflow);
    }

    void notesBoxShowsTheLinesBeforeTheFirstOverflowLine()
    {
        ReportBook book;
        const QString notes =
            QStringLiteral("Call before nine; the office closes early on Fridays and the whole of August. ")
                .repeated(8);
        book.addCard(QStringLiteral("Adams"), notes);
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        const ReportFont notesFont{QStringLiteral("Arial Narrow"), 9};
        // The expected lines come from wrapText in the narrow font at width 2833. The sentence
        // repeated eight times yields more lines than the box shows, which the next check
        // requires.
        const QStringList lines = wrapText(notes, notesFont, 2833);
        const int f = firstHiddenLine();
        QVERIFY(lines.size() > f);
        QStringList inBox, onOverflow;
        const Page page = pageOf(generator->pages(), 0);
        for (const PrintedRow &row : printedRows(page, BlockTop, FooterTop))
            (row.top < BlockBottom ? inBox : onOverflow) << row.at(NotesX);
        // Box rows that print no notes add empty entries, which are dropped before comparing.
        inBox.removeAll(QString());
        QCOMPARE(inBox, lines.mid(0, f - 1));
        QCOMPARE(onOverflow, lines.mid(f - 1));
    }

    void cardsInNameOrderAccentsFoldedWithoutBlankNames()
    {
        ReportBook book;
        // Two of the eight names are empty or whitespace only and must be left out. The rest are
        // ordered with case and accents folded, so Émile falls between Baker and Smith, and Smith
        // prints before smith.
        for (const char *name : {"smith", "Zoë", "Baker", "   ", "", "Smith", "Émile", "adams"})
            book.addCard(QString::fromUtf8(name));
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        QStringList names;
        for (const PrintedRow &row : printedRows(pageOf(generator->pages(), 0), BlockTop, FooterTop))
            if (!row.at(NameX).isEmpty())
                names << row.at(NameX);
        QCOMPARE(names, (QStringList{"adams", "Baker", "Émile", "Smith", "smith", "Zoë"}));
        // Eight cards were added and two left out, so six were processed.
        QCOMPARE(generator->cardsProcessed(), 6);
    }

    void fileWithoutNamedCardsMakesNoPage()
    {
        ReportBook book;
        book.addCard(QStringLiteral("  "));
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        // A file whose only card has a whitespace name opens no report and yields no pages, unlike
        // the phone list, which still shows one empty page.
        QVERIFY(!generator->reportOpened());
        QVERIFY(generator->pages().isEmpty());
    }

    // A phone on an overflow line is taller than the line: no rule below it may cross it,
    // whether the next card's or the footer's.
    void noTextCrossesARule_data()
    {
        QTest::addColumn<int>("phones");
        QTest::addColumn<int>("notesLines");
        const int f = firstHiddenLine();
        // With f notes lines only line f is hidden, so seven phones give three phone overflow
        // lines against one notes line. Six phones with f + 3 lines give two phones against four
        // hidden notes lines.
        QTest::newRow("a fifth phone") << 5 << 1;
        QTest::newRow("phones outlast the notes") << 7 << f;
        QTest::newRow("notes outlast the phones") << 6 << f + 3;
    }
    void noTextCrossesARule()
    {
        QFETCH(int, phones);
        QFETCH(int, notesLines);
        ReportBook book;
        // Thirty cards make at least two pages, so rules at page breaks and above the footer are
        // both checked. Zero-padded names keep the cards in the order added.
        for (int i = 0; i < 30; ++i) {
            const qint32 card =
                book.addCard(QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0')), notesOfLines(notesLines));
            for (int p = 0; p < phones; ++p)
                QVERIFY(book.addPhone(card, QStringLiteral("(802) 555-01%1").arg(p, 2, 10, QLatin1Char('0')),
                                      QStringLiteral("WORK")));
        }
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        QVERIFY(generator->pages().count() >= 2);
        for (int i = 0; i < generator->pages().count(); ++i) {
            const Page page = pageOf(generator->pages(), i);
            for (const PageItem &rule : page.items) {
                // Every Line item is checked against every Text item on the same page. Text
                // crosses a rule when its top is above the rule and its bottom lies more than 1
                // below it.
                if (rule.kind != PageItem::Line)
                    continue;
                for (const PageItem &text : page.items)
                    if (text.kind == PageItem::Text)
                        // Band heights are whole thousandths: a notes line may reach a fraction past its band.
                        QVERIFY2(!(text.rect.top() < rule.rect.top() && rule.rect.top() + 1 < text.rect.bottom()),
                                 qPrintable(QStringLiteral("page %1: %2 over the rule at %3")
                                                .arg(i + 1)
                                                .arg(text.text)
                                                .arg(rule.rect.top())));
            }
        }
    }

    void pagesCarryTheirNumberAndTotalAndStayAboveTheFooter()
    {
        ReportBook book;
        // Notes of 0 to 8 lines give cards of differing heights across at least three pages.
        for (int i = 0; i < 40; ++i)
            book.addCard(QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0')), notesOfLines(i % 9));
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        const PageList &pages = generator->pages();
        QVERIFY(pages.count() >= 3);
        // The total prints right-aligned in four positions: 3 pages give "   3".
        const QString total = QStringLiteral("%1").arg(pages.count(), 4);
        for (int i = 0; i < pages.count(); ++i) {
            const Page page = pageOf(pages, i);
            const QList<PrintedRow> footer = printedRows(page, FooterTop, 11000);
            QStringList texts;
            for (const PrintedRow &row : footer)
                texts << row.texts.values();
            // Each footer must hold its own page number in the same four-position form, the total,
            // and the fixed date and time.
            QVERIFY2(texts.contains(QStringLiteral("%1").arg(i + 1, 4)), qPrintable(texts.join('|')));
            QVERIFY(texts.contains(total));
            QVERIFY(texts.contains(QStringLiteral("12/12/26")));
            QVERIFY(texts.contains(QStringLiteral("7:48 PM")));
            // Nothing of the detail bands reaches over the footer's rule.
            for (const PageItem &item : page.items)
                if (item.kind == PageItem::Text && item.rect.top() >= BlockTop && item.rect.top() < FooterTop)
                    QVERIFY2(item.rect.top() + ReportMeasure::lineHeight(page.fonts.at(item.font)) <= FooterTop + 1,
                             qPrintable(item.text));
        }
    }

    // Values at their capacities in the widest letters print in full, each in its own column,
    // smaller or wrapped, never over another.
    void valuesAtCapacityPrintInFull_data()
    {
        QTest::addColumn<int>("phones");
        QTest::newRow("four phones in the block") << 4;
        QTest::newRow("six phones, two on overflow lines") << 6;
    }
    void valuesAtCapacityPrintInFull()
    {
        QFETCH(int, phones);
        ReportBook book;
        // Every value is filled to its record capacity with W. Phones alternate between a
        // realistic number and an all-W one, so with six phones, values of both kinds land on
        // overflow lines.
        const QString name(CardRecord::NameCapacity, 'W');
        const QString line(CardRecord::AddressCapacity, 'W');
        const QString phone = QStringLiteral("+44 (0)20 7946 0958 ext. 12345");
        const QString wide(PhoneRecord::PhoneCapacity, 'W');
        const QString type(PhoneRecord::PhoneTypeCapacity, 'W');
        // Checks that the realistic number is exactly PhoneCapacity characters long.
        QCOMPARE(phone.size(), PhoneRecord::PhoneCapacity);
        const qint32 card =
            book.addCard(name, QStringLiteral("notes"), QString(CardRecord::ContactCapacity, 'W'), {line, line, line});
        for (int i = 0; i < phones; ++i)
            QVERIFY(book.addPhone(card, i % 2 ? wide : phone, type));
        book.addCard(QStringLiteral("Zed")); // the next card's block starts below the grown one
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        const Page page = pageOf(generator->pages(), 0);
        // Texts that columnsOf places in none of the four columns come back in strays, which must
        // be empty; on failure they are printed joined by '|'.
        const PageColumns columns = columnsOf(page, {NameX, TypeX, PhoneX, NotesX}, 250 + 7896, BlockTop, FooterTop);
        QVERIFY2(columns.strays.isEmpty(), qPrintable(columns.strays.join('|')));
        bool overprints = false;
        // The name column must read back name, the three address lines, then the next card's name,
        // in that order.
        QCOMPARE(columnText(columns.columns.at(0), page, &overprints),
                 name + line + line + line + QStringLiteral("Zed"));
        QCOMPARE(columnText(columns.columns.at(1), page, &overprints), type.repeated(phones));
        QString allPhones;
        for (int i = 0; i < phones; ++i)
            allPhones += QString(i % 2 ? wide : phone).remove(' ');
        // Spaces are removed before comparing the phone column, so a number split at a space still
        // matches.
        QCOMPARE(columnText(columns.columns.at(2), page, &overprints).remove(' '), allPhones);
        QCOMPARE(columnText(columns.columns.at(3), page, &overprints),
                 QString(CardRecord::ContactCapacity, 'W') + QStringLiteral("notes"));
        QVERIFY(!overprints);
        // The 30-character phone fits at a smaller size; no text is below 70% of its font.
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Text && item.rect.top() >= BlockTop && item.rect.top() < FooterTop)
                QVERIFY2(page.fonts.at(item.font).size >= 0.7 * 9 - 1e-9, qPrintable(item.text));
        // The realistic number must appear as a single Text item, so it was made smaller rather
        // than wrapped.
        QVERIFY(std::any_of(page.items.cbegin(), page.items.cend(),
                            [&](const PageItem &item) { return item.text == phone; }));
        // The rule above the next card passes below the grown block's last text.
        double ruleY = 0;
        // Keeps the lowest Line whose top lies below BlockTop + 1, which skips the block's top
        // rule, and above the footer.
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Line && item.rect.top() > BlockTop + 1 && item.rect.top() < FooterTop)
                ruleY = qMax(ruleY, item.rect.top());
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Text && item.text != QLatin1String("Zed") && item.rect.top() >= BlockTop
                && item.rect.top() < FooterTop)
                QVERIFY2(item.baseline < ruleY, qPrintable(item.text));
    }

    void pdfPlacesTheLayoutWithinHalfAPoint()
    {
        ReportBook book;
        const qint32 card = book.addCard(QStringLiteral("Adams"), QStringLiteral("Notes"), QStringLiteral("Ann"),
                                         {"1 Main", "Town", "USA"});
        book.addPhone(card, QStringLiteral("555-0101"), QStringLiteral("HOME"));
        PhonebookReport kind;
        auto generator = generate(kind, book.files);
        // pdfWordsOf writes the pages to a PDF in the book's directory and returns its words; an
        // empty list fails with the tool hint.
        const QList<PdfWord> words = pdfWordsOf(generator->pages(), book.dir.path());
        QVERIFY2(!words.isEmpty(), "pdftotext (poppler-utils) is needed");
        struct Expected {
            const char *text;
            int x, y;
        };
        const Expected expected[] = {
            {"NAME", 250 + 104, 500 + 615},      {"PHONE", 250 + 3323, 500 + 615},
            {"CONTACT", 250 + 5240, 500 + 615},  {"Adams", NameX, 1375 + 31},
            {"Town", NameX, 1375 + 302},         {"HOME", TypeX, 1375 + 31},
            {"555-0101", PhoneX, 1375 + 31},     {"Ann", NotesX, 1375 + 31},
            {"Notes", NotesX, 1375 + 167},       {"Printed:", 250 + 156, 10094 + 42},
            {"12/12/26", 250 + 573, 10094 + 42}, {"7:48", 250 + 1083, 10094 + 31},
            {"Page", 250 + 6281, 10094 + 42},    {"of", 250 + 6906, 10094 + 42},
        };
        // Each expected word is matched to the first word with that text. Both its left edge and
        // its top must be within 0.5 pt of the layout position after points().
        for (const Expected &e : expected) {
            auto it = std::find_if(words.cbegin(), words.cend(),
                                   [&](const PdfWord &w) { return w.text == QLatin1String(e.text); });
            QVERIFY2(it != words.cend(), e.text);
            QVERIFY2(qAbs(it->xMin - points(e.x)) < 0.5, e.text);
            QVERIFY2(qAbs(it->yMin - points(e.y)) < 0.5, e.text);
        }
        auto first = std::find_if(words.cbegin(), words.cend(), [](const PdfWord &w) { return w.text == "NORVA"; });
        auto last = std::find_if(words.cbegin(), words.cend(), [](const PdfWord &w) { return w.text == "REPORT"; });
        QVERIFY(first != words.cend() && last != words.cend());
        // The title's centre is the midpoint between the first word's left edge and the last
        // word's right edge: NORVA starting at 100 and REPORT ending at 300 centre at 200.
        QVERIFY(qAbs((first->xMin + last->xMax) / 2 - points(250 + 42 + 3901)) < 0.5); // centred in the title
    }
};

QTEST_MAIN(TestPhonebookReport)
#include "tst_phonebookreport.moc"
