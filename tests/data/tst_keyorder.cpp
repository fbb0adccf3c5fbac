/*
 * Tests the orders in which cards and phones are read: name order that folds case and leaves out
 * blank names, the engine's NORVA_NOCASE collation set against compareNoCase, seeks from the
 * buffer or from typed text, reading across many pages both ways, and phone order within a card.
 * Each test builds a Phonebook, which makes a fresh work directory and opens the card relations,
 * then adds records and reads them back through CardFile or PhoneFile. initTestCase calls
 * NORVA_NEEDS_TEST_SERVER only when onTestServer() is true.
 */
#include "data/Collation.h"
#include "data/ThreadFiles.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/TestServer.h"

#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

// Members are built in the order declared, so the work directory and presenter exist before files
// opens. They are destroyed in reverse, so files is gone before the directory is removed.
struct Phonebook {
    TempWorkDir dir;
    ScriptedPresenter presenter;
    ThreadFiles files;
    Phonebook() { QCOMPARE(files.cardRelations().open(), Level::Benign); }

    // Returns the new card's number, or 0 when the insert is not Benign, so QVERIFY(addCard(...))
    // fails on a refused insert.
    qint32 addCard(const QString &name, const QString &contact = {})
    {
        CardFile &card = files.card();
        card.clearBuffer();
        card.buffer().name = name;
        card.buffer().contact = contact;
        if (card.insert() != Level::Benign)
            return 0;
        return card.buffer().cardId;
    }
    // Same as addCard for a phone, returning its phoneId or 0.
    qint32 addPhone(qint32 cardId, const QString &number, const QString &priority)
    {
        PhoneFile &phone = files.phone();
        phone.clearBuffer();
        phone.buffer().cardId = cardId;
        phone.buffer().phone = number;
        phone.buffer().priority = priority;
        if (phone.insert() != Level::Benign)
            return 0;
        return phone.buffer().phoneId;
    }
    // Sets the key and starting point, then steps forward or backward until a step is not Benign
    // or limit entries are gathered. Each entry is the contact for ContactKey and the name for any
    // other key.
    QStringList read(int key, SeekFrom from, bool backward = false, int limit = 1000)
    {
        CardFile &card = files.card();
        card.setOrder(key, from);
        QStringList seen;
        while (seen.size() < limit && (backward ? card.previous() : card.next()) == Level::Benign)
            seen << (key == CardFile::ContactKey ? card.buffer().contact : card.buffer().name);
        return seen;
    }
};

} // namespace

class TestKeyOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (onTestServer())
            NORVA_NEEDS_TEST_SERVER();
    }

    void nameOrderFoldsCaseAndSkipsBlanks_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        // clang-format off
        QTest::newRow("ascii case") << QStringList{"smith", "Adams", "SMITH", "baker"}
                                    << QStringList{"Adams", "baker", "SMITH", "smith"};
        // Empty names and names of spaces only are absent from the name key.
        QTest::newRow("blank names left out") << QStringList{"Zed", "", "   ", "Amy"} << QStringList{"Amy", "Zed"};
        // The expected order reads as if accents fold away along with case: olberg, oslo,
        // osterreich, ostlich.
        QTest::newRow("unicode case") << QStringList{"ÖSTERREICH", "Ölberg", "östlich", "Oslo"}
                                      << QStringList{"Ölberg", "Oslo", "ÖSTERREICH", "östlich"};
        // Names that fold alike come with the upper-case form first, as ΣΟΦΙΑ before σοφια;
        // likewise SMITH comes before smith although smith was inserted first.
        QTest::newRow("greek and cyrillic") << QStringList{"σοφια", "ΑΘΗΝΑ", "Иван", "ΣΟΦΙΑ"}
                                            << QStringList{"ΑΘΗΝΑ", "ΣΟΦΙΑ", "σοφια", "Иван"};
        // clang-format on
    }
    void nameOrderFoldsCaseAndSkipsBlanks()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        Phonebook book;
        for (const QString &name : stored)
            QVERIFY(book.addCard(name));
        QCOMPARE(book.read(CardFile::NameKey, SeekFrom::Start), expected);
        // Reading backward from the end must give the same list reversed.
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(book.read(CardFile::NameKey, SeekFrom::End, true), expected);
        QCOMPARE(book.files.card().recordCount(), stored.size());                    // blanks stay in the file
        QCOMPARE(book.files.card().recordCount(CardFile::NameKey), expected.size()); // the key leaves them out
    }

    // Files sorted by the first rule are read under its collation. The engine's NOCASE order
    // is that rule's, read as QString reads the bytes, whether they are
    // well-formed UTF-8 or not.
    void engineComparesAsTheRule_data()
    {
        // Byte arrays, so that a row can hold bytes that are not well-formed UTF-8.
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        // clang-format off
        QTest::newRow("ascii case") << QByteArray("Smith") << QByteArray("SMITH");
        QTest::newRow("ascii order") << QByteArray("adams") << QByteArray("Baker");
        QTest::newRow("accent folded") << QByteArray("MÜLLER") << QByteArray("müller");
        QTest::newRow("accent after ascii") << QByteArray("zebra") << QByteArray("élan");
        QTest::newRow("shorter first") << QByteArray("Müll") << QByteArray("MÜLLER");
        QTest::newRow("long s") << QByteArray("ſmith") << QByteArray("SMITH");
        QTest::newRow("outside the BMP case") << QByteArray("\xF0\x90\x90\x80x") << QByteArray("\xF0\x90\x90\xA8X");
        QTest::newRow("pair after Cyrillic") << QByteArray("\xF0\x90\x90\xA8") << QByteArray("\xD4\x80");
        QTest::newRow("pair before fullwidth") << QByteArray("\xF0\x90\x90\xA8") << QByteArray("\xEF\xBC\xA1");
        // The literals are split so that a hex escape does not take in the letter after it; "\xFF"
        // "b" is two bytes, not one escape.
        QTest::newRow("not well-formed") << QByteArray("a\xFF" "b") << QByteArray("A\xEF\xBF\xBD" "B");
        QTest::newRow("cut short") << QByteArray("\xC3") << QByteArray("");
        QTest::newRow("surrogate encoded") << QByteArray("\xED\xA0\x80") << QByteArray("\xEF\xBF\xBD");
        // clang-format on
    }
    void engineComparesAsTheRule()
    {
        NORVA_FILE_ONLY(); // SQLite's own comparison
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        Phonebook book; // the data file, for the engine with the collation
        RawSql sql;
        // Each side is passed as a hex blob cast to TEXT, so SQLite compares exactly these bytes.
        // Two tests under NORVA_NOCASE give -1, 0 or 1.
        auto engine = [&](const QByteArray &x, const QByteArray &y) {
            const QString text = QStringLiteral("CAST(x'%1' AS TEXT)");
            const QString tx = text.arg(QString::fromLatin1(x.toHex())), ty = text.arg(QString::fromLatin1(y.toHex()));
            return sql
                .value(QStringLiteral("SELECT CASE WHEN %1 < %2 COLLATE NORVA_NOCASE THEN -1 "
                                      "WHEN %1 = %2 COLLATE NORVA_NOCASE THEN 0 ELSE 1 END")
                           .arg(tx, ty))
                .toInt();
        };
        // The rule sees the bytes as QString::fromUtf8 decodes them, so the engine must match that
        // decoding for bad sequences too.
        const int rule = compareNoCase(QString::fromUtf8(a), QString::fromUtf8(b));
        QCOMPARE(engine(a, b), rule);
        // Swapping the sides must negate the result. Both checks expect compareNoCase to return
        // exactly -1, 0 or 1, as the engine's CASE does.
        QCOMPARE(engine(b, a), -rule);
    }

    // A card blank in both name and contact is in neither of those keys, yet the number key still
    // reads all three cards.
    void cardBlankInBothOrdersStaysInTheFile()
    {
        Phonebook book;
        book.addCard("Named", "");
        book.addCard("", "Contact");
        const qint32 blank = book.addCard("", "");
        QCOMPARE(book.read(CardFile::NameKey, SeekFrom::Start), QStringList{"Named"});
        QCOMPARE(book.read(CardFile::ContactKey, SeekFrom::Start), QStringList{"Contact"});
        QCOMPARE(book.read(CardFile::IdKey, SeekFrom::Start).size(), 3);
        book.files.card().buffer().cardId = blank;
        QVERIFY(!book.files.card().refetch());
    }

    void seekFromBufferFindsFirstAtOrAfter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // A buffer seek starts at or after the buffer's exact text among ties, so "baker" passes
        // Baker while "ba" lands before both.
        QTest::newRow("exact") << "Baker" << QStringList{"Baker", "baker", "Cole"};
        QTest::newRow("lower case exact") << "baker" << QStringList{"baker", "Cole"};
        QTest::newRow("lower case prefix") << "ba" << QStringList{"Baker", "baker", "Cole"};
        QTest::newRow("between") << "BB" << QStringList{"Cole"};
        QTest::newRow("past the end") << "zz" << QStringList{};
    }
    void seekFromBufferFindsFirstAtOrAfter()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        Phonebook book;
        for (const char *name : {"Cole", "baker", "Adams", "Baker"})
            book.addCard(name);
        // The buffer is cleared so that only the typed name serves as the seek key.
        book.files.card().clearBuffer();
        book.files.card().buffer().name = typed;
        QCOMPARE(book.read(CardFile::NameKey, SeekFrom::Buffer), expected);
    }

    // The locator's seek: the typed text goes before every card whose name folds as it does.
    void textSeekFindsFirstOfItsTies_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("upper case") << "BAKER" << QStringList{"Baker", "baker", "Cole"};
        QTest::newRow("lower case") << "baker" << QStringList{"Baker", "baker", "Cole"};
        QTest::newRow("prefix") << "BA" << QStringList{"Baker", "baker", "Cole"};
        QTest::newRow("between") << "BB" << QStringList{"Cole"};
        QTest::newRow("past the end") << "ZZ" << QStringList{};
    }
    void textSeekFindsFirstOfItsTies()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        Phonebook book;
        for (const char *name : {"Cole", "baker", "Adams", "Baker"})
            book.addCard(name);
        CardFile &card = book.files.card();
        // Unlike the buffer seek, typed text goes before every name that folds alike, so "baker"
        // still returns Baker first.
        QCOMPARE(card.setOrderAtText(CardFile::NameKey, typed), Level::Benign);
        QStringList seen;
        while (card.next() == Level::Benign)
            seen << card.buffer().name;
        QCOMPARE(seen, expected);
    }

    void readsAcrossManyPagesBothWays()
    {
        Phonebook book;
        QStringList expected;
        for (int i = 0; i < 150; ++i) {
            // Zero-padding to three digits makes text order match number order, so "Card 007"
            // comes before "Card 010".
            const QString name = QString("Card %1").arg(i, 3, 10, QChar('0'));
            expected << name;
        }
        // Inserted from 149 down, so that name order differs from insert order.
        for (int i = 149; i >= 0; --i)
            book.addCard(expected.at(i));
        QCOMPARE(book.read(CardFile::NameKey, SeekFrom::Start), expected);

        // turning round mid-way goes on from the record last read
        CardFile &card = book.files.card();
        card.setOrder(CardFile::NameKey, SeekFrom::Start);
        // After 40 steps the buffer holds expected[39]. One step back gives 38, and one forward
        // gives 39 again, so no record is skipped or repeated at a turn.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(card.next(), Level::Benign);
        QCOMPARE(card.buffer().name, expected.at(39));
        QCOMPARE(card.previous(), Level::Benign);
        QCOMPARE(card.buffer().name, expected.at(38));
        QCOMPARE(card.next(), Level::Benign);
        QCOMPARE(card.buffer().name, expected.at(39));
    }

    // Priorities are inserted as 2, b, "", A, 1, a, B. The expected order puts "" first, then
    // digits, then letters folded by case. A comes before a, and b before B, because within a
    // folded tie the older phone comes first.
    void phonesComeByPriorityThenAge()
    {
        Phonebook book;
        const qint32 card = book.addCard("Owner");
        const qint32 other = book.addCard("Other");
        book.addPhone(card, "p2", "2");
        book.addPhone(card, "pb", "b");
        // A phone of another card, which the read must not reach.
        book.addPhone(other, "x", " ");
        book.addPhone(card, "blank", "");
        book.addPhone(card, "pA", "A");
        book.addPhone(card, "p1", "1");
        book.addPhone(card, "pa", "a");
        book.addPhone(card, "pB", "B");

        PhoneFile &phone = book.files.phone();
        QCOMPARE(phone.setOrderAtCard(card), Level::Benign);
        QStringList numbers;
        // Phones are keyed by card first, so the read stops at the first phone of another card.
        while (phone.next() == Level::Benign && phone.buffer().cardId == card)
            numbers << phone.buffer().phone;
        QCOMPARE(numbers, (QStringList{"blank", "p1", "p2", "pA", "pa", "pb", "pB"}));
    }
};

QTEST_GUILESS_MAIN(TestKeyOrder)
#include "tst_keyorder.moc"
