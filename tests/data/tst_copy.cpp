/*
 * Tests the copy command, which moves a phone book from a data file to a server's database, back
 * to a file, and from file to file. Each test fills a source through ThreadFiles and reads it back
 * as one text with contents(). It then runs runCopy through runCommand and compares the exit
 * status, the output and the target's text with the source's. init makes a fresh work directory,
 * presenter and server schema for each test, and cleanup drops them, so every target starts empty.
 */
#include "data/CheckCommand.h"
#include "data/CopyCommand.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/TestServer.h"

#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

// Every complete row of both tables as text, in number order: what a copy must keep.
QString contents(const QString &location)
{
    // RawSql is built on the given location, so the text is read from that database with plain SQL
    // rather than through ThreadFiles.
    RawSql raw(location);
    const bool server = DataFile::isServer(location);
    // The server form takes FROM and WHERE from the caller, while the file form builds its own
    // ordered subquery with %3 as the table; for example, arg(cards, "CARDID", "Name") reads
    // "(SELECT group_concat(x, '|') FROM (SELECT … AS x FROM Name WHERE VERSION > 0 ORDER BY
    // CARDID))".
    const QString concat = server ? "string_agg(%1, '|' ORDER BY %2)"
                                  : "(SELECT group_concat(x, '|') FROM (SELECT %1 "
                                    "AS x FROM %3 WHERE VERSION > 0 ORDER BY %2))";
    // One card becomes its five columns joined by commas; the first filled card reads "1,Zoë,line
    // one\r\nline two,zoe,1".
    const QString cards = "CARDID || ',' || NAME || ',' || NOTES || ',' || NAME_KEY || ',' || VERSION";
    const QString phones = "PHONEID || ',' || CARDID || ',' || PHONE || ',' || PRIORITY_KEY || ',' || VERSION";
    // The two tables are joined with "#", so a change in either one makes the whole text differ.
    return raw.value(QString("SELECT ")
                     + (server ? concat.arg(cards, "CARDID") + " FROM Name WHERE VERSION > 0"
                               : concat.arg(cards, "CARDID", "Name")))
        + "#"
        + raw.value(QString("SELECT ")
                    + (server ? concat.arg(phones, "PHONEID") + " FROM Phone WHERE VERSION > 0"
                              : concat.arg(phones, "PHONEID", "Phone")));
}

} // namespace

// norvapbk copy between a data file and a server's database, both ways, and file to file.
class TestCopy : public QObject {
    Q_OBJECT
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<ScriptedPresenter> m_presenter;
    // Name of the server schema made for the current test; init fails the test when it comes back
    // empty.
    QString m_schema;

    // A phone book with gaps in its numbers, texts COPY must escape, and a card on a form.
    void fill(const QString &location)
    {
        // The location is set before ThreadFiles is built, so the files open there; it is cleared
        // at the end so the next user starts unbound.
        DataFile::setLocation(location);
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        // Each of the four cards gets one phone, numbered "555-" plus the first two characters of
        // its name.
        for (const QString &name : QStringList{"Zoë", "gone", "Slash\\back", "Émile"}) {
            files.card().clearBuffer();
            files.card().buffer().name = name;
            files.card().buffer().notes = "line one\r\nline two";
            QCOMPARE(files.card().insert(), Level::Benign);
            files.phone().clearBuffer();
            // The insert has just put the new card's number into the card buffer, and the phone is
            // linked to it.
            files.phone().buffer().cardId = files.card().buffer().cardId;
            files.phone().buffer().phone = "555-" + name.left(2);
            files.phone().buffer().priority = "1";
            QCOMPARE(files.phone().insert(), Level::Benign);
        }
        // Card 2, "gone", is reread and deleted together with its phone, which leaves numbers 1, 3
        // and 4 and three phones.
        files.card().buffer().cardId = 2;
        QVERIFY(files.card().refetch().ok());
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Benign);
        files.card().clearBuffer();
        QCOMPARE(files.card().primeAutoInc(), Level::Benign); // on a form: not copied
        DataFile::setLocation({});
    }

