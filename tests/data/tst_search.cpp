#include "data/CardFinder.h"
#include "data/CheckCommand.h"
#include "data/FindCommand.h"
#include "data/Search.h"
#include "data/SortKey.h"
#include "data/ThreadFiles.h"
#include "data/postgres/PostgresSearch.h"
#include "data/sqlite/SqliteCollation.h"
#include "data/sqlite/SqliteSearch.h"
#include "tests/support/CardRows.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace norva;
using namespace norva::test;

namespace {

struct Fixture {
    QString name, contact, address, notes;
    QStringList phones; // "number|type"
};

// Accents, Greek and Cyrillic, emoji, phones written five ways, notes over several lines.
const QList<Fixture> &fixture()
{
    static const QList<Fixture> cards{
        {"John Smith",
         "Mary Smith",
         "12 Elm Street",
         "Has the garage key.\r\nCall after six.",
         {"(555) 123-4567|Work"}},
        {"Émile Müller", "", "4 Straße der Pariser Kommune", "", {"+1 802 555 0143|Home"}},
        {"Ζωή Παπαδοπούλου", "Νίκος", "", "", {"210.555.7777|Mobile"}},
        {"Пётр Иванов", "", "", "Друг детства", {"8 (495) 123-45-67|"}},
        {"Cake Shop 🎂", "Zoë O'Brien", "", "Birthday cakes 🎉\r\nOpen Sundays", {"555 9876|Shop", "5559877|Fax"}},
        {"Near Far Ltd", "", "", "Keys: under the mat - NEAR the door", {}},
    };
    return cards;
}

qint32 addCard(ThreadFiles &files, const Fixture &card)
{
    files.card().clearBuffer();
    files.card().buffer().name = card.name;
    files.card().buffer().contact = card.contact;
    files.card().buffer().address = card.address;
    files.card().buffer().notes = card.notes;
    if (files.card().insert() != Level::Benign)
        return 0;
    const qint32 id = files.card().buffer().cardId;
    for (const QString &phone : card.phones) {
        files.phone().clearBuffer();
        files.phone().buffer().cardId = id;
        files.phone().buffer().phone = phone.section('|', 0, 0);
        files.phone().buffer().phoneType = phone.section('|', 1);
        if (files.phone().insert() != Level::Benign)
            return 0;
    }
    return id;
}

void writeFixture()
{
    ThreadFiles files;
    QCOMPARE(files.cardRelations().open(), Level::Benign);
    for (const Fixture &card : fixture())
        QVERIFY(addCard(files, card) != 0);
    files.cardRelations().close();
}

// The names of the cards a search finds, in the order found; "refused: why" when it is refused.
QStringList find(ThreadFiles &files, const QString &text, int pageSize = 2)
{
    QString why;
    const std::optional<Search::Query> query = Search::parse(text, &why);
    if (!query)
        return {"refused: " + why};
    QStringList names;
    QVariantList after;
    for (;;) {
        QList<FoundCard> found;
        const DriverError error = findCards(files.card(), files.phone(), *query, after, pageSize, &found);
        if (error)
            return {"error: " + error.errorText()};
        for (const FoundCard &card : found)
            names << card.name;
        if (found.size() < pageSize)
            return names;
        after = found.constLast().after;
    }
}

// The store as an earlier version left it: without the search index.
void dropIndex()
{
    RawSql raw;
    if (onTestServer()) {
        QVERIFY(raw.exec("DROP TABLE SearchWord"));
        QVERIFY(raw.exec(
            QString("UPDATE NorvaSchema SET VALUE = '%1' WHERE ITEM = 'sort rule'").arg(SortKey::RuleVersion)));
        QVERIFY(raw.exec("UPDATE NorvaSchema SET VALUE = '1' WHERE ITEM = 'schema'"));
        return;
    }
    QVERIFY(raw.exec("DROP TABLE CardSearch"));
    QVERIFY(raw.exec("DROP TABLE PhoneSearch"));
    QVERIFY(raw.exec(QString("PRAGMA user_version = %1").arg(SortKey::RuleVersion)));
}

// The sort rule as the store records it, with the index's mark.
int storedRule()
{
    return (onTestServer() ? RawSql().value("SELECT VALUE FROM NorvaSchema WHERE ITEM = 'sort rule'")
                           : RawSql().value("PRAGMA user_version"))
        .toInt();
}

// The index brought up to date with every card written so far: a write after them catches it up.
void catchUp()
{
    const int kept = std::exchange(SqliteSearch::pendingLimit(), 0);
    ThreadFiles files;
    QCOMPARE(files.cardRelations().open(), Level::Benign);
    const qint32 id = addCard(files, {"Qqqq", "", "", "", {}});
    files.card().buffer().cardId = id;
    QVERIFY(files.card().refetch().ok());
    QCOMPARE(files.cardRelations().deleteRecord(false), Level::Benign);
    files.cardRelations().close();
    SqliteSearch::pendingLimit() = kept;
    QCOMPARE(RawSql().value("SELECT count(*) FROM CardSearchPending WHERE NAME IS NULL"), QString("0"));
}

bool indexed()
{
    return storedRule() & (onTestServer() ? PostgresSearch::IndexedFlag : SqliteSearch::IndexedFlag);
}

CommandOutcome check()
{
    return runCommand(runCheck, {});
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TempWorkDir> m_serverFixture;

private slots:
    void cleanupTestCase() { m_serverFixture.reset(); }

    void findsWhatTheCardHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QString smith = "John Smith", emile = "Émile Müller", zoe = "Ζωή Παπαδοπούλου", petr = "Пётр Иванов",
                      cake = "Cake Shop 🎂", near = "Near Far Ltd";
        QTest::newRow("word prefixes in any order") << "smi joh" << QStringList{smith};
        QTest::newRow("no accents typed") << "emile" << QStringList{emile};
        QTest::newRow("capitals") << "MULLER" << QStringList{emile};
        QTest::newRow("sharp s as the name order has it") << "strasse" << QStringList{emile};
        QTest::newRow("Greek without its accents") << "ζωη" << QStringList{zoe};
        QTest::newRow("Cyrillic prefix") << "пет" << QStringList{petr};
        QTest::newRow("contact in Greek") << "ΝΙΚ" << QStringList{zoe};
        QTest::newRow("contact with apostrophe") << "o'brien" << QStringList{cake};
        QTest::newRow("emoji") << "🎂" << QStringList{cake};
        QTest::newRow("notes on a later line") << "sunday" << QStringList{cake};
        QTest::newRow("phrase across a line break") << "\"key call\"" << QStringList{smith};
        QTest::newRow("phrase in another order") << "\"call key\"" << QStringList{};
        QTest::newRow("phrase of whole words") << "\"garag\"" << QStringList{};
        QTest::newRow("address") << "elm" << QStringList{smith};
        QTest::newRow("phone type") << "mobile" << QStringList{zoe};
        QTest::newRow("digits run together") << "5551234" << QStringList{smith};
        QTest::newRow("digits spaced otherwise") << "555 12" << QStringList{smith};
        QTest::newRow("digits from a later group") << "1234567" << QStringList{smith, petr};
        QTest::newRow("last four digits") << "0143" << QStringList{emile};
        QTest::newRow("dotted number") << "2105557" << QStringList{zoe};
        QTest::newRow("dashed pairs") << "123-45" << QStringList{smith, petr};
        QTest::newRow("bare number") << "5559877" << QStringList{cake};
        QTest::newRow("several cards in name order") << "555" << QStringList{cake, emile, smith, zoe};
        QTest::newRow("every word must match") << "smith garage" << QStringList{smith};
        QTest::newRow("one word missing") << "smith sundays" << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        // What a user types that means something to the engine is searched as text.
        QTest::newRow("NEAR") << "NEAR" << QStringList{near};
        QTest::newRow("NEAR between words") << "mat NEAR door" << QStringList{near};
        QTest::newRow("minus") << "-mat" << QStringList{near};
        QTest::newRow("colon") << "keys:" << QStringList{near};
        QTest::newRow("column syntax") << "NAME:smith" << QStringList{};
        QTest::newRow("star") << "smi*" << QStringList{smith};
        QTest::newRow("unbalanced quote") << "\"garage key" << QStringList{smith};
        QTest::newRow("quote inside a word") << "o\"brien" << QStringList{cake};
        QTest::newRow("parentheses and caret") << "(smith) ^john" << QStringList{smith};
        QTest::newRow("only punctuation") << "-- * : \"\"" << QStringList{"refused: Type a word or a number to find."};
        QTest::newRow("10,000 characters") << QString(10000, 'a')
                                           << QStringList{"refused: The text to find is too long: at most 500 "
                                                          "characters."};
    }
    // The index (on the file with the cards changed since it caught up, and without; on a server
    // from the words' entries, and along the name order) and the scan of a file without it find
    // the same cards, in name order, page by page.
    void findsWhatTheCardHolds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // The rows only read; on a server, where each fixture is a schema of its own and each
        // connection a process, it is written once for them all.
        std::optional<TempWorkDir> dir;
        ScriptedPresenter presenter;
        if (!onTestServer() || !m_serverFixture) {
            if (onTestServer())
                m_serverFixture = std::make_unique<TempWorkDir>();
            else
                dir.emplace();
            writeFixture();
            QVERIFY(indexed());
        }
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QVERIFY(files.card().connection().hasSearchIndex());
            for (int pass = 0; pass < 2; ++pass) {
                // First with the cards noted and tested as they are, then from the index caught up.
                if (pass == 1 && !onTestServer())
                    catchUp();
                // A server's search reads the entries of a word few cards hold, then the name order.
                const int kept =
                    std::exchange(PostgresSearch::countLimit(), pass == 1 ? 0 : PostgresSearch::countLimit());
                const auto restore = qScopeGuard([&] { PostgresSearch::countLimit() = kept; });
                QCOMPARE(find(files, text), names);
            }
        }
        if (onTestServer())
            return; // the scan of a read-only file is the file's own
        dropIndex();
        QFile::setPermissions(DataFile::path(), QFileDevice::ReadOwner);
        ThreadFiles files;
        files.card().open();
        files.phone().open();
        QVERIFY(files.card().connection().isReadOnly());
        QVERIFY(!files.card().connection().hasSearchIndex());
        QCOMPARE(find(files, text), names);
    }

    void saysWhereItMatched_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("foundIn");
        QTest::newRow("name") << "joh"
                              << "Name: John Smith";
        QTest::newRow("notes on one line") << "garage"
                                           << "Notes: Has the garage key. Call after six.";
        QTest::newRow("phone as written") << "0143"
                                          << "Phone: +1 802 555 0143 (Home)";
        QTest::newRow("digits") << "8025550"
                                << "Phone: +1 802 555 0143 (Home)";
        QTest::newRow("contact") << "brien"
                                 << "Contact: Zoë O'Brien";
    }
    void saysWhereItMatched()
    {
        QFETCH(QString, text);
        QFETCH(QString, foundIn);
        TempWorkDir dir;
        writeFixture();
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QList<FoundCard> found;
        QVERIFY(findCards(files.card(), files.phone(), *Search::parse(text, nullptr), {}, 10, &found).ok());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().foundIn, foundIn);
    }

    void longNotesAreShownAroundTheMatch()
    {
        Search::CardText card;
        card.notes = QString("word ").repeated(40) + "the garage key\r\nis " + QString("more ").repeated(40);
        const QString shown = Search::foundIn(*Search::parse(u"garage", nullptr), card);
        QVERIFY2(shown.startsWith("Notes: …") && shown.endsWith("…") && shown.contains("the garage key is"),
                 qPrintable(shown));
        QVERIFY(shown.size() < 90);
    }

    // Another station's inserts, changes and deletes are in the index at once, and so are the
    // phones a deleted card takes with it. Primed cards are no results.
    void anotherStationsWritesAreFound_data()
    {
        QTest::addColumn<int>("pendingLimit");
        QTest::newRow("noted, the index behind") << 64;
        QTest::newRow("the index caught up at every write") << 0;
    }
    void anotherStationsWritesAreFound()
    {
        QFETCH(int, pendingLimit);
        const int kept = std::exchange(SqliteSearch::pendingLimit(), pendingLimit);
        const auto restore = qScopeGuard([&] { SqliteSearch::pendingLimit() = kept; });
        TempWorkDir dir;
        ScriptedPresenter presenter;
        writeFixture();
        ThreadFiles here, there;
        QCOMPARE(here.cardRelations().open(), Level::Benign);
        QCOMPARE(there.cardRelations().open(), Level::Benign);

        const qint32 added = addCard(there, {"Quentin Blake", "", "", "draws birds", {"(617) 555-2020|"}});
        QVERIFY(added);
        QCOMPARE(find(here, "birds"), QStringList{"Quentin Blake"});
        QCOMPARE(find(here, "6175552"), QStringList{"Quentin Blake"});

        there.card().buffer().cardId = added;
        QVERIFY(there.card().refetch().ok());
        there.card().buffer().notes = "paints cats";
        there.card().buffer().name = "Aaron Blake";
        QCOMPARE(there.cardRelations().update(), Level::Benign);
        QCOMPARE(find(here, "birds"), QStringList{});
        QCOMPARE(find(here, "cats"), QStringList{"Aaron Blake"});
        QCOMPARE(find(here, "555"),
                 QStringList({"Aaron Blake", "Cake Shop 🎂", "Émile Müller", "John Smith", "Ζωή Παπαδοπούλου"}));
        QCOMPARE(check().status, 0); // the phone's words follow the card's name

        // A phone of the card changed, one added, one deleted.
        there.phone().setOrderAtCard(added);
        QCOMPARE(there.phone().next(), Level::Benign);
        there.phone().buffer().phone = "(212) 555-3030";
        there.phone().buffer().phoneType = "Studio";
        QCOMPARE(there.phone().update(), Level::Benign);
        QCOMPARE(find(here, "6175552"), QStringList{});
        QCOMPARE(find(here, "studio 3030"), QStringList{"Aaron Blake"});
        QCOMPARE(find(here, "555 303"), QStringList{"Aaron Blake"});
        QVERIFY(there.phone().deleteCurrent().ok());
        QCOMPARE(find(here, "studio"), QStringList{});

        there.card().buffer().cardId = added;
        QVERIFY(there.card().refetch().ok());
        QCOMPARE(there.cardRelations().deleteRecord(false), Level::Benign);
        QCOMPARE(find(here, "cats"), QStringList{});
        QCOMPARE(find(here, "mobile"), QStringList{"Ζωή Παπαδοπούλου"});

        there.card().clearBuffer();
        QCOMPARE(there.card().primeAutoInc(), Level::Benign);
        QCOMPARE(find(here, "smith"), QStringList{"John Smith"});
        here.cardRelations().close();
        there.cardRelations().close();
        const CommandOutcome verdict = check();
        QVERIFY2(verdict.status == 0 && verdict.out.contains("no damage found"), qPrintable(verdict.out));
    }

    // A transaction that notes more rows than a save catches up with (an import, a copy)
    // brings the index up to date before it commits: neither the next save nor every search
    // pays for them.
    void aLargeTransactionLeavesTheIndexCaughtUp()
    {
        NORVA_FILE_ONLY();
        const int kept = std::exchange(SqliteSearch::pendingLimit(), 4);
        const auto restore = qScopeGuard([&] { SqliteSearch::pendingLimit() = kept; });
        TempWorkDir dir;
        ScriptedPresenter presenter;
        writeFixture();
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QVERIFY(files.connection().begin().ok());
        for (int i = 0; i < 10; ++i)
            QVERIFY(addCard(
                files,
                {QString("Imported %1").arg(i), "", "", "brought in", {"(555) 010-200" + QString::number(i) + "|"}}));
        QVERIFY(files.connection().commit().ok());
        QCOMPARE(RawSql().value(
                     "SELECT (SELECT count(*) FROM CardSearchPending) + (SELECT count(*) FROM PhoneSearchPending)"),
                 QString("0"));
        QCOMPARE(find(files, "brought").size(), 10);
        QCOMPARE(find(files, "5550102003"), QStringList{"Imported 3"});
    }

    // An import's transaction indexes what it adds at its commit, by the rows' numbers; what the
    // numbers cannot tell (a row below the highest, a row changed) has the index made again, and
    // a rollback leaves the saves after it noted as before.
    void anAddingTransactionLeavesTheIndexWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("numbered above the highest") << "above";
        QTest::newRow("numbered below the highest") << "below";
        QTest::newRow("with a card changed") << "changed";
        QTest::newRow("rolled back") << "rolled back";
    }
    void anAddingTransactionLeavesTheIndexWhole()
    {
        QFETCH(QString, how);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        writeFixture();
        if (!onTestServer())
            catchUp();
        const int kept = std::exchange(SqliteSearch::pendingLimit(), 1000);
        const auto restore = qScopeGuard([&] { SqliteSearch::pendingLimit() = kept; });
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        files.card().clearBuffer();
        files.card().buffer().cardId = 100;
        files.card().buffer().name = "Highest";
        QCOMPARE(files.card().insertAsNumbered(), Level::Benign);

        const auto noted = [] {
            return onTestServer() ? 0
                                  : RawSql()
                                        .value("SELECT (SELECT count(*) FROM CardSearchPending) + "
                                               "(SELECT count(*) FROM PhoneSearchPending)")
                                        .toInt();
        };
        const int notedBefore = noted();
        QVERIFY(files.connection().beginAdding().ok());
        files.card().clearBuffer();
        files.card().buffer().cardId = how == "below" ? 50 : 101;
        files.card().buffer().name = "Harbour Office";
        QCOMPARE(files.card().insertAsNumbered(), Level::Benign);
        QVERIFY(addPhone(files, files.card().buffer().cardId, "(555) 010-7788") != 0);
        if (how == "changed") {
            QVERIFY(readCard(files, 1));
            files.card().buffer().notes = "Keys at the harbour";
            QCOMPARE(files.card().update(), Level::Benign);
        }
        if (how == "rolled back") {
            files.connection().rollback();
            QVERIFY(addCard(files, {"Later Save", "", "", "noted", {}}) != 0);
            QVERIFY(onTestServer() || noted() > notedBefore);
            QCOMPARE(find(files, "harbour"), QStringList());
            QCOMPARE(find(files, "noted"), QStringList{"Later Save"});
        } else {
            QVERIFY(files.connection().commit().ok());
            QVERIFY(noted() <= notedBefore); // nothing left for the next save or every search
            QCOMPARE(find(files, "harbour"),
                     how == "changed" ? QStringList({"Harbour Office", "John Smith"}) : QStringList{"Harbour Office"});
            QCOMPARE(find(files, "5550107788"), QStringList{"Harbour Office"});
            QCOMPARE(find(files, "garage"), how == "changed" ? QStringList() : QStringList{"John Smith"});
        }
        files.cardRelations().close();
        QCOMPARE(check().status, 0);
    }

    // A writer that goes round the index (a tool of its own) leaves it behind the cards: the
    // check says so.
    void checkTellsAnIndexBehindTheCards()
    {
        TempWorkDir dir;
        const int kept = std::exchange(SqliteSearch::pendingLimit(), 0);
        const auto restore = qScopeGuard([&] { SqliteSearch::pendingLimit() = kept; });
        writeFixture();
        {
            // One write more: the index catches up with the fixture before it.
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QVERIFY(addCard(files, {"Last", "", "", "", {}}));
        }
        QCOMPARE(check().status, 0);
        if (onTestServer()) {
            QVERIFY(RawSql().exec("UPDATE Name SET NOTES = 'moved' WHERE NAME = 'John Smith'"));
        } else {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(DataFile::path()).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "UPDATE Name SET NOTES = 'moved' WHERE NAME = 'John Smith'", nullptr, nullptr,
                                  nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        const CommandOutcome verdict = check();
        QCOMPARE(verdict.status, 2);
        QVERIFY2(verdict.out.contains("the search index of the cards disagrees with them"), qPrintable(verdict.out));
    }

    // An earlier version gave the index every text folded, where now ASCII goes in as it is and
    // the tokenizer lowercases it: the same words either way, so changes and deletes of such
    // entries still take out what they put in.
    void anIndexOfFoldedTextsStaysWhole()
    {
        if (onTestServer())
            QSKIP("the file's index alone");
        TempWorkDir dir;
        writeFixture();
        catchUp();
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(DataFile::path()).constData(), &db), SQLITE_OK);
            QCOMPARE(registerFoldFunction(db), SQLITE_OK);
            QCOMPARE(SqliteSearch::registerFunctions(db), SQLITE_OK);
            for (const char *sql :
                 {"INSERT INTO CardSearch(CardSearch) VALUES ('delete-all')",
                  "INSERT INTO CardSearch(rowid, NAME, CONTACT, ADDRESS, ADDRESS2, ADDRESS3, NOTES) SELECT CARDID, "
                  "norva_fold(NAME), norva_fold(CONTACT), norva_fold(ADDRESS), norva_fold(ADDRESS2), "
                  "norva_fold(ADDRESS3), norva_fold(NOTES) FROM Name",
                  "INSERT INTO PhoneSearch(PhoneSearch) VALUES ('delete-all')",
                  "INSERT INTO PhoneSearch(rowid, PHONE, PHONETYPE, DIGITS) SELECT PHONEID, norva_fold(PHONE), "
                  "norva_fold(PHONETYPE), norva_phone_digits(PHONE) FROM Phone"})
                QVERIFY2(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
            sqlite3_close(db);
        }
        QCOMPARE(check().status, 0);
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QVERIFY(readCard(files, 1));
            files.card().buffer().name = "Jane Doe";
            files.card().buffer().notes = "Moved Away";
            QCOMPARE(files.card().update(), Level::Benign);
            QVERIFY(readCard(files, 6));
            QCOMPARE(files.cardRelations().deleteRecord(false), Level::Benign);
            catchUp();
            QCOMPARE(find(files, "JOHN"), QStringList());
            QCOMPARE(find(files, "garage"), QStringList());
            QCOMPARE(find(files, "near"), QStringList());
            QCOMPARE(find(files, "jane moved"), QStringList{"Jane Doe"});
        }
        QCOMPARE(check().status, 0);
    }

    // A store of an earlier version gets its index at its first writable open, in one go with
    // progress; earlier versions read the mark it leaves as a newer rule, and never write the
    // store without keeping the index.
    // A station that opened before the index was built learns of it at its next write. The
    // triggers it makes then go if that transaction rolls back: they are made again for the
    // next write, which the index hears of.
    void theIndexHearsOfWritesAfterARolledBackFirstOne()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        writeFixture();
        dropIndex();
        const int keptWait = std::exchange(stationWaits().transactionStartMs, 200);
        const auto restore = qScopeGuard([&] { stationWaits().transactionStartMs = keptWait; });
        ThreadFiles early;
        {
            RawSql writing; // another station in a write: the index cannot be built now
            QVERIFY(writing.exec("BEGIN IMMEDIATE"));
            QCOMPARE(early.cardRelations().open(), Level::Benign);
            QVERIFY(writing.exec("COMMIT"));
        }
        QVERIFY(!indexed());
        {
            ThreadFiles later; // builds it
            QCOMPARE(later.cardRelations().open(), Level::Benign);
        }
        QVERIFY(indexed());

        QVERIFY(early.connection().begin().ok());
        early.connection().rollback();
        QVERIFY(addCard(early, {"Quentin Blake", "", "", "draws birds", {"(617) 555-2020|"}}));
        QCOMPARE(find(early, "birds"), QStringList{"Quentin Blake"});
        early.cardRelations().close();
        QCOMPARE(check().status, 0);
    }

    void anOlderFileGetsItsIndexAtItsFirstWritableOpen()
    {
        TempWorkDir dir;
        writeFixture();
        dropIndex();
        QVERIFY(!indexed());
        int ticks = 0;
        bool done = false;
        setKeyRebuildProgress([&](bool over) { over ? void(done = true) : void(++ticks); });
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QVERIFY(files.card().connection().hasSearchIndex());
            QCOMPARE(find(files, "smi joh"), QStringList{"John Smith"});
        }
        setKeyRebuildProgress({});
        QVERIFY(ticks > 0 && done);
        QVERIFY(indexed());
        QVERIFY(storedRule() > SortKey::RuleVersion);
        QCOMPARE(check().status, 0);
    }

    void findPrintsOneLineACard_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::newRow("found") << QStringList{"smi", "joh"} << 0
                               << "John Smith\tMary Smith\t(555) 123-4567 (Work)\tName: John Smith\n";
        QTest::newRow("notes on one line") << QStringList{"garage"} << 0
                                           << "John Smith\tMary Smith\t(555) 123-4567 (Work)\tNotes: Has the garage "
                                              "key. Call after six.\n";
        QTest::newRow("a text that starts with a dash") << QStringList{"--", "-mat"} << 0
                                                        << "Near Far Ltd\t\t\tNotes: Keys: under the mat - NEAR the "
                                                           "door\n";
        QTest::newRow("nothing found") << QStringList{"zzz"} << 1 << "";
        QTest::newRow("nothing to search for") << QStringList{"***"} << 2 << "";
        QTest::newRow("no text") << QStringList{} << 2 << "";
    }
    void findPrintsOneLineACard()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        TempWorkDir dir;
        writeFixture();
        const CommandOutcome outcome = runCommand(runFind, args);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.err.isEmpty(), status != 2);
    }

    void findWithoutADataFileRefuses()
    {
        TempWorkDir dir;
        const CommandOutcome outcome = runCommand(runFind, {"smith"});
        QCOMPARE(outcome.status, 2);
        if (onTestServer())
            QCOMPARE(RawSql().value("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"),
                     QString("0"));
        else
            QVERIFY(!QFile::exists(DataFile::path()));
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
