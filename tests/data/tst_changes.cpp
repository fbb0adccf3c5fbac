#include "data/CheckCommand.h"
#include "data/ThreadFiles.h"
#include "tests/support/CardRows.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextStream>
#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

int phonesOf(ThreadFiles &files, qint32 cardId)
{
    int count = 0;
    files.phone().setOrderAtCard(cardId);
    while (files.phone().next() == Level::Benign && files.phone().buffer().cardId == cardId)
        ++count;
    return count;
}

// Run as another station: change the name of a card and leave.
int childUpdate(qint32 cardId, const QString &name)
{
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign || !readCard(files, cardId))
        return 2;
    files.card().buffer().name = name;
    return files.cardRelations().update(UpdateOrigin::Program) == Level::Benign ? 0 : 3;
}

// Run as another station until it is killed: cards saved with a phone ("saved N"), and cards
// primed with two phones, as an insert form does before it is saved ("primed N"). With hold,
// one primed card, then it waits for its standard input to close.
int childStation(bool hold)
{
    QTextStream out(stdout);
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign)
        return 2;
    for (int round = 0;; ++round) {
        if (!hold) {
            // As the insert form saves: the card primed, its phone added, then the card
            // written over its prime, so that a kill anywhere leaves it whole or primed.
            files.card().clearBuffer();
            if (files.card().primeAutoInc() != Level::Benign)
                return 3;
            const qint32 saved = files.card().buffer().cardId;
            if (addPhone(files, saved, "555-1") == 0)
                return 3;
            files.card().buffer().name = QStringLiteral("Saved %1").arg(round);
            if (files.card().insert() != Level::Benign)
                return 3;
            out << "saved " << saved << Qt::endl;
        }
        files.card().clearBuffer();
        if (files.card().primeAutoInc() != Level::Benign)
            return 4;
        const qint32 primed = files.card().buffer().cardId;
        addPhone(files, primed, "555-2");
        addPhone(files, primed, "555-3");
        out << "primed " << primed << Qt::endl;
        if (hold) {
            QFile in;
            in.open(stdin, QIODevice::ReadOnly);
            in.readAll();
            return 0;
        }
        // The form is left, and the next card gets a prime of its own.
        files.cardRelations().close();
        if (files.cardRelations().open() != Level::Benign)
            return 5;
    }
}

// Starts this test program as another station; the words it says come back one per line.
bool startStation(QProcess &child, const char *mode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NORVA_CHILD_STATION", mode);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QDir::currentPath());
    child.start(QCoreApplication::applicationFilePath(), QStringList{});
    return child.waitForStarted();
}

QString nextLine(QProcess &child)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000))
            return {};
    }
    return QString::fromUtf8(child.readLine()).trimmed();
}

} // namespace

// Each test: a fresh data file with two stations on it, each with its files open, and the
// messages either one shows.
class TestChanges : public QObject {
    Q_OBJECT
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<ScriptedPresenter> m_presenter;
    std::unique_ptr<ThreadFiles> m_mine, m_theirs;

    ScriptedPresenter &presenter() { return *m_presenter; }
    ThreadFiles &mine() { return *m_mine; }
    ThreadFiles &theirs() { return *m_theirs; }

private slots:
    // Waits for another station that a test makes wait out: a tenth of the program's.
    void initTestCase()
    {
        if (onTestServer())
            NORVA_NEEDS_TEST_SERVER();
        stationWaits().transactionStartMs = 200;
        stationWaits().lockRecoveryMs = 100;
    }

    void init()
    {
        m_dir = std::make_unique<TempWorkDir>();
        m_presenter = std::make_unique<ScriptedPresenter>();
        m_mine = std::make_unique<ThreadFiles>();
        m_theirs = std::make_unique<ThreadFiles>();
        QCOMPARE(mine().cardRelations().open(), Level::Benign);
        QCOMPARE(theirs().cardRelations().open(), Level::Benign);
    }
    void cleanup()
    {
        m_theirs.reset();
        m_mine.reset();
        m_presenter.reset();
        m_dir.reset();
    }