private slots:
    void initTestCase() { NORVA_NEEDS_TEST_SERVER(); }
    void init()
    {
        m_dir = std::make_unique<TempWorkDir>();
        m_presenter = std::make_unique<ScriptedPresenter>();
        m_schema = createTestSchema();
        QVERIFY(!m_schema.isEmpty());
    }
    void cleanup()
    {
        DataFile::setLocation({});
        dropTestSchema(m_schema);
        m_presenter.reset();
        m_dir.reset();
    }

    void copiesKeepEveryNumberBothWays()
    {
        // The filled file, the server schema, a file for the way back, and a file for a
        // file-to-file copy.
        const QString file = m_dir->file("first.db"), server = testServerUri("postgres", m_schema),
                      back = m_dir->file("back.db"), again = m_dir->file("again.db");
        fill(file);
        const QString original = contents(file);
        // Checks the fixture itself: card 1 comes first, then card 3 after the gap, with CR LF and
        // the backslash kept.
        QVERIFY2(original.startsWith("1,Zoë,line one\r\nline two,zoe,1|3,Slash\\back"), qPrintable(original));

        CommandOutcome outcome = runCommand(runCopy, {file, server});
        QCOMPARE(outcome.status, 0);
        // Three cards and three phones: the four filled, less the deleted one.
        QVERIFY2(outcome.out.startsWith("copied 3 cards and 3 phones from"), qPrintable(outcome.out + outcome.err));
        QCOMPARE(contents(server), original);
        // Its keys and the phones' link to their cards made again after the rows.
        const CommandOutcome checked = runCommand(runCheck, {server});
        QVERIFY2(checked.out.endsWith("no damage found; 3 cards, 3 phones.\n"), qPrintable(checked.out + checked.err));
        // Each hop is compared with the first file's text, so a loss at any step fails the test.
        QCOMPARE(runCommand(runCopy, {server, back}).status, 0);
        QCOMPARE(contents(back), original);
        QCOMPARE(runCommand(runCopy, {back, again}).status, 0);
        QCOMPARE(contents(again), original);

        // Numbering on the server goes on after the copied numbers.
        DataFile::setLocation(server);
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        files.card().clearBuffer();
        files.card().buffer().name = "Next";
        QCOMPARE(files.card().insert(), Level::Benign);
        // Numbers 1, 3 and 4 were copied, so the next card gets 5, the highest copied number plus
        // one, and not a reused 2 or a fresh 1.
        QCOMPARE(files.card().buffer().cardId, 5);
    }

    void targetWithCardsIsRefusedAndKept_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void targetWithCardsIsRefusedAndKept()
    {
        QFETCH(bool, toServer);
        const QString source = m_dir->file("source.db");
        const QString target = toServer ? testServerUri("postgres", m_schema) : m_dir->file("target.db");
        fill(source);
        // Both are filled alike, so the target already holds cards when the copy starts.
        fill(target);
        const QString before = contents(target);
        const CommandOutcome outcome = runCommand(runCopy, {source, target});
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.err.contains("already holds cards"), qPrintable(outcome.err));
        // The target's text is unchanged, so the refusal comes before anything is written.
        QCOMPARE(contents(target), before);
    }

    void badArgumentsAreRefused()
    {
        // A single argument is refused with status 2.
        QCOMPARE(runCommand(runCopy, {"only-one.db"}).status, 2);
        const CommandOutcome missing = runCommand(runCopy, {m_dir->file("none.db"), m_dir->file("to.db")});
        QCOMPARE(missing.status, 2);
        QVERIFY(missing.err.contains("no such file"));
        // A missing source must not leave an empty target file behind.
        QVERIFY(!QFile::exists(m_dir->file("to.db")));
    }
};

QTEST_GUILESS_MAIN(TestCopy)
#include "tst_copy.moc"
