#include "data/ThreadFiles.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

using namespace norva;
using namespace norva::test;

namespace {

qint32 addCard(ThreadFiles &files, const QString &name)
{
    files.card().clearBuffer();
    files.card().buffer().name = name;
    return files.card().insert() == Level::Benign ? files.card().buffer().cardId : 0;
}

qint32 addPhone(ThreadFiles &files, qint32 cardId, const QString &number)
{
    files.phone().clearBuffer();
    files.phone().buffer().cardId = cardId;
    files.phone().buffer().phone = number;
    return files.phone().insert() == Level::Benign ? files.phone().buffer().phoneId : 0;
}

bool readCard(ThreadFiles &files, qint32 cardId)
{
    files.card().buffer().cardId = cardId;
    return files.card().refetch().ok();
}

int phonesOf(ThreadFiles &files, qint32 cardId)
{
    int count = 0;
    files.phone().setOrderAtCard(cardId);
    while (files.phone().next() == Level::Benign && files.phone().buffer().cardId == cardId)
        ++count;
    return count;
}

void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Two stations on one data file, each with its files open.
struct TwoStations {
    TempWorkDir dir;
    ScriptedPresenter presenter;
    ThreadFiles mine, theirs;
    TwoStations()
    {
        mine.cardRelations().open();
        theirs.cardRelations().open();
    }
};

// Run as another station: change the name of a card and leave.
int childUpdate(qint32 cardId, const QString &name)
{
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign || !readCard(files, cardId))
        return 2;
    files.card().buffer().name = name;
    return files.cardRelations().update(UpdateOrigin::Program) == Level::Benign ? 0 : 3;
}

} // namespace

