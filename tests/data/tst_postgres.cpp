#include "data/DataFile.h"
#include "data/SortKey.h"
#include "data/ThreadFiles.h"
#include "data/postgres/PostgresConnection.h"
#include "data/postgres/PostgresSearch.h"
#include "tests/support/CardRows.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"
#include "tests/support/TestServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

// Every card by name, a page of 30 at a time from one end: names and numbers as read.
QStringList pages(ThreadFiles &files, bool backward)
{
    CardFile &card = files.card();
    card.setOrder(CardFile::NameKey, backward ? SeekFrom::End : SeekFrom::Start);
    QStringList seen;
    while ((backward ? card.previous() : card.next()) == Level::Benign)
        seen << QStringLiteral("%1#%2").arg(card.buffer().name).arg(card.buffer().cardId);
    return seen;
}

// Ends the thread's session on the server, as a restarted server or a broken network would.
bool cutConnection(ThreadFiles &files)
{
    auto &connection = dynamic_cast<PostgresConnection &>(files.connection());
    const QString pid = connection.value("SELECT pg_backend_pid()").toString();
    return serverAdmin(QString("SELECT pg_terminate_backend(%1)").arg(pid));
}

} // namespace

// The server driver's own cases: choosing and refusing a server, its failures, and the order it
// gives beside the data file's. Each case has a fresh schema of the run's server as its store.
class TestPostgres : public QObject {
    Q_OBJECT
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<ScriptedPresenter> m_presenter;
    QString m_schema;

    QString store(const QString &role = QStringLiteral("postgres")) const { return testServerUri(role, m_schema); }

private slots:
    void initTestCase()
    {
        NORVA_NEEDS_TEST_SERVER();
        stationWaits().transactionStartMs = 200;
        stationWaits().lockRecoveryMs = 100;
    }
    void init()
    {
        m_dir = std::make_unique<TempWorkDir>();
        m_presenter = std::make_unique<ScriptedPresenter>();
        m_schema = createTestSchema();
        QVERIFY(!m_schema.isEmpty());
        DataFile::setLocation(store());
    }
    void cleanup()
    {
        DataFile::setLocation({});
        dropTestSchema(m_schema);
        m_presenter.reset();
        m_dir.reset();
    }

