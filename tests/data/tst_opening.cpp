#include "data/ThreadFiles.h"
#include "data/sqlite/NetworkShare.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/SpecialFile.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace norva;
using namespace norva::test;

Q_DECLARE_METATYPE(norva::test::SpecialFile)

namespace {

void createDataFile(const QStringList &names = {})
{
    ThreadFiles files;
    QCOMPARE(files.cardRelations().open(), Level::Benign);
    for (const QString &name : names) {
        files.card().clearBuffer();
        files.card().buffer().name = name;
        QCOMPARE(files.card().insert(), Level::Benign);
    }
    files.cardRelations().close();
}

QStringList phonesOf(ThreadFiles &files, qint32 cardId)
{
    QStringList numbers;
    files.phone().setOrderAtCard(cardId);
    while (files.phone().next() == Level::Benign && files.phone().buffer().cardId == cardId)
        numbers << files.phone().buffer().phone;
    return numbers;
}

QStringList namesInOrder(ThreadFiles &files)
{
    QStringList names;
    files.card().setOrder(CardFile::NameKey, SeekFrom::Start);
    while (files.card().next() == Level::Benign)
        names << files.card().buffer().name;
    return names;
}

// A card file whose table another station creates right after this one found it missing.
class RacedCardFile : public CardFile {
public:
    using CardFile::CardFile;

protected:
    DriverError openPhysical(OpenMode mode) override
    {
        const DriverError error = CardFile::openPhysical(mode);
        if (error.code == DriverCode::FileNotFound && !m_raced) {
            m_raced = true;
            createDataFile({"Theirs"});
        }
        return error;
    }

private:
    bool m_raced = false;
};

} // namespace

class TestOpening : public QObject {
    Q_OBJECT
private slots:
    // Waits for another station that a test makes wait out: a tenth of the program's.
    void initTestCase()
    {
        if (onTestServer())
            NORVA_NEEDS_TEST_SERVER();
        stationWaits().transactionStartMs = 200;
        stationWaits().lockRecoveryMs = 100;
    }