class TestChanges : public QObject {
    Q_OBJECT
private slots:
    void numbersFollowTheHighest()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        files.cardRelations().open();
        QCOMPARE(addCard(files, "one"), 1);
        QCOMPARE(addPhone(files, 1, "555"), 1); // first phone too
        QCOMPARE(addCard(files, "two"), 2);
        for (int i = 3; i <= 5; ++i)
            addCard(files, "x");
        for (qint32 id : {3, 4}) {
            QVERIFY(readCard(files, id));
            QCOMPARE(files.cardRelations().deleteRecord(false), Level::Benign);
        }
        QCOMPARE(addCard(files, "six"), 6); // cards 1, 2, 5 are left
        QVERIFY(readCard(files, 6));
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Benign);
        QCOMPARE(addCard(files, "six again"), 6);
    }

    void primedRecordIsWrittenOver()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files, otherStation;
        files.cardRelations().open();
        otherStation.cardRelations().open();
        files.card().clearBuffer();
        QCOMPARE(files.card().primeAutoInc(), Level::Benign);
        QVERIFY(files.card().isPrimed());
        QCOMPARE(files.card().buffer().cardId, 1);
        // the number is taken at once: another station gets the next one
        QCOMPARE(addCard(otherStation, "Other"), 2);

        files.card().buffer().name = "Mine";
        files.card().buffer().notes = "line one\r\nline two";
        QCOMPARE(files.card().insert(), Level::Benign);
        QVERIFY(!files.card().isPrimed());
        QCOMPARE(files.card().recordCount(), 2);
        QVERIFY(readCard(otherStation, 1));
        QCOMPARE(otherStation.card().buffer().name, QString("Mine"));
        QCOMPARE(otherStation.card().buffer().notes, QString("line one\r\nline two"));
    }

    void writesInsideAReadScopeCommitOnTheirOwn()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files, otherStation;
        files.cardRelations().open();
        otherStation.cardRelations().open();
        const qint32 first = addCard(files, "First");
        {
            SqliteReadScope together(files.connection());
            QCOMPARE(phonesOf(files, first), 0); // the read transaction is open now
            const qint32 second = addCard(files, "Second");
            QVERIFY(second != 0);
            QVERIFY(readCard(otherStation, second)); // committed already, not at the scope's end
            addPhone(files, second, "555-0100");
            QCOMPARE(phonesOf(files, second), 1);
            QCOMPARE(phonesOf(otherStation, second), 1);
        }
        // And a write transaction after the scope starts cleanly.
        files.card().buffer().cardId = first;
        QVERIFY(readCard(files, first));
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Benign);
        QVERIFY(!readCard(otherStation, first));
    }

    void primedNumberTakenByAnotherStationIsNotOverwritten()
    {
        TwoStations stations;
        auto &[dir, presenter, mine, theirs] = stations;
        const qint32 card = addCard(mine, "Owner");
        mine.phone().clearBuffer();
        mine.phone().buffer().cardId = card;
        QCOMPARE(mine.phone().primeAutoInc(), Level::Benign);
        const qint32 primed = mine.phone().buffer().phoneId;

        // The other station deletes the blank phone it sees and adds one that takes its number.
        theirs.phone().buffer().phoneId = primed;
        QVERIFY(theirs.phone().refetch().ok());
        QCOMPARE(theirs.phoneRelations().deleteRecord(false), Level::Benign);
        QCOMPARE(addPhone(theirs, card, "theirs"), primed);

        mine.phone().buffer().phone = "mine";
        QCOMPARE(mine.phone().insert(), Level::Notify);
        QCOMPARE(presenter.titles(), QStringList{"Duplicate Key Error"});
        QCOMPARE(presenter.last().text, QString("Adding this record creates a duplicate entry for the key: PHN:IdKey"));
        theirs.phone().buffer().phoneId = primed;
        QVERIFY(theirs.phone().refetch().ok());
        QCOMPARE(theirs.phone().buffer().phone, QString("theirs"));
    }

    void deleteCascadesToPhones()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        files.cardRelations().open();
        const qint32 card = addCard(files, "Gone");
        const qint32 kept = addCard(files, "Kept");
        for (const char *number : {"1", "2", "3"})
            addPhone(files, card, number);
        addPhone(files, kept, "9");

        // No to "Confirm Delete" removes nothing
        presenter.answerNext(2);
        QVERIFY(readCard(files, card));
        QCOMPARE(files.cardRelations().deleteRecord(true), Level::Cancel);
        QCOMPARE(presenter.titles(), QStringList{"Confirm Delete"});
        QCOMPARE(files.card().recordCount(), 2);
        QCOMPARE(files.phone().recordCount(), 4);

        presenter.answerNext(1);
        QVERIFY(readCard(files, card));
        QCOMPARE(files.cardRelations().deleteRecord(true), Level::Benign);
        QCOMPARE(files.card().recordCount(), 1);
        QCOMPARE(phonesOf(files, card), 0);
        QCOMPARE(phonesOf(files, kept), 1);
    }

    void failedPhoneDeleteRollsEverythingBack()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        files.cardRelations().open();
        const qint32 card = addCard(files, "Whole");
        addPhone(files, card, "1");
        const qint32 stuck = addPhone(files, card, "2");
        addPhone(files, card, "3");
        const QByteArray trigger = QString("CREATE TRIGGER keep BEFORE DELETE ON Phone WHEN OLD.PHONEID = %1 "
                                           "BEGIN SELECT RAISE(ABORT, 'phone is protected'); END")
                                       .arg(stuck).toUtf8();
        runSql(dir.file("NorvaPBK.db"), trigger.constData());

        QVERIFY(readCard(files, card));
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter.titles(), QStringList{"Record was not deleted"});
        QVERIFY(presenter.shown().first().text.contains("NorvaPBK\\!Phone"));
        QVERIFY(presenter.shown().first().text.contains("phone is protected"));
        QVERIFY(readCard(files, card));
        QCOMPARE(phonesOf(files, card), 3);
        QVERIFY(!files.connection().inTransaction());
    }

    void failedCardDeleteAsksToRetry()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        files.cardRelations().open();
        const qint32 card = addCard(files, "Stubborn");
        addPhone(files, card, "1");
        runSql(dir.file("NorvaPBK.db"), "CREATE TRIGGER keep BEFORE DELETE ON Name "
                                        "BEGIN SELECT RAISE(ABORT, 'card is protected'); END");
        // every message box takes an answer: OK, Yes (try again), OK, No (give up)
        for (int button : {1, 1, 1, 2})
            presenter.answerNext(button);
        QVERIFY(readCard(files, card));
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter.titles(), (QStringList{"Record was not deleted", "Record Delete Error",
                                                 "Record was not deleted", "Record Delete Error"}));
        QCOMPARE(phonesOf(files, card), 1);
    }

    void busyFileCancelsTheTransaction()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files, otherStation;
        files.cardRelations().open();
        otherStation.cardRelations().open();
        const qint32 card = addCard(files, "Busy");
        QVERIFY(!otherStation.connection().begin(TransactionStartTimeout));
        QVERIFY(readCard(files, card));
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter.titles(), QStringList{"Transaction cancelled"});
        otherStation.connection().rollback();
        QVERIFY(readCard(files, card));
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
        TwoStations stations;
        auto &[dir, presenter, mine, otherStation] = stations;
        const qint32 card = addCard(mine, "Before");
        QVERIFY(readCard(mine, card));
        mine.card().buffer().name = "After";

        if (commitFails)
            sqlite3_commit_hook(mine.connection().handle(), [](void *) { return 1; }, nullptr);
        else
            QVERIFY(!otherStation.connection().begin(TransactionStartTimeout));
        QCOMPARE(mine.cardRelations().update(UpdateOrigin::Form), Level::User);
        QCOMPARE(presenter.titles(), QStringList{message});
        QCOMPARE(mine.card().buffer().name, QString("After"));
        QVERIFY(!mine.connection().inTransaction());

        if (commitFails)
            sqlite3_commit_hook(mine.connection().handle(), nullptr, nullptr);
        else
            otherStation.connection().rollback();
        presenter.clear();
        QCOMPARE(mine.cardRelations().update(UpdateOrigin::Form), Level::Benign);
        QVERIFY(presenter.shown().isEmpty());
        QVERIFY(readCard(otherStation, card));
        QCOMPARE(otherStation.card().buffer().name, QString("After"));
    }

    void deleteWithTheFilesClosedIsRefused()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        files.card().buffer().cardId = 1;
        QCOMPARE(files.cardRelations().deleteRecord(false), Level::Notify);
        QCOMPARE(presenter.titles(), QStringList{"Transaction cancelled"});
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
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles mine, theirs;
        mine.cardRelations().open();
        theirs.cardRelations().open();
        const qint32 card = addCard(mine, "Original");
        QVERIFY(readCard(mine, card));

        if (otherProcess) {
            QProcess child;
            child.setWorkingDirectory(dir.path());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NORVA_CHILD_UPDATE", QString::number(card));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
        } else {
            QVERIFY(readCard(theirs, card));
            theirs.card().buffer().name = "Theirs";
            QCOMPARE(theirs.cardRelations().update(), Level::Benign);
        }

        mine.card().buffer().name = "Mine";
        QCOMPARE(mine.cardRelations().update(UpdateOrigin::Form), Level::Notify);
        QCOMPARE(presenter.titles(), QStringList{"Record Was Not Updated"});
        QVERIFY(presenter.shown().first().text.contains("Ditto"));
        QCOMPARE(mine.card().buffer().name, QString("Theirs"));
        // with the other station's version in hand, saving again succeeds
        mine.card().buffer().name = "Mine";
        QCOMPARE(mine.cardRelations().update(), Level::Benign);
        QVERIFY(readCard(theirs, card));
        QCOMPARE(theirs.card().buffer().name, QString("Mine"));
    }

    void updateOfADeletedCardFails()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles mine, theirs;
        mine.cardRelations().open();
        theirs.cardRelations().open();
        const qint32 card = addCard(mine, "Doomed");
        QVERIFY(readCard(theirs, card));
        QCOMPARE(theirs.cardRelations().deleteRecord(false), Level::Benign);
        mine.card().buffer().name = "Edited";
        QVERIFY(mine.cardRelations().update() != Level::Benign);
        QCOMPARE(presenter.titles(), QStringList{"Record Retrieval Error"});
        QCOMPARE(mine.card().recordCount(), 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("NORVA_CHILD_UPDATE"))
        return childUpdate(qEnvironmentVariableIntValue("NORVA_CHILD_UPDATE"), QStringLiteral("Theirs"));
    TestChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_changes.moc"