    void numbersFollowTheHighest()
    {
        QCOMPARE(addCard(mine(), "one"), 1);
        QCOMPARE(addPhone(mine(), 1, "555"), 1); // first phone too
        QCOMPARE(addCard(mine(), "two"), 2);
        for (int i = 3; i <= 5; ++i)
            addCard(mine(), "x");
        for (qint32 id : {3, 4}) {
            QVERIFY(readCard(mine(), id));
            QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Benign);
        }
        QCOMPARE(addCard(mine(), "six"), 6); // cards 1, 2, 5 are left
        QVERIFY(readCard(mine(), 6));
        QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Benign);
        // A server never hands a number out twice; the file gives the highest's next again.
        QCOMPARE(addCard(mine(), "six again"), onTestServer() ? 7 : 6);
    }

    void primedRecordIsWrittenOver()
    {
        mine().card().clearBuffer();
        QCOMPARE(mine().card().primeAutoInc(), Level::Benign);
        QVERIFY(mine().card().isPrimed());
        QCOMPARE(mine().card().buffer().cardId, 1);
        // the number is taken at once: another station gets the next one
        QCOMPARE(addCard(theirs(), "Other"), 2);

        mine().card().buffer().name = "Mine";
        mine().card().buffer().notes = "line one\r\nline two";
        QCOMPARE(mine().card().insert(), Level::Benign);
        QVERIFY(!mine().card().isPrimed());
        QCOMPARE(mine().card().recordCount(), 2);
        QVERIFY(readCard(theirs(), 1));
        QCOMPARE(theirs().card().buffer().name, QString("Mine"));
        QCOMPARE(theirs().card().buffer().notes, QString("line one\r\nline two"));
    }

    void writesInsideAReadScopeCommitOnTheirOwn()
    {
        const qint32 first = addCard(mine(), "First");
        {
            ReadScope together(mine().connection());
            QCOMPARE(phonesOf(mine(), first), 0); // the read transaction is open now
            const qint32 second = addCard(mine(), "Second");
            QVERIFY(second != 0);
            QVERIFY(readCard(theirs(), second)); // committed already, not at the scope's end
            addPhone(mine(), second, "555-0100");
            QCOMPARE(phonesOf(mine(), second), 1);
            QCOMPARE(phonesOf(theirs(), second), 1);
        }
        // And a write transaction after the scope starts cleanly.
        mine().card().buffer().cardId = first;
        QVERIFY(readCard(mine(), first));
        QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Benign);
        QVERIFY(!readCard(theirs(), first));
    }

    void primedNumberTakenByAnotherStationIsNotOverwritten()
    {
        const qint32 card = addCard(mine(), "Owner");
        mine().phone().clearBuffer();
        mine().phone().buffer().cardId = card;
        QCOMPARE(mine().phone().primeAutoInc(), Level::Benign);
        const qint32 primed = mine().phone().buffer().phoneId;

        // The other station deletes the blank phone it sees and adds one that takes its number.
        theirs().phone().buffer().phoneId = primed;
        QVERIFY(theirs().phone().refetch().ok());
        QCOMPARE(theirs().phoneRelations().deleteRecord(false), Level::Benign);
        const qint32 taken = addPhone(theirs(), card, "theirs");
        QCOMPARE(taken == primed, !onTestServer()); // a server never gives a number twice

        mine().phone().buffer().phone = "mine";
        if (onTestServer()) {
            // Its number is still its own: the phone is saved under it, beside theirs.
            QCOMPARE(mine().phone().insert(), Level::Benign);
            QCOMPARE(phonesOf(theirs(), card), 2);
            return;
        }
        QCOMPARE(mine().phone().insert(), Level::Notify);
        // the phone went: no duplicate of ours, but another station's deletion
        QCOMPARE(presenter().titles(), QStringList{"Record Retrieval Error"});
        QCOMPARE(presenter().last().text,
                 QString("The record you were working on in the NorvaPBK\\!Phone file was changed or deleted by "
                         "another station."));
        theirs().phone().buffer().phoneId = taken;
        QVERIFY(theirs().phone().refetch().ok());
        QCOMPARE(theirs().phone().buffer().phone, QString("theirs"));
    }

    void deleteCascadesToPhones()
    {
        const qint32 card = addCard(mine(), "Gone");
        const qint32 kept = addCard(mine(), "Kept");
        for (const char *number : {"1", "2", "3"})
            addPhone(mine(), card, number);
        addPhone(mine(), kept, "9");

        // No to "Confirm Delete" removes nothing
        presenter().answerNext(2);
        QVERIFY(readCard(mine(), card));
        QCOMPARE(mine().cardRelations().deleteRecord(true), Level::Cancel);
        QCOMPARE(presenter().titles(), QStringList{"Confirm Delete"});
        QCOMPARE(mine().card().recordCount(), 2);
        QCOMPARE(mine().phone().recordCount(), 4);

        presenter().answerNext(1);
        QVERIFY(readCard(mine(), card));
        QCOMPARE(mine().cardRelations().deleteRecord(true), Level::Benign);
        QCOMPARE(mine().card().recordCount(), 1);
        QCOMPARE(phonesOf(mine(), card), 0);
        QCOMPARE(phonesOf(mine(), kept), 1);
    }

    void failedPhoneDeleteRollsEverythingBack()
    {
        const qint32 card = addCard(mine(), "Whole");
        addPhone(mine(), card, "1");
        const qint32 stuck = addPhone(mine(), card, "2");
        addPhone(mine(), card, "3");
        const QByteArray trigger =
            (onTestServer() ? QString("CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                                      "OLD.PHONEID = %1 THEN RAISE EXCEPTION 'phone is protected'; END IF; RETURN "
                                      "OLD; END $$; CREATE TRIGGER keep BEFORE DELETE ON Phone FOR EACH ROW EXECUTE "
                                      "FUNCTION keep()")
                            : QString("CREATE TRIGGER keep BEFORE DELETE ON Phone WHEN OLD.PHONEID = %1 "
                                      "BEGIN SELECT RAISE(ABORT, 'phone is protected'); END"))
                .arg(stuck)
                .toUtf8();
        QVERIFY(RawSql().exec(trigger));

        QVERIFY(readCard(mine(), card));
        QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter().titles(), QStringList{"Record was not deleted"});
        QVERIFY(presenter().shown().first().text.contains("NorvaPBK\\!Phone"));
        QVERIFY(presenter().shown().first().text.contains(onTestServer() ? "phone is protected"
                                                                         : "(File System Error (90))"));
        QVERIFY(readCard(mine(), card));
        QCOMPARE(phonesOf(mine(), card), 3);
        QVERIFY(!mine().connection().inTransaction());
    }

    void failedCardDeleteAsksToRetry()
    {
        NORVA_FILE_ONLY();
        const qint32 card = addCard(mine(), "Stubborn");
        addPhone(mine(), card, "1");
        QVERIFY(RawSql().exec("CREATE TRIGGER keep BEFORE DELETE ON Name "
                              "BEGIN SELECT RAISE(ABORT, 'card is protected'); END"));
        // every message box takes an answer: OK, Yes (try again), OK, No (give up)
        for (int button : {1, 1, 1, 2})
            presenter().answerNext(button);
        QVERIFY(readCard(mine(), card));
        QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter().titles(),
                 (QStringList{"Record was not deleted", "Record Delete Error", "Record was not deleted",
                              "Record Delete Error"}));
        QCOMPARE(phonesOf(mine(), card), 1);
    }

    void busyFileCancelsTheTransaction()
    {
        NORVA_FILE_ONLY();
        const qint32 card = addCard(mine(), "Busy");
        QVERIFY(!theirs().connection().begin());
        QVERIFY(readCard(mine(), card));
        QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter().titles(), QStringList{"Transaction cancelled"});
        QCOMPARE(presenter().last().text,
                 QString("Error: (Record Is Already Held (43)) attempting to frame the "
                         "transaction on NorvaPBK\\!Name."));
        theirs().connection().rollback();
        QVERIFY(readCard(mine(), card));
    }

    void failedUpdateMaySaveAgain_data()
    {
        QTest::addColumn<bool>("commitFails"); // else the transaction cannot start
        QTest::addColumn<QString>("message");
        QTest::newRow("file busy") << false << "Transaction cancelled";
        QTest::newRow("commit fails") << true << "Record was not updated";
    }
    // Not a conflict: the buffer keeps the user's values, and saving again after the obstacle
    // has gone succeeds rather than report a change by another station.
    void failedUpdateMaySaveAgain()
    {
        QFETCH(bool, commitFails);
        QFETCH(QString, message);
        if (!commitFails)
            NORVA_FILE_ONLY(); // a server has no lock on the whole store
        const qint32 card = addCard(mine(), "Before");
        QVERIFY(readCard(mine(), card));
        mine().card().buffer().name = "After";

        if (commitFails)
            mine().connection().refuseCommits(true);
        else
            QVERIFY(!theirs().connection().begin());
        QCOMPARE(mine().cardRelations().update(UpdateOrigin::Form), Level::User);
        QCOMPARE(presenter().titles(), QStringList{message});
        QCOMPARE(mine().card().buffer().name, QString("After"));
        QVERIFY(!mine().connection().inTransaction());

        if (commitFails)
            mine().connection().refuseCommits(false);
        else
            theirs().connection().rollback();
        presenter().clear();
        QCOMPARE(mine().cardRelations().update(UpdateOrigin::Form), Level::Benign);
        QVERIFY(presenter().shown().isEmpty());
        QVERIFY(readCard(theirs(), card));
        QCOMPARE(theirs().card().buffer().name, QString("After"));
    }

    void deleteWithTheFilesClosedIsRefused()
    {
        mine().cardRelations().close();
        mine().card().buffer().cardId = 1;
        QCOMPARE(mine().cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter().titles(), QStringList{"Transaction cancelled"});
    }

    // Another station deletes the card while this one adds a phone to it: the phone is refused
    // as a change by another station, and no phone is left without its card.
    void phoneOfADeletedCardIsRefused_data()
    {
        QTest::addColumn<bool>("primed");
        QTest::newRow("primed") << true;
        QTest::newRow("added in one go") << false;
    }
    void phoneOfADeletedCardIsRefused()
    {
        QFETCH(bool, primed);
        const qint32 card = addCard(mine(), "Doomed");
        QVERIFY(readCard(theirs(), card));
        QCOMPARE(theirs().cardRelations().deleteRecord(false), Level::Benign);

        mine().phone().clearBuffer();
        mine().phone().buffer().cardId = card;
        mine().phone().buffer().phone = "555";
        QCOMPARE(primed ? mine().phone().primeAutoInc() : mine().phone().insert(), Level::Notify);
        QCOMPARE(presenter().titles(), QStringList{"Record Retrieval Error"});
        // the card went: the message names the card file, where the change was
        QVERIFY2(
            presenter().last().text.contains("in the NorvaPBK\\!Name file was changed or deleted by another station"),
            qPrintable(presenter().last().text));
        QCOMPARE(mine().phone().recordCount(), 0);
    }

    // A phone primed on a card that another station then deletes goes with the card.
    void deletedCardTakesAPhonePrimedMeanwhile()
    {
        const qint32 card = addCard(mine(), "Doomed");
        mine().phone().clearBuffer();
        mine().phone().buffer().cardId = card;
        QCOMPARE(mine().phone().primeAutoInc(), Level::Benign);
        QVERIFY(RawSql().exec(QString("DELETE FROM Name WHERE CARDID = %1").arg(card)));
        QCOMPARE(theirs().phone().recordCount(), 0);
        mine().phone().buffer().phone = "555";
        QCOMPARE(mine().phone().insert(), Level::Notify); // written over nothing, then refused
        QCOMPARE(theirs().phone().recordCount(), 0);
    }

    void numbersStopAtTheLargestLong()
    {
        QVERIFY(RawSql().exec(
            "INSERT INTO Name (CARDID, NAME, NAME_KEY, CONTACT_KEY) VALUES (2147483647, 'Last', 'last', '')"));
        presenter().script({1, 2}); // try again, then give up
        QCOMPARE(addCard(mine(), "One too many"), 0);
        QCOMPARE(presenter().titles(), (QStringList{"Auto Increment Error", "Auto Increment Error"}));
        QVERIFY(presenter().last().text.contains("|Key: CARD:IdKey|"));
        QCOMPARE(mine().card().recordCount(), 1);
        QVERIFY(!readCard(mine(), -2147483647 - 1));
    }

    // A blank primed card left by a killed station is removed at a later open once it is a day
    // old; a card being filled in now, or one that holds phones, stays.
    void leftoverPrimedCardsGoAfterADay()
    {
        const auto prime = [this] {
            mine().card().clearBuffer();
            mine().card().primeAutoInc();
            const qint32 id = mine().card().buffer().cardId;
            mine().cardRelations().close(); // the next prime numbers afresh
            mine().cardRelations().open();
            return id;
        };
        const qint32 left = prime();
        const qint32 filling = prime();
        const qint32 withPhone = prime();
        addPhone(mine(), withPhone, "555");
        const qint64 twoDaysAgo = QDateTime::currentSecsSinceEpoch() - 2 * 24 * 60 * 60;
        QVERIFY(RawSql().exec(QString("UPDATE Name SET VERSION = %1 WHERE CARDID IN (%2, %3)")
                                  .arg(-twoDaysAgo)
                                  .arg(left)
                                  .arg(withPhone)));

        ThreadFiles later;
        QCOMPARE(later.cardRelations().open(), Level::Benign);
        QVERIFY(!readCard(later, left));
        QVERIFY(readCard(later, filling));
        QVERIFY(readCard(later, withPhone));
        QVERIFY(presenter().shown().isEmpty());
    }

    // A card being entered on a running station keeps its phones whatever other stations open;
    // once its station is killed, the next open removes it with them, and meanwhile the check
    // counts neither.
    void killedStationsPrimedCardGoesWithItsPhones()
    {
        NORVA_FILE_ONLY();
        const qint32 saved = addCard(mine(), "Saved");
        addPhone(mine(), saved, "555-0");
        QProcess child;
        QVERIFY(startStation(child, "hold"));
        const QString line = nextLine(child);
        QVERIFY2(line.startsWith("primed "), qPrintable(line + child.readAllStandardError()));
        const qint32 primed = line.section(' ', 1).toInt();

        {
            ThreadFiles later;
            QCOMPARE(later.cardRelations().open(), Level::Benign);
            QVERIFY(readCard(later, primed));
            QCOMPARE(phonesOf(later, primed), 2);
        }
        const CommandOutcome checked = runCommand(runCheck, {});
        QVERIFY2(checked.out.endsWith("no damage found; 1 cards, 1 phones.\n"), qPrintable(checked.out));

        child.kill();
        QVERIFY(child.waitForFinished());
        ThreadFiles later;
        QCOMPARE(later.cardRelations().open(), Level::Benign);
        QVERIFY(!readCard(later, primed));
        QCOMPARE(RawSql().value("SELECT count(*) FROM Phone"), QString("1"));
        QVERIFY(readCard(later, saved));
        QVERIFY(presenter().shown().isEmpty());
    }

    // Stations killed at random points lose nothing they saved and leave no primed card, nor
    // a phone of one, behind them.
    void stationsKilledAtRandomPointsLeaveNothingPrimed()
    {
        NORVA_FILE_ONLY();
        QRandomGenerator random(23);
        QList<qint32> saved;
        for (int kill = 0; kill < 6; ++kill) {
            QProcess child;
            QVERIFY(startStation(child, "loop"));
            const int lines = 1 + random.bounded(30);
            for (int i = 0; i < lines; ++i) {
                const QString line = nextLine(child);
                QVERIFY2(!line.isEmpty(), qPrintable(child.readAllStandardError()));
                if (line.startsWith("saved "))
                    saved << line.section(' ', 1).toInt();
            }
            child.kill();
            QVERIFY(child.waitForFinished());
        }
        ThreadFiles later;
        QCOMPARE(later.cardRelations().open(), Level::Benign);
        for (qint32 card : std::as_const(saved)) {
            QVERIFY(readCard(later, card));
            QCOMPARE(phonesOf(later, card), 1);
        }
        RawSql raw;
        QCOMPARE(raw.value("SELECT count(*) FROM Name WHERE VERSION <= 0"), QString("0"));
        QCOMPARE(raw.value("SELECT count(*) FROM Phone WHERE CARDID NOT IN (SELECT CARDID FROM Name)"), QString("0"));
        // Cards saved after the last line read are there too, each whole.
        QCOMPARE(raw.value("SELECT count(*) FROM Name WHERE NAME NOT LIKE 'Saved %'"), QString("0"));
        QCOMPARE(
            raw.value(
                "SELECT count(*) FROM Name WHERE (SELECT count(*) FROM Phone WHERE Phone.CARDID = Name.CARDID) <> 1"),
            QString("0"));
    }

    // Another station deletes the card this one is entering, and the next card takes its
    // number: saving says the card went, not that its key is a duplicate.
    void primedCardDeletedAndItsNumberTaken()
    {
        mine().card().clearBuffer();
        QCOMPARE(mine().card().primeAutoInc(), Level::Benign);
        const qint32 primed = mine().card().buffer().cardId;
        QVERIFY(RawSql().exec(QString("DELETE FROM Name WHERE CARDID = %1").arg(primed)));
        if (onTestServer()) {
            // A server gives the number to nobody else: the card is saved under it again.
            QVERIFY(addCard(theirs(), "Theirs") != primed);
            mine().card().buffer().name = "Mine";
            QCOMPARE(mine().card().insert(), Level::Benign);
            QVERIFY(readCard(theirs(), primed));
            QCOMPARE(theirs().card().buffer().name, QString("Mine"));
            return;
        }
        QCOMPARE(addCard(theirs(), "Theirs"), primed);
        mine().card().buffer().name = "Mine";
        QCOMPARE(mine().card().insert(), Level::Notify);
        QCOMPARE(presenter().titles(), QStringList{"Record Retrieval Error"});
        QVERIFY(presenter().last().text.contains("changed or deleted by another station"));
        QVERIFY(readCard(theirs(), primed));
        QCOMPARE(theirs().card().buffer().name, QString("Theirs"));
    }

    void secondStationToSaveSeesTheFirstOnesValues_data()
    {
        QTest::addColumn<bool>("otherProcess");
        QTest::newRow("two threads") << false;
        QTest::newRow("two processes") << true;
    }
    void secondStationToSaveSeesTheFirstOnesValues()
    {
        QFETCH(bool, otherProcess);
        const qint32 card = addCard(mine(), "Original");
        QVERIFY(readCard(mine(), card));

        if (otherProcess) {
            QProcess child;
            child.setWorkingDirectory(m_dir->path());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NORVA_CHILD_UPDATE", QString::number(card));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
        } else {
            QVERIFY(readCard(theirs(), card));
            theirs().card().buffer().name = "Theirs";
            QCOMPARE(theirs().cardRelations().update(), Level::Benign);
        }

        mine().card().buffer().name = "Mine";
        QCOMPARE(mine().cardRelations().update(UpdateOrigin::Form), Level::Notify);
        QCOMPARE(presenter().titles(), QStringList{"Record Was Not Updated"});
        QVERIFY(presenter().shown().first().text.contains("Ditto"));
        QCOMPARE(mine().card().buffer().name, QString("Theirs"));
        // with the other station's version in hand, saving again succeeds
        mine().card().buffer().name = "Mine";
        QCOMPARE(mine().cardRelations().update(), Level::Benign);
        QVERIFY(readCard(theirs(), card));
        QCOMPARE(theirs().card().buffer().name, QString("Mine"));
    }

    void updateOfADeletedCardFails()
    {
        const qint32 card = addCard(mine(), "Doomed");
        QVERIFY(readCard(theirs(), card));
        QCOMPARE(theirs().cardRelations().deleteRecord(false), Level::Benign);
        mine().card().buffer().name = "Edited";
        QVERIFY(mine().cardRelations().update() != Level::Benign);
        QCOMPARE(presenter().titles(), QStringList{"Record Retrieval Error"});
        QCOMPARE(mine().card().recordCount(), 0);
    }

    // Another station's commits reach this station's watch, one notice for each look that
    // follows them; the station's own writes and reads never do.
    void watchHearsAnotherStationsWrites_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("card added") << "add";
        QTest::newRow("card changed") << "change";
        QTest::newRow("card deleted with its phone") << "delete";
        QTest::newRow("phone added") << "phone";
    }
    void watchHearsAnotherStationsWrites()
    {
        QFETCH(QString, write);
        const qint32 card = addCard(theirs(), "Card");
        addPhone(theirs(), card, "555-0100");
        ChangeWatch &watch = mine().connection().changeWatch();
        QSignalSpy heard(&watch, &ChangeWatch::changed);
        watch.checkNow();
        heard.clear();

        // Mine first: a write of its own, and reads, are no news to it.
        addCard(mine(), "Mine");
        QCOMPARE(phonesOf(mine(), card), 1);
        watch.checkNow();
        QCOMPARE(heard.count(), 0);

        if (write == "add") {
            addCard(theirs(), "Another");
        } else if (write == "change") {
            QVERIFY(readCard(theirs(), card));
            theirs().card().buffer().name = "Renamed";
            QCOMPARE(theirs().cardRelations().update(), Level::Benign);
        } else if (write == "delete") {
            QVERIFY(readCard(theirs(), card));
            QCOMPARE(theirs().cardRelations().deleteRecord(false), Level::Benign);
        } else {
            addPhone(theirs(), card, "555-0101");
        }
        watch.checkNow();
        QCOMPARE(heard.count(), 1);
        watch.checkNow();
        QCOMPARE(heard.count(), 1);
    }

    // A read scope sees the file as it was when it began: the notice waits for its end rather
    // than being lost. A station that closed and opened its files again still hears.
    void noticeWaitsForAReadScopeAndOutlivesReopening()
    {
        ChangeWatch &watch = mine().connection().changeWatch();
        watch.watch();
        QSignalSpy heard(&watch, &ChangeWatch::changed);
        {
            ReadScope together(mine().connection());
            QCOMPARE(phonesOf(mine(), 1), 0);
            addCard(theirs(), "During");
            watch.checkNow();
            QCOMPARE(heard.count(), 0);
        }
        watch.checkNow();
        QCOMPARE(heard.count(), 1);

        mine().cardRelations().close();
        QVERIFY(!mine().connection().isOpen());
        QCOMPARE(mine().cardRelations().open(), Level::Benign);
        addCard(theirs(), "After reopening");
        watch.checkNow();
        QCOMPARE(heard.count(), 2);
        watch.unwatch();
    }

    // The watch looks by itself, at the interval the program keeps (shortened here), and only
    // while watched.
    void watchLooksByItselfWhileWatched()
    {
        const int kept = stationWaits().changeCheckMs;
        stationWaits().changeCheckMs = 1;
        ChangeWatch &watch = mine().connection().changeWatch();
        QSignalSpy heard(&watch, &ChangeWatch::changed);
        watch.watch();
        watch.watch(); // a second watcher
        QVERIFY(watch.isWatching());
        addCard(theirs(), "Seen");
        QTRY_COMPARE(heard.count(), 1);
        watch.unwatch();
        QVERIFY(watch.isWatching());
        watch.unwatch();
        QVERIFY(!watch.isWatching());
        watch.unwatch(); // one too many changes nothing
        QVERIFY(!watch.isWatching());
        stationWaits().changeCheckMs = kept;
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DataFile::setLocation(qEnvironmentVariable("NORVAPBK_DATA")); // a child station: the test's store
    if (qEnvironmentVariableIsSet("NORVA_CHILD_STATION"))
        return childStation(qEnvironmentVariable("NORVA_CHILD_STATION") == QLatin1String("hold"));
    if (qEnvironmentVariableIsSet("NORVA_CHILD_UPDATE"))
        return childUpdate(qEnvironmentVariableIntValue("NORVA_CHILD_UPDATE"), QStringLiteral("Theirs"));
    TestChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_changes.moc"