    void firstStartCreatesTheDataFile()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QVERIFY(QFile::exists(dir.file("NorvaPBK.db")));
        QCOMPARE(files.card().openCount(), 1);
        QCOMPARE(files.phone().openCount(), 1); // opened through the card's relation
        QCOMPARE(files.card().recordCount(), 0);
        QCOMPARE(files.phone().recordCount(), 0);
        QVERIFY(presenter.shown().isEmpty());
        files.cardRelations().close();
        QVERIFY(!files.card().isOpen());
        QVERIFY(!files.phone().isOpen());
        QVERIFY(!files.connection().isOpen());
    }

    // Every open looks for rows left primed: through the index of primed rows, never by reading
    // every row of a large file.
    void leftoversAreLookedUpThroughTheirIndex()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        createDataFile({"A"});
        RawSql sql;
        for (const TableDef *table : DataFile::tables()) {
            QStringList statements = SqliteSchema::removeAbandoned(*table, {{1, 0}, {2, 0}});
            statements << SqliteSchema::removeLeftovers(*table) << SqliteSchema::anyPrimed(*table);
            for (const QString &statement : statements) {
                SqliteStatement *plan = sql.connection().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement);
                QVERIFY(plan);
                while (plan->next() == Statement::Step::Row) {
                    const QString step = plan->value(3).toString();
                    for (const TableDef *scanned : DataFile::tables())
                        QVERIFY2(step != QStringLiteral("SCAN ") + scanned->table, qPrintable(statement));
                }
                plan->reset();
            }
        }
    }

    void missingTableIsCreatedBesideTheOther()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        createDataFile({"Kept"});
        QVERIFY(RawSql().exec("DROP TABLE Phone"));
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(files.phone().recordCount(), 0);
        QCOMPARE(namesInOrder(files), QStringList{"Kept"});
        QVERIFY(presenter.shown().isEmpty());
    }

    void tableCreatedMeanwhileByAnotherStationIsUsed()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        const std::unique_ptr<Connection> connection = DataFile::connect();
        RacedCardFile card(*connection);
        QCOMPARE(card.open(), Level::Benign);
        QVERIFY(presenter.shown().isEmpty());
        QCOMPARE(fatal.count(), 0);
        card.setOrder(CardFile::NameKey, SeekFrom::Start);
        QCOMPARE(card.next(), Level::Benign);
        QCOMPARE(card.buffer().name, QString("Theirs"));
        card.close();
    }

    void laterConnectionsOpenTheFileOfTheStart()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        createDataFile({"Kept"});
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        ThreadFiles files; // a window opened after a file dialog moved the working directory
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(files.connection().path(), dir.file("NorvaPBK.db"));
        QCOMPARE(namesInOrder(files), QStringList{"Kept"});
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath("NorvaPBK.db")));
        QVERIFY(presenter.shown().isEmpty());
    }

    void networkShareUsesTheRollbackJournal_data()
    {
        QTest::addColumn<bool>("onShare");
        QTest::addColumn<QString>("journal");
        QTest::newRow("local disk") << false << "wal";
        QTest::newRow("network share") << true << "delete";
    }
    void networkShareUsesTheRollbackJournal()
    {
        NORVA_FILE_ONLY();
        QFETCH(bool, onShare);
        QFETCH(QString, journal);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        QString asked;
        NetworkShare::setProbe([&](const QString &path) {
            asked = path;
            return onShare;
        });
        createDataFile({"Shared"});
        SqliteConnection connection(DataFile::path());
        QVERIFY(connection.acquire(OpenMode::ReadWrite).ok());
        NetworkShare::setProbe({});
        QCOMPARE(connection.journalMode(), journal);
        QCOMPARE(asked, dir.file("NorvaPBK.db"));
    }

    void eachThreadOpensTheFileItself()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        createDataFile({"Alpha"});
        ThreadFiles first, second;
        QCOMPARE(first.cardRelations().open(), Level::Benign);
        QCOMPARE(first.cardRelations().open(), Level::Benign);
        QCOMPARE(first.card().openCount(), 2);
        QCOMPARE(second.cardRelations().open(), Level::Benign);
        QCOMPARE(second.card().openCount(), 1);
        first.cardRelations().close();
        first.cardRelations().close();
        QVERIFY(!first.connection().isOpen());
        QCOMPARE(namesInOrder(second), QStringList{"Alpha"});
    }

    void readOnlyFileOpensReadOnlyAfterTheMessage()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        createDataFile({"Reader"});
        QFile::setPermissions(dir.file("NorvaPBK.db"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(presenter.titles(), (QStringList{"Access Denied", "Access Denied"}));
        QCOMPARE(presenter.shown().first().text,
                 QString("Could not get write access to NorvaPBK\\!Name so trying read-only."));
        QCOMPARE(files.card().openMode(), OpenMode::ReadOnly);
        QCOMPARE(namesInOrder(files), QStringList{"Reader"});

        // Adding fails in numbering; after three attempts the user is asked: Yes tries three
        // more times, No gives up.
        presenter.clear();
        presenter.script({1, 2});
        files.card().clearBuffer();
        QCOMPARE(files.card().primeAutoInc(), Level::Notify);
        QCOMPARE(presenter.titles(), (QStringList{"Auto Increment Error", "Auto Increment Error"}));
        QCOMPARE(
            presenter.last().text,
            QString("Attempts to automatically number this record have failed.|File: NorvaPBK\\!Name|Key: CARD:IdKey"
                    "|Error: Access Denied (5).|Try Again?"));
        QVERIFY(!files.card().isPrimed());
        QCOMPARE(files.card().recordCount(), 1);
        QCOMPARE(fatal.count(), 0);
        QFile::setPermissions(dir.file("NorvaPBK.db"), QFile::ReadOwner | QFile::WriteOwner);
    }

    // The write-ahead log needs side files in the folder: where they cannot be made, the file
    // is still read, after the same message as a read-only file, and nothing is made beside it.
    void readOnlyFolderIsReadWithoutSideFiles()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        createDataFile({"Reader"});
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(dir.path(), readOnly));
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QCOMPARE(presenter.titles(), (QStringList{"Access Denied", "Access Denied"}));
            QCOMPARE(files.card().openMode(), OpenMode::ReadOnly);
            QCOMPARE(namesInOrder(files), QStringList{"Reader"});
            for (const char *side : {"-wal", "-shm", "-journal"})
                QVERIFY(!QFile::exists(DataFile::path() + side));
        }
        QCOMPARE(fatal.count(), 0);

        // And as a user who really cannot write there (the test runs as root where it can).
        if (geteuid() == 0) {
            QProcess child;
            child.setWorkingDirectory(dir.path());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NORVA_CHILD_READ_AS_NOBODY", "1");
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.readAllStandardOutput(), QByteArray("Reader\n"));
            QCOMPARE(child.exitCode(), 0);
        }
        QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
    }

    void fileLockedAgainstEverybodyEndsTheProgram()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        createDataFile({"Locked"});
        RawSql other;
        QVERIFY(other.exec("PRAGMA journal_mode=DELETE"));
        QVERIFY(other.exec("PRAGMA locking_mode=EXCLUSIVE"));
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Fatal);
        QCOMPARE(presenter.titles(), (QStringList{"Access Denied", "File Access Error"}));
        QVERIFY(presenter.shown().last().text.endsWith("  Press OK to end this application"));
        QCOMPARE(fatal.count(), 1);
        QVERIFY(!files.card().isOpen());
    }

    void damagedKeysAreRebuilt_data()
    {
        QTest::addColumn<QByteArray>("damage");
        // clang-format off
        QTest::newRow("key dropped") << QByteArray("DROP INDEX Name_NameKey");
        QTest::newRow("key altered") << QByteArray("DROP INDEX Phone_CardKey; CREATE INDEX Phone_CardKey ON Phone (CARDID)");
        QTest::newRow("key of the first rule") << QByteArray("DROP INDEX Name_NameKey; CREATE INDEX Name_NameKey ON Name "
                                                             "(NAME COLLATE NORVA_NOCASE, CARDID) WHERE rtrim(NAME) <> ''");
        // clang-format on
    }
    void damagedKeysAreRebuilt()
    {
        NORVA_FILE_ONLY();
        QFETCH(QByteArray, damage);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        createDataFile({"beta", "Alpha", "GAMMA"});
        QVERIFY(RawSql().exec(damage));

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(presenter.titles().first(), QString("Invalid Key"));
        QVERIFY(presenter.shown().first().text.endsWith("key file is invalid. Key must be rebuilt."));
        QCOMPARE(namesInOrder(files), (QStringList{"Alpha", "beta", "GAMMA"}));
        files.cardRelations().close();

        presenter.clear();
        ThreadFiles again;
        QCOMPARE(again.cardRelations().open(), Level::Benign);
        QVERIFY(presenter.shown().isEmpty()); // repaired for good
    }

    void aFailedOpenLeavesEveryCountAsItWas()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        createDataFile({"Kept"});
        ThreadFiles files;
        QCOMPARE(files.card().open(), Level::Benign); // another window's use of the card file
        QVERIFY(RawSql().exec("DROP TABLE Phone; CREATE TABLE Phone (X INTEGER)"));

        QVERIFY(files.cardRelations().open() != Level::Benign); // the card opens, the phone cannot
        QCOMPARE(files.card().openCount(), 1);
        QCOMPARE(files.phone().openCount(), 0);
    }

    void foreignSchemaIsRefusedAndKept_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("missing column") << "DROP TABLE Phone; CREATE TABLE Phone (PHONEID INTEGER PRIMARY KEY, "
                                           "CARDID INTEGER, PHONE TEXT, VERSION INTEGER)";
        QTest::newRow("trigger") << "CREATE TRIGGER stamp AFTER INSERT ON Name BEGIN SELECT 1; END";
        QTest::newRow("view for a table") << "DROP TABLE Phone; CREATE VIEW Phone AS SELECT * FROM Name";
        QTest::newRow("cards gone, phones kept") << "PRAGMA foreign_keys=OFF; DROP TABLE Name";
        QTest::newRow("index of its own") << "CREATE UNIQUE INDEX OneName ON Name (NAME)";
    }
    // A file changed in ways the program did not make is not repaired or recreated.
    void foreignSchemaIsRefusedAndKept()
    {
        NORVA_FILE_ONLY();
        QFETCH(QString, change);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        createDataFile({"Kept"});
        {
            ThreadFiles files;
            files.cardRelations().open();
            files.phone().clearBuffer();
            files.phone().buffer().cardId = 1;
            QCOMPARE(files.phone().insert(), Level::Benign);
        }
        QVERIFY(RawSql().exec(change));
        QFile file(DataFile::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Fatal);
        QCOMPARE(presenter.titles(), QStringList{"File Access Error"});
        QVERIFY(presenter.last().text.contains("could not be opened.  Error: File System Error (90)."));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Files made before the file itself kept phones with their cards get the link at the first
    // open; phones whose card is gone are kept under a card made for them.
    void phonesGetTheirCardLinkAtTheFirstOpen()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        // Such files came before sort keys too.
        QVERIFY(writeFirstRuleFile({"Owner"}, false));
        QVERIFY(RawSql().exec("INSERT INTO Phone (PHONEID, CARDID, PHONE) VALUES (1, 1, 'kept'), (2, 7, 'orphan a'), "
                              "(3, 9, 'orphan b')"));

        FatalRecorder fatal;
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        QCOMPARE(presenter.titles(), QStringList{});
        QCOMPARE(namesInOrder(files), (QStringList{"(phones without a card)", "Owner"}));
        QCOMPARE(files.phone().recordCount(), 3);
        QCOMPARE(phonesOf(files, 1), QStringList{"kept"});
        QCOMPARE(phonesOf(files, 2), (QStringList{"orphan a", "orphan b"}));
        QVERIFY(RawSql().value("SELECT sql FROM sqlite_master WHERE name = 'Phone'").contains("REFERENCES Name"));
        files.cardRelations().close();

        ThreadFiles again; // nothing more to mend
        QCOMPARE(again.cardRelations().open(), Level::Benign);
        QCOMPARE(again.card().recordCount(), 2);
    }

    // No engine's own code reaches a message: a data file that cannot be made says why in the
    // driver's terms.
    void creationFailureShowsTheDriverError()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        DataFile::fixFolder(dir.file("no such folder"));
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Fatal);
        QCOMPARE(presenter.titles(), QStringList{"File Creation Error"});
        QCOMPARE(presenter.last().text,
                 QString("Error: (File Not Found (2)) creating NorvaPBK\\!Name.  Press OK to end this application"));
    }

    // A folder nobody may write to takes no new data file: the message says the permission is
    // missing, not that a file was not found.
    void readOnlyFolderRefusesCreating()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(dir.path(), readOnly));
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Fatal);
        }
        QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
        QCOMPARE(presenter.titles(), QStringList{"File Creation Error"});
        QVERIFY2(presenter.last().text.startsWith(
                     QString("Error: (%1 (%2)) creating").arg(QString::fromLocal8Bit(strerror(EACCES))).arg(EACCES)),
                 qPrintable(presenter.last().text));
        QVERIFY(!QFile::exists(DataFile::path()));
    }

    void specialDataFileIsRefusedBeforeOpening_data()
    {
        QTest::addColumn<SpecialFile>("kind");
        QTest::newRow("device") << SpecialFile::DeviceNode;
        QTest::newRow("link to a device") << SpecialFile::LinkToDevice;
        QTest::newRow("fifo") << SpecialFile::Fifo;
        QTest::newRow("dangling link") << SpecialFile::DanglingLink;
        QTest::newRow("folder") << SpecialFile::Folder;
    }
    void specialDataFileIsRefusedBeforeOpening()
    {
        NORVA_FILE_ONLY();
        QFETCH(SpecialFile, kind);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        if (!makeSpecialFile(DataFile::path(), kind))
            QSKIP("this user cannot make that kind of file");
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Fatal);
        QCOMPARE(presenter.titles().size(), 1);
        QVERIFY(stillSpecial(DataFile::path()));
        for (const char *side : {"-journal", "-wal", "-shm"})
            QVERIFY(!QFile::exists(DataFile::path() + side));
        QVERIFY(!QFile::exists(DataFile::path() + ".nowhere"));
    }

    void foreignFileIsRefusedAndKept()
    {
        NORVA_FILE_ONLY();
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        QByteArray foreign("Quarterly figures, not a phone book.\n");
        foreign = foreign.repeated(200);
        QFile file(dir.file("NorvaPBK.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
        file.close();

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Fatal);
        QCOMPARE(presenter.titles(), QStringList{"File Access Error"});
        QCOMPARE(fatal.count(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), foreign);
    }
};

// Another user, who may not write in the folder, reads the cards of the data file there.
int childReadAsNobody()
{
    if (setgid(65534) != 0 || setuid(65534) != 0)
        return 4;
    ScriptedPresenter presenter;
    FatalRecorder fatal;
    DataFile::fixFolder(QDir::currentPath());
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign)
        return 2;
    QTextStream(stdout) << namesInOrder(files).join(',') << '\n';
    return presenter.titles() == QStringList{"Access Denied", "Access Denied"} ? 0 : 3;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("NORVA_CHILD_READ_AS_NOBODY"))
        return childReadAsNobody();
    TestOpening test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_opening.moc"
