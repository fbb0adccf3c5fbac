/*
 * Tests the rule that orders card names and contacts. SortKey::compare and SortKey::fold are
 * checked against the table-free SortKey::foldByRule, and against the order the data file gives
 * through its name and contact keys. The engine's ORDER BY on stored fold keys and the locator
 * that seeks by typed text are checked too. Each test works in its own TempWorkDir, with a
 * ScriptedPresenter catching every message shown. The later tests stamp the rule into the data
 * file's user_version and check three cases: a file of an earlier rule is rebuilt at the first
 * writable open, it is read as it lies when it cannot be written, and a newer rule leaves the file
 * read-only.
 */
#include "data/CheckCommand.h"
#include "data/SortKey.h"
#include "data/ThreadFiles.h"
#include "data/sqlite/SqliteSearch.h"
#include "tests/support/CardRows.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"
#include "AccentedText.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <optional>

using namespace norva;
using namespace norva::test;

namespace {

// Walks the card file from the start of the given key and collects one field per card: the contact
// for ContactKey, the name for any other key. Reading stops at the first next() that is not
// Benign, so a failing read looks the same as the end of the file.
QStringList namesInOrder(ThreadFiles &files, int key = CardFile::NameKey)
{
    QStringList names;
    files.card().setOrder(key, SeekFrom::Start);
    while (files.card().next() == Level::Benign)
        names << (key == CardFile::ContactKey ? files.card().buffer().contact : files.card().buffer().name);
    return names;
}

// Gives the rule number kept in the data file, for comparing directly with SortKey::RuleVersion or
// NoCaseCollationVersion; the value comes through a fresh RawSql on each call.
int fileRule()
{
    // The search index's mark rides above the rule.
    return RawSql().value(QStringLiteral("PRAGMA user_version")).toInt() & SqliteSearch::RuleMask;
}

// Runs the check command with no arguments, with its normal and its error output both written into
// the one string, and returns its exit status; the tests expect 0 and look for the summary text in
// the output.
int check(QString *output)
{
    QTextStream out(output), err(output);
    return runCheck({}, out, err);
}

} // namespace