    void badLocationsAreRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        QTest::newRow("password") << "postgresql://office:s3cret@db.example/phones"
                                  << "~/.pgpass";
        QTest::newRow("password as a parameter") << "postgres://db.example/phones?password=s3cret"
                                                 << "PGPASSWORD";
        QTest::newRow("malformed") << "postgresql://[::1/phones"
                                   << "malformed";
        QTest::newRow("bad escape") << "postgresql://db.example/ph%zzones"
                                    << "malformed";
        QTest::newRow("unknown parameter") << "postgresql://db.example/phones?colour=blue"
                                           << "malformed";
        QTest::newRow("no database") << "postgresql://db.example"
                                     << "names no database";
    }
    void badLocationsAreRefused()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        const QString refusal = DataFile::locationRefusal(uri);
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
        QVERIFY(!refusal.contains("s3cret"));
        PostgresConnection connection(uri);
        const DriverError error = connection.acquire(OpenMode::ReadOnly);
        QCOMPARE(error.systemText, refusal); // never tried on the network
    }

    void unreachableServerNamesServerAndRole_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("named");
        QTest::newRow("server down") << "postgresql://clerk@/phones?host=/nonexistent/socket/folder"
                                     << "/nonexistent/socket/folder";
        QTest::newRow("role refused") << testServerUri("nobody_here") << "role nobody_here";
    }
    void unreachableServerNamesServerAndRole()
    {
        QFETCH(QString, uri);
        QFETCH(QString, named);
        qputenv("PGPASSWORD", "s3cret");
        DataFile::setLocation(uri);
        FatalRecorder fatal; // the program ends after saying so
        ThreadFiles files;
        QVERIFY(files.cardRelations().open() != Level::Benign);
        qunsetenv("PGPASSWORD");
        QVERIFY(!m_presenter->shown().isEmpty());
        const QString text = m_presenter->last().text;
        QVERIFY2(text.contains(named), qPrintable(text));
        QVERIFY2(text.contains("role "), qPrintable(text));
        QVERIFY(!text.contains("s3cret"));
    }

    void emptyDatabaseGetsTheWholeSchemaAtOnce()
    {
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        RawSql raw;
        QCOMPARE(raw.value("SELECT string_agg(ITEM || '=' || VALUE, ',' ORDER BY ITEM) FROM NorvaSchema"),
                 QString("schema=2,sort rule=%1").arg(SortKey::RuleVersion | PostgresSearch::IndexedFlag));
        QCOMPARE(raw.value("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"), QString("5"));
        // Keys compare as bytes whatever the database's locale.
        QCOMPARE(raw.value("SELECT collation_name FROM information_schema.columns WHERE table_schema = "
                           "current_schema() AND table_name = 'name' AND column_name = 'name_key'"),
                 QString("C"));
    }

    void foreignSchemaIsRefusedAndKept_data()
    {
        QTest::addColumn<QString>("made");
        QTest::newRow("other columns") << "CREATE TABLE Name (CARDID integer PRIMARY KEY, FULLNAME text)";
        QTest::newRow("a view") << "CREATE VIEW Phone AS SELECT 1 AS PHONEID";
        QTest::newRow("ours but a column more") << "SELECT 1"; // the program's tables, then one altered below
    }
    void foreignSchemaIsRefusedAndKept()
    {
        QFETCH(QString, made);
        if (made == "SELECT 1") {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            addCard(files, "Kept");
            files.cardRelations().close();
            QVERIFY(RawSql().exec("ALTER TABLE Name ADD COLUMN EXTRA text"));
        } else {
            QVERIFY(RawSql().exec(made));
        }
        const QString before = RawSql().value(
            "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, ordinal_position) FROM "
            "information_schema.columns WHERE table_schema = current_schema()");
        FatalRecorder fatal;
        ThreadFiles files;
        QVERIFY(files.cardRelations().open() != Level::Benign);
        QVERIFY2(m_presenter->last().text.contains("did not make"), qPrintable(m_presenter->last().text));
        QCOMPARE(RawSql().value("SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, "
                                "ordinal_position) FROM information_schema.columns WHERE table_schema = "
                                "current_schema()"),
                 before);
    }

    void roleWithoutWriteRightsOpensReadOnly()
    {
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QVERIFY(addCard(files, "Readable") > 0);
        }
        const QString reader = m_schema + "_reader";
        QVERIFY(serverAdmin(QString("DROP ROLE IF EXISTS %1").arg(reader)));
        QVERIFY(serverAdmin(QString("CREATE ROLE %1 LOGIN; GRANT USAGE ON SCHEMA %2 TO %1; GRANT SELECT ON ALL "
                                    "TABLES IN SCHEMA %2 TO %1")
                                .arg(reader, m_schema)));
        DataFile::setLocation(store(reader));
        {
            ThreadFiles files;
            QCOMPARE(files.cardRelations().open(), Level::Benign);
            QCOMPARE(m_presenter->titles(), (QStringList{"Access Denied", "Access Denied"})); // as a read-only file
            QVERIFY(files.connection().isReadOnly());
            QVERIFY(readCard(files, 1));
            QCOMPARE(files.card().buffer().name, QString("Readable"));
            files.card().buffer().name = "Changed";
            QVERIFY(files.cardRelations().update(UpdateOrigin::Program) != Level::Benign);
            m_presenter->clear();
            m_presenter->script({2});
            files.card().clearBuffer();
            QCOMPARE(files.card().primeAutoInc(), Level::Notify);
            QVERIFY2(m_presenter->last().text.contains("Access Denied (5)"), qPrintable(m_presenter->last().text));
        }
        QCOMPARE(RawSql(store()).value("SELECT NAME FROM Name WHERE CARDID = 1"), QString("Readable"));
        serverAdmin(QString("DROP OWNED BY %1; DROP ROLE %1").arg(reader));
    }

    // A connection lost mid-session fails the operation with a message, and the next one
    // connects again; a write lost in its transaction leaves nothing behind.
    void lostConnectionFailsOnceThenReconnects()
    {
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        const qint32 card = addCard(files, "Before");
        QVERIFY(card > 0);
        QVERIFY(cutConnection(files));
        QVERIFY(readCard(files, card) == false);
        QVERIFY(readCard(files, card));
        QCOMPARE(files.card().buffer().name, QString("Before"));

        // Lost before a save: the save fails with the user's typing kept, and the next one goes through.
        files.card().buffer().name = "Typed";
        QVERIFY(cutConnection(files));
        m_presenter->clear();
        QVERIFY(files.cardRelations().update(UpdateOrigin::Form) != Level::Benign);
        QVERIFY2(m_presenter->count() > 0 && m_presenter->last().text.contains("connection"),
                 qPrintable(m_presenter->count() ? m_presenter->last().text : QString()));
        QCOMPARE(files.card().buffer().name, QString("Typed"));
        m_presenter->clear();
        QCOMPARE(files.cardRelations().update(UpdateOrigin::Form), Level::Benign);
        QCOMPARE(RawSql().value(QString("SELECT NAME FROM Name WHERE CARDID = %1").arg(card)), QString("Typed"));
    }

    // Another station holding a card's row: the save waits its while, then is refused without
    // losing the typing; once that station is done, the save meets its change as a conflict.
    void rowHeldByAnotherStation()
    {
        ThreadFiles mine, theirs;
        QCOMPARE(mine.cardRelations().open(), Level::Benign);
        QCOMPARE(theirs.cardRelations().open(), Level::Benign);
        const qint32 card = addCard(mine, "Original");
        QVERIFY(readCard(mine, card));
        RawSql other;
        QVERIFY(other.exec(
            QString("BEGIN; UPDATE Name SET NAME = 'Theirs', VERSION = VERSION + 1 WHERE CARDID = %1").arg(card)));
        mine.card().buffer().name = "Mine";
        QVERIFY(mine.cardRelations().update(UpdateOrigin::Form) != Level::Benign);
        QVERIFY2(m_presenter->last().text.contains("Record Is Already Held"), qPrintable(m_presenter->last().text));
        QCOMPARE(mine.card().buffer().name, QString("Mine"));
        QVERIFY(other.exec("COMMIT"));
        m_presenter->clear();
        QVERIFY(mine.cardRelations().update(UpdateOrigin::Form) != Level::Benign);
        QCOMPARE(m_presenter->titles(), QStringList{"Record Was Not Updated"});
    }

    // The same cards give the same pages from both drivers: accents, case, equal names.
    void sameCardsSamePagesOnBothDrivers()
    {
        QStringList names{"Émile",    "emile",      "EMILE",  "Emile",   "Zoë",     "zoe",   "Ångström", "angstrom",
                          "Øre",      "ore",        "Straße", "STRASSE", "strasse", "Łódź",  "lodz",     "Ærø",
                          "aero",     "O'Brien",    "obrien", "Ольга",   "ольга",   "Ωmega", "ωmega",    "İstanbul",
                          "istanbul", "🙂 smile", "smile",  "a",       "A",       "á",     "à",        "Á"};
        QRandomGenerator random(17);
        for (int i = 0; i < 120; ++i)
            names << names.at(random.bounded(32)) + (random.bounded(3) == 0 ? QString(" %1").arg(i % 7) : QString());
        const auto fill = [&names] {
            ThreadFiles files;
            if (files.cardRelations().open() != Level::Benign)
                return QStringList{"could not open"};
            for (const QString &name : std::as_const(names))
                addCard(files, name);
            return pages(files, false) + QStringList{"--"} + pages(files, true);
        };
        const QStringList onServer = fill();
        DataFile::setLocation({});
        const QStringList onFile = fill();
        QCOMPARE(onServer.size(), 2 * names.size() + 1);
        QCOMPARE(onServer, onFile);
    }

    // Another station's commit reaches a watching station through the connection's socket, with
    // nobody asking; a transaction rolled back announces nothing.
    void noticeComesThroughTheSocket()
    {
        ThreadFiles mine, theirs;
        QCOMPARE(mine.cardRelations().open(), Level::Benign);
        QCOMPARE(theirs.cardRelations().open(), Level::Benign);
        ChangeWatch &watch = mine.connection().changeWatch();
        QSignalSpy heard(&watch, &ChangeWatch::changed);
        watch.watch();
        const qint32 card = addCard(theirs, "Seen");
        QTRY_COMPARE(heard.count(), 1);
        QVERIFY(!theirs.connection().begin());
        QVERIFY(readCard(theirs, card));
        QVERIFY(theirs.card().deleteCurrent().ok());
        theirs.connection().rollback();
        addCard(mine, "Mine"); // a write of its own is no news either
        watch.checkNow();
        QCOMPARE(heard.count(), 1);
        watch.unwatch();
    }

    void numbersFromTheServerAreNeverHandedOutTwice()
    {
        ThreadFiles mine, theirs;
        QCOMPARE(mine.cardRelations().open(), Level::Benign);
        QCOMPARE(theirs.cardRelations().open(), Level::Benign);
        QSet<qint32> numbers;
        for (int i = 0; i < 10; ++i) {
            mine.card().clearBuffer();
            QCOMPARE(mine.card().primeAutoInc(), Level::Benign);
            numbers << mine.card().buffer().cardId;
            QCOMPARE(mine.cardRelations().deleteRecord(false), Level::Benign);
            numbers << addCard(theirs, "Theirs");
        }
        QCOMPARE(numbers.size(), 20);
    }
};

QTEST_GUILESS_MAIN(TestPostgres)
#include "tst_postgres.moc"
