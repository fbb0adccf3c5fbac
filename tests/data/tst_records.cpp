/*
 * Tests the record helpers: cutToCapacity trims text to a number of characters, cutFields applies
 * each field's capacity and drops control and direction characters, and compareNoCase orders
 * strings without regard to case. Each data-driven slot gets its rows from the matching _data
 * slot, which QTest runs first and then repeats the test once per row.
 */
#include "data/Collation.h"
#include "data/Records.h"
#include "data/TextRule.h"

#include <QTest>

using namespace norva;

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void cutsAtCapacity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "abc" << 5 << "abc";
        QTest::newRow("exact") << "abcde" << 5 << "abcde";
        QTest::newRow("long") << "abcdefg" << 5 << "abcde";
        QTest::newRow("accented") << QString::fromUtf8("ÄÖÜäöüß") << 3 << QString::fromUtf8("ÄÖÜ");
        // a character outside the basic plane counts once and is never split
        QTest::newRow("surrogates") << QString::fromUtf8("a😀b😀") << 2 << QString::fromUtf8("a😀");
        // The emoji would be the third character, so the whole surrogate pair goes: "ab" with
        // capacity 2, never "ab" plus half a pair.
        QTest::newRow("surrogate at edge") << QString::fromUtf8("ab😀") << 2 << "ab";
    }
    void cutsAtCapacity()
    {
        QFETCH(QString, text);
        QFETCH(int, capacity);
        QFETCH(QString, expected);
        QCOMPARE(cutToCapacity(text, capacity), expected);
    }

    void fieldsAreCutToTheirCapacities()
    {
        CardRecord card;
        card.name = QString(50, 'n');
        card.contact = QString(31, 'c');
        card.notes = QString(5000, 'x');
        card.cutFields();
        // The capacities these asserts fix: name 40, contact 30 and notes 4096 characters.
        QCOMPARE(card.name.size(), 40);
        QCOMPARE(card.contact.size(), 30);
        QCOMPARE(card.notes.size(), 4096);

        PhoneRecord phone;
        phone.phone = QString(40, '1');
        phone.phoneType = "FACSIMILE-LINE";
        phone.priority = "AB";
        phone.cutFields();
        QCOMPARE(phone.phone.size(), 30);
        // The phone type keeps its first ten characters and the priority keeps one.
        QCOMPARE(phone.phoneType, QString("FACSIMILE-"));
        QCOMPARE(phone.priority, QString("A"));
        phone.priority.clear();
        phone.cutFields();
        QCOMPARE(phone.priority, QString(" ")); // one blank, never empty
    }

    // Pasted text cannot store line breaks, escapes or direction overrides in a one-line field;
    // notes keep their line breaks and tabs.
    void controlsAreDroppedBeforeStoring_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("singleLine");
        QTest::addColumn<QString>("notes");
        // clang-format off
        QTest::newRow("line breaks and tab") << "a\r\nb\tc" << "abc" << "a\r\nb\tc";
        // Only the control characters go: ESC, U+0001 and U+007F are dropped while the "[31m" that
        // followed ESC stays as plain text, in notes too.
        QTest::newRow("escape and C0") << QString("x\x1b[31my") + QChar(0x01) + QChar(0x7F) << "x[31my" << "x[31my";
        // C1 controls such as U+0085 are dropped even from notes, which keep only CR, LF and tab.
        QTest::newRow("C1") << QString("n") + QChar(0x85) + QChar(0x9B) + "o" << "no" << "no";
        QTest::newRow("overrides and isolates") << QString("é") + QChar(0x202E) + "ab" + QChar(0x2066) + "c" + QChar(0x2069)
                                                << "éabc" << "éabc";
        // U+200F is a direction mark, not an override or isolate, so it passes through every field
        // unchanged.
        QTest::newRow("marks and emoji stay") << QString("a") + QChar(0x200F) + QString::fromUtf8("😀")
                                              << QString("a") + QChar(0x200F) + QString::fromUtf8("😀")
                                              << QString("a") + QChar(0x200F) + QString::fromUtf8("😀");
        // clang-format on
    }
    void controlsAreDroppedBeforeStoring()
    {
        QFETCH(QString, typed);
        QFETCH(QString, singleLine);
        QFETCH(QString, notes);
        CardRecord card;
        // The chained assignment gives all six card fields the same input, so one row checks every
        // one-line field against notes.
        card.name = card.address = card.address2 = card.address3 = card.contact = card.notes = typed;
        card.cutFields();
        for (const QString &field : {card.name, card.address, card.address2, card.address3, card.contact})
            QCOMPARE(field, singleLine);
        QCOMPARE(card.notes, notes);
        PhoneRecord phone;
        phone.phone = phone.phoneType = typed;
        // The ESC is dropped first, so "7" alone fits priority's one-character capacity instead of
        // being cut to the ESC.
        phone.priority = QString(QChar(0x1b)) + "7";
        phone.cutFields();
        QCOMPARE(phone.phone, singleLine.left(30));
        QCOMPARE(phone.phoneType, cutToCapacity(singleLine, 10));
        QCOMPARE(phone.priority, QString("7"));
    }

    void capacitiesCountCharacters()
    {
        CardRecord card;
        QString emoji;
        // 41 emoji make 82 UTF-16 code units; cutting to 40 characters leaves 80 units, so size()
        // and characterCount() differ by the pairs.
        for (int i = 0; i < 41; ++i)
            emoji += QString::fromUtf8("😀");
        card.name = emoji;
        card.cutFields();
        QCOMPARE(characterCount(card.name), 40);
        QCOMPARE(card.name.size(), 80);
    }

    void comparesWithoutCase_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // clang-format off
        QTest::newRow("ascii case") << "smith" << "SMITH" << 0;
        // Folded, "adams" precedes "baker" at the first character.
        QTest::newRow("ascii order") << "Adams" << "baker" << -1;
        // Equal up to the shorter string, the shorter one sorts first.
        QTest::newRow("prefix first") << "Smith" << "smithson" << -1;
        QTest::newRow("umlaut case") << QString::fromUtf8("ÖSTERREICH") << QString::fromUtf8("österreich") << 0;
        QTest::newRow("greek case") << QString::fromUtf8("ΣΟΦΙΑ") << QString::fromUtf8("σοφια") << 0;
        QTest::newRow("cyrillic case") << QString::fromUtf8("ИВАН") << QString::fromUtf8("иван") << 0;
        // Comparison is by code unit after folding, so 'z' (U+007A) precedes 'é' (U+00E9) whatever
        // a dictionary order would say.
        QTest::newRow("ascii before accented") << "zebra" << QString::fromUtf8("élan") << -1;
        QTest::newRow("mixed run") << QString::fromUtf8("MÜLLER") << QString::fromUtf8("müller") << 0;
        QTest::newRow("accent after ascii") << QString::fromUtf8("García") << QString::fromUtf8("GARCÍA z") << -1;
        // Long s and the Kelvin sign fold to the ASCII letters, not just to their own lowercase
        // forms.
        QTest::newRow("long s folds to s") << QString::fromUtf8("ſmith") << "SMITH" << 0;
        QTest::newRow("kelvin sign folds to k") << QString::fromUtf8("\u212Aarl") << "karl" << 0;
        QTest::newRow("outside the BMP case") << QString::fromUtf8("\U00010400") << QString::fromUtf8("\U00010428") << 0;
        // clang-format on
        // Code units, not code points: a pair's first unit is below U+FF41.
        QTest::newRow("pair before fullwidth") << QString::fromUtf8("\U00010428") << QString::fromUtf8("\uFF21") << -1;
        // QString's folding of a lone surrogate: U+FFFD once a character before it changed.
        // clang-format off
        QTest::newRow("lone surrogate replaced") << QString::fromUtf16(u"\u00C4\xDC00") << QString::fromUtf8("ä\uFFFD") << 0;
        QTest::newRow("lone surrogate kept") << QString::fromUtf16(u"\u00E4\xDC00") << QString::fromUtf8("ä\uFFFD") << -1;
        // clang-format on
    }
    void comparesWithoutCase()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compareNoCase(a, b), expected);
        // Swapping the arguments must negate the result, so compareNoCase has to return exactly
        // -1, 0 or 1 for these rows to pass.
        QCOMPARE(compareNoCase(b, a), -expected);
    }
};

// Runs the slots without a GUI application; the moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