class TestSortRule : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function. It drops the rebuild progress callback, so a rebuild in a
    // later test never calls a lambda that captured an earlier test's locals.
    void init() { setKeyRebuildProgress({}); }

    // The rule's order, in the program and as the data file keeps names and contacts.
    void namesSortByTheirFold_data()
    {
        // Each row lists its texts already in the expected order; the test shuffles them itself.
        QTest::addColumn<QStringList>("expected");
        // clang-format off
        QTest::newRow("accents with their letter") << QStringList{"Emile", "Émile Zola", "Ørsted", "ørsted", "Oslo",
                                                                  "Smithers", "Zoë"};
        // Case only breaks ties after the letters: baker falls between Adams and SMITH, and the
        // three spellings of smith come upper case first.
        QTest::newRow("case, then the text") << QStringList{"Adams", "baker", "SMITH", "Smith", "smith"};
        // Ligatures and sharp s sort as their letters spelled out: Æsop beside Aesop, the fi
        // ligature beside Finch, and Straße after Strasse.
        QTest::newRow("ligatures and sharp s") << QStringList{"Adams", "Aesop", "Æsop", "Finch", "ﬁnch", "Oeste",
                                                              "Œuvre", "Strasbourg", "Strasse", "Straße"};
        QTest::newRow("letters spelled out") << QStringList{"Dora", "Đorđe", "Lukas", "Łukasz", "Thor", "Þór", "Tom"};
        // Dotless ı and dotted İ fold with the plain i, so each Turkish spelling sits beside its
        // ASCII twin.
        QTest::newRow("Turkish i") << QStringList{"Isik", "Işık", "Istanbul", "İstanbul", "Izmir"};
        QTest::newRow("Greek") << QStringList{"Άλφα", "αλφα", "Βήτα", "ΣΟΦΙΑ", "σοφια", "σοφιας", "Ωμέγα", "ωμεγα"};
        QTest::newRow("Cyrillic") << QStringList{"Елена", "Ёлка", "Жанна", "Иван", "Йорк"};
        // Zoe followed by a combining diaeresis sorts with the precomposed Zoë, after Zoe and
        // before Zoey.
        QTest::newRow("combining sequences") << QStringList{"Zoe", "Zoe\u0308", "Zoë", "Zoey", "Zoe\u0308y"};
        // clang-format on
        // By code point: a letter above U+FFFF after the fullwidth ones, as in UTF-8.
        QTest::newRow("emoji and symbols") << QStringList{"Emile", "Zed", "☎ Phone", "Ａnna", "😀 Smile"};
    }
    // Reverses the expected list and then rotates it by half, so that no row arrives sorted. For
    // [a,b,c,d,e] the reversal gives e,d,c,b,a and the rotation by 2 gives c,b,a,e,d. The order is
    // then checked three ways: a stable sort with SortKey::compare, and reading back the data file
    // by its name key and by its contact key. Each card is stored with the same text as both name
    // and contact.
    void namesSortByTheirFold()
    {
        QFETCH(QStringList, expected);
        QStringList shuffled = expected;
        std::reverse(shuffled.begin(), shuffled.end());
        std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 2, shuffled.end());

        QStringList sorted = shuffled;
        // Stable, so texts that compare calls equal keep their shuffled order; the row then passes
        // only if compare puts every listed pair in the expected order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString &a, const QString &b) { return SortKey::compare(a, b) < 0; });
        QCOMPARE(sorted, expected);

        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        // Every test opens through cardRelations before touching files.card(); a result other than
        // Benign fails the test before any card is added.
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        for (const QString &name : shuffled)
            QVERIFY(addCard(files, name, name));
        QCOMPARE(namesInOrder(files), expected);
        QCOMPARE(namesInOrder(files, CardFile::ContactKey), expected);
    }

    // Equal texts go by card number, whichever was added first.
    void equalNamesGoByCardNumber()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        // Card two comes first because Emile sorts before Émile. The two identical Émile cards
        // then follow by card number, and the last check confirms that the numbers rise in the
        // order the cards were added.
        const qint32 first = addCard(files, "Émile", "one");
        addCard(files, "Emile", "two");
        const qint32 third = addCard(files, "Émile", "three");
        files.card().setOrder(CardFile::NameKey, SeekFrom::Start);
        QStringList seen;
        // Reads the contact field, since the names repeat and only the contacts tell the cards
        // apart.
        while (files.card().next() == Level::Benign)
            seen << files.card().buffer().contact;
        QCOMPARE(seen, (QStringList{"two", "one", "three"}));
        QVERIFY(first < third);
    }

    void locatorFindsFoldedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        // clang-format off
        QTest::newRow("em finds upper case first") << "em" << "EM";
        QTest::newRow("accent typed") << "ém" << "EM";
        QTest::newRow("emi finds the accented") << "emi" << "Émile";
        QTest::newRow("o finds slashed o") << "or" << "Ørsted";
        QTest::newRow("slashed o typed") << "ø" << "Ørsted";
        // ß folds to ss and the seek ignores case, so STRASS lands on Straße.
        QTest::newRow("ss finds sharp s") << "STRASS" << "Straße";
        // clang-format on
    }
    // setOrderAtText positions the name key at the first card sorting at or after the typed text,
    // and the next read must give the expected card. Six names are stored, Adams among them, so
    // the seek must pass over stored entries rather than stop at the first card.
    void locatorFindsFoldedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        for (const char *name : {"Zoë", "Straße", "Ørsted", "Émile", "EM", "Adams"})
            addCard(files, QString::fromUtf8(name));
        QCOMPARE(files.card().setOrderAtText(CardFile::NameKey, typed), Level::Benign);
        QCOMPARE(files.card().next(), Level::Benign);
        QCOMPARE(files.card().buffer().name, found);
    }

    // The fold's table of Latin letters gives what the rule gives: each letter alone, beside
    // ASCII, spelled out, and in random texts that mix them with combining marks and other scripts.
    void latinLettersFoldAsTheRuleDoes()
    {
        // Covers every code unit from U+0080 up to U+02FF, the last one before the combining
        // diacritical marks start at U+0300. Each is tried alone, between ASCII letters, and
        // doubled, so a fold that depends on its neighbours or on sitting at an edge is caught.
        for (char16_t c = 0x80; c < 0x300; ++c) {
            for (const QString &text : {QString(QChar(c)), "Ab" + QString(QChar(c)) + "Cd", QString(2, QChar(c))}) {
                // On a mismatch the message names the code point in four hex digits; for c = 0xE9
                // it reads U+00e9, followed by the text and both folds.
                if (SortKey::fold(text) != SortKey::foldByRule(text))
                    QFAIL(qPrintable(QString("U+%1 in \"%2\": %3, by the rule %4")
                                         .arg(int(c), 4, 16, QChar('0'))
                                         .arg(text, SortKey::fold(text), SortKey::foldByRule(text))));
            }
        }
        // The fixed seed 7 makes the 50,000 random texts, each built with randomAccentedText and
        // 8, the same on every run, so a failure can be reproduced.
        QRandomGenerator random(7);
        for (int i = 0; i < 50000; ++i) {
            const QString text = randomAccentedText(random, 8);
            QCOMPARE(SortKey::fold(text), SortKey::foldByRule(text));
        }
    }

    // The engine orders stored keys as the program compares texts. The benchmark runs the same
    // on 3,000,000 texts (bench/data, BM_SortKeyOrderMatchesEngine).
    void engineOrderIsTheProgramOrder()
    {
        // The data file is opened once in an inner scope so that it exists. The test then works
        // through RawSql on a temporary table: each text is stored beside its fold key, the engine
        // sorts on key and then text, and the rows are compared one by one with the program's
        // stable sort by SortKey::compare.
        TempWorkDir dir;
        ScriptedPresenter presenter;
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
        }
        QRandomGenerator random(20);
        QStringList texts;
        for (int i = 0; i < 200000; ++i)
            texts << randomAccentedText(random, 6);
        RawSql sql;
        QVERIFY(sql.exec("CREATE TEMP TABLE T (K TEXT NOT NULL, S TEXT NOT NULL)"));
        // One transaction around all 200,000 inserts, so they are committed together at COMMIT.
        QVERIFY(sql.exec("BEGIN"));
        SqliteStatement *add = sql.connection().prepare("INSERT INTO T VALUES (?1, ?2)");
        // std::as_const keeps the range loop from detaching the implicitly shared QStringList.
        for (const QString &text : std::as_const(texts)) {
            add->bindAll({SortKey::fold(text), text});
            QVERIFY(add->execute().ok());
        }
        QVERIFY(sql.exec("COMMIT"));
        std::stable_sort(texts.begin(), texts.end(),
                         [](const QString &a, const QString &b) { return SortKey::compare(a, b) < 0; });
        // Sorting by S after K gives texts with equal fold keys a fixed order; SortKey::compare
        // must break such ties the same way or the rows part.
        SqliteStatement *read = sql.connection().prepare("SELECT S FROM T ORDER BY K, S");
        qsizetype i = 0;
        while (read->next() == Statement::Step::Row) {
            const QString stored = read->value(0).toString();
            if (stored != texts.at(i))
                QFAIL(qPrintable(QString("at %1: engine %2, program %3").arg(i).arg(stored, texts.at(i))));
            ++i;
        }
        // Proves that the engine returned exactly as many rows as there are texts, none fewer.
        QCOMPARE(i, texts.size());
    }

    // At the first writable open a file sorted by the first rule is rebuilt in the new order,
    // keeping every card, phone and number; with phones whose card went, under a card for them.
    void firstRuleFileIsRebuiltAtTheFirstWritableOpen_data()
    {
        QTest::addColumn<bool>("withLinks");
        QTest::newRow("phones linked to cards") << true;
        QTest::newRow("before the links") << false;
    }
    // writeFirstRuleFile writes five cards in the first rule's order, with or without the phone
    // links. Raw SQL then adds three phones with foreign keys off: two on card 2 and one on card
    // 9, which does not exist. The open must rebuild the file without a message, report progress
    // and then its end, stamp the current rule, and keep the lost phone under a card of its own,
    // which sorts first.
    void firstRuleFileIsRebuiltAtTheFirstWritableOpen()
    {
        QFETCH(bool, withLinks);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        QVERIFY(writeFirstRuleFile({"Zoë", "Émile", "Adams", "Ørsted", "Smithers"}, withLinks));
        QVERIFY(RawSql().exec("PRAGMA foreign_keys=OFF; INSERT INTO Phone (PHONEID, CARDID, PHONE, PRIORITY) "
                              "VALUES (1, 2, '555', 'b'), (2, 2, '556', 'A'), (3, 9, 'lost', ' ')"));
        int ticks = 0;
        bool done = false;
        // A call with over set marks the end and any other call counts a tick; the void casts give
        // both arms of the conditional the same type.
        setKeyRebuildProgress([&](bool over) { over ? void(done = true) : void(++ticks); });

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(presenter.titles(), QStringList{});
        QVERIFY(ticks > 0 && done);
        QCOMPARE(fileRule(), SortKey::RuleVersion);
        QCOMPARE(namesInOrder(files),
                 (QStringList{"(phones without a card)", "Adams", "Émile", "Ørsted", "Smithers", "Zoë"}));
        // Card 2's two phones come back in the order the rebuilt phone key holds them, 556 before
        // 555.
        files.phone().setOrderAtCard(2);
        QStringList phones;
        while (files.phone().next() == Level::Benign && files.phone().buffer().cardId == 2)
            phones << files.phone().buffer().phone;
        QCOMPARE(phones, (QStringList{"556", "555"}));
        // The five written cards and the card made for the lost phone make six, so the added card
        // takes number 7; the check then counts 7 cards and all 3 phones, the lost one included.
        QCOMPARE(addCard(files, "Éclair"), 7); // numbering goes on after the kept numbers
        // mid(1, 3) skips the card for phones without a card, which sorts at index 0.
        QCOMPARE(namesInOrder(files).mid(1, 3), (QStringList{"Adams", "Éclair", "Émile"}));
        // Closes the files before the check command opens the data file itself.
        files.cardRelations().close();

        QString output;
        QCOMPARE(check(&output), 0);
        QVERIFY2(output.contains("no damage found; 7 cards, 3 phones"), qPrintable(output));
    }

    // While another station has it open, or when it cannot be written, the file stays as it is
    // and is read in its own order.
    void firstRuleFileIsReadAsItLiesWhenItCannotBeRebuilt_data()
    {
        QTest::addColumn<bool>("otherStation");
        QTest::addColumn<QString>("title");
        QTest::newRow("another station has it open") << true << "Phone Book in Use";
        QTest::newRow("marked read-only") << false << "Access Denied";
    }
    // Either a second raw connection holds the file open or the file is made readable only by its
    // owner; in both cases the open succeeds, but only after a message with the expected title.
    // The file is then read in its first-rule order, the locator seeks in that same order, and the
    // card file reports ReadOnly.
    void firstRuleFileIsReadAsItLiesWhenItCannotBeRebuilt()
    {
        QFETCH(bool, otherStation);
        QFETCH(QString, title);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        QVERIFY(writeFirstRuleFile({"Zoë", "Émile", "adams", "Ørsted"}));
        std::optional<RawSql> other;
        if (otherStation) {
            other.emplace();
            // The count query makes the other connection actually read the file rather than only
            // hold a handle; value gives the count as the string 4.
            QCOMPARE(other->value("SELECT count(*) FROM Name"), QString("4"));
        } else {
            QVERIFY(QFile::setPermissions(DataFile::path(), QFile::ReadOwner));
        }

        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QCOMPARE(presenter.titles().value(0), title);
            QCOMPARE(fatal.count(), 0);
            // The first rule's order: accented capitals after z.
            QCOMPARE(namesInOrder(files), (QStringList{"adams", "Zoë", "Émile", "Ørsted"}));
            // The seek uses the file's own order, so ZO still reaches Zoë even though Zoë sorts
            // before Émile there.
            QCOMPARE(files.card().setOrderAtText(CardFile::NameKey, "ZO"), Level::Benign);
            QCOMPARE(files.card().next(), Level::Benign);
            QCOMPARE(files.card().buffer().name, QString("Zoë"));
            QCOMPARE(files.card().openMode(), OpenMode::ReadOnly);
            files.cardRelations().close();
        }
        // Write permission returns and the other connection closes before the rule is read, so the
        // rule read is the one the earlier open left: still the old collation's.
        QVERIFY(QFile::setPermissions(DataFile::path(), QFile::ReadOwner | QFile::WriteOwner));
        other.reset();
        QCOMPARE(fileRule(), NoCaseCollationVersion);

        presenter.clear();
        // The same file opened again, with no other connection and with write permission, is
        // rebuilt without any message, so its names come back in the current rule's order.
        ThreadFiles later; // alone with it, and allowed to write: rebuilt
        QCOMPARE(later.cardRelations().open(), Level::Benign);
        QCOMPARE(presenter.titles(), QStringList{});
        QCOMPARE(namesInOrder(later), (QStringList{"adams", "Émile", "Ørsted", "Zoë"}));
    }

    // A program whose rule is older than the file's reads it, in the file's order, and writes
    // nothing.
    void fileOfANewerRuleOpensReadOnly()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            addCard(files, "Zoë");
            addCard(files, "Émile");
        }
        // Stamps the rule one past the program's own, which the next open must treat as written by
        // a newer program.
        QVERIFY(RawSql().exec(QStringLiteral("PRAGMA user_version = %1").arg(SortKey::RuleVersion + 1)));

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(presenter.titles().value(0), QString("Sorted by a Newer Program"));
        QVERIFY(presenter.shown().first().text.startsWith(
            "This phone book was sorted by a newer NORVA Phone Book, so this one "
            "opens NorvaPBK\\!Name read-only"));
        QCOMPARE(namesInOrder(files), (QStringList{"Émile", "Zoë"}));
        QCOMPARE(files.card().openMode(), OpenMode::ReadOnly);
        // The number is the one written by raw SQL, showing that the read-only open wrote nothing
        // to the file.
        QCOMPARE(fileRule(), SortKey::RuleVersion + 1);
    }

    // Another station raises the rule while this one has the file open for writing: the next
    // write stops, with its reason once, and nothing of the old order reaches the file.
    void ruleRaisedUnderARunningStationStopsItsWrites()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        const qint32 kept = addCard(files, "Émile");
        // The rule is raised by a separate connection while files still holds the data file open
        // for writing.
        QVERIFY(RawSql().exec(QStringLiteral("PRAGMA user_version = %1").arg(SortKey::RuleVersion + 1)));

        // The refused add returns 0 instead of a card number, and the presenter shows the reason.
        QCOMPARE(addCard(files, "Eve"), 0);
        QCOMPARE(presenter.titles().value(0), QString("Phone Book Sorted Again"));
        QVERIFY(presenter.shown().first().text.contains("Nothing more will be written"));

        // A change in a transaction is refused at its start, without another message.
        presenter.clear();
        // Puts the kept card's number in the buffer and refetches it, so the update that follows
        // is a change to an existing card rather than an insert.
        files.card().buffer().cardId = kept;
        QVERIFY(files.card().refetch().ok());
        files.card().buffer().name = "Changed";
        QVERIFY(files.cardRelations().update(UpdateOrigin::Program) != Level::Benign);
        QVERIFY(!presenter.titles().contains("Phone Book Sorted Again"));
        // Only the card added before the rule changed is in the file; neither Eve nor the changed
        // name reached it.
        QCOMPARE(namesInOrder(files), QStringList{"Émile"});
        files.cardRelations().close();

        QString output;
        QCOMPARE(check(&output), 0);
        QVERIFY2(output.contains("no damage found; 1 cards, 0 phones"), qPrintable(output));
    }
};

// Builds main on a core application without a GUI, running every private slot of TestSortRule.
QTEST_GUILESS_MAIN(TestSortRule)
#include "tst_sortrule.moc"
