#include "data/CheckCommand.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

CommandOutcome check(const QStringList &args = {})
{
    return runCommand(runCheck, args);
}

// A data file of many pages, closed, so that all of it sits in the main file.
void fillDataFile(int cards)
{
    ThreadFiles files;
    QCOMPARE(files.cardRelations().open(), Level::Benign);
    RawSql raw;
    QVERIFY(raw.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Name (CARDID, NAME, NOTES, NAME_KEY, CONTACT_KEY) SELECT i, "
                             "printf('Card %06d with a long name', i), printf('%.200c', 'n'), "
                             "printf('card %06d with a long name', i), '' FROM n")
                         .arg(cards)));
}

// Overwrites one page in the middle of the file, as a failing disk would.
void damageAPage()
{
    QFile file(DataFile::path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    constexpr qint64 PageSize = 4096;
    const qint64 pages = file.size() / PageSize;
    QVERIFY(pages > 20);
    QVERIFY(file.seek(pages / 2 * PageSize));
    file.write(QByteArray(PageSize, char(0xA5)));
}

// Overwrites bytes at a place of the file, as a failing disk would, and cuts it short there
// when length is negative.
void damageAt(qint64 at, const QByteArray &bytes)
{
    QFile file(DataFile::path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(at));
    QVERIFY(file.write(bytes) == bytes.size());
}

// One bit flipped in the middle of the last cell of a page of the file.
void flipABitOfPage(qint64 page)
{
    QFile file(DataFile::path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    constexpr qint64 PageSize = 4096;
    const qint64 at = (page - 1) * PageSize + PageSize - 6;
    QVERIFY(file.seek(at));
    char byte = 0;
    QVERIFY(file.getChar(&byte));
    QVERIFY(file.seek(at));
    QVERIFY(file.putChar(char(byte ^ 0x10)));
}

QByteArray contents()
{
    QFile file(DataFile::path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDamage : public QObject {
    Q_OBJECT
private slots:
    // The damage shows once, when reading meets it; the file is named and the check is named;
    // nothing more is written to it, and reading goes on.
    void damageStopsWritingWithOneMessage()
    {
        TempWorkDir dir;
        ScriptedPresenter presenter;
        FatalRecorder fatal;
        fillDataFile(3000);
        damageAPage();
        const QByteArray damaged = contents();

        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign); // no full check at opening
        QVERIFY(presenter.shown().isEmpty());
        for (int pass = 0; pass < 2; ++pass) {
            files.card().setOrder(CardFile::NameKey, SeekFrom::Start);
            while (files.card().next() == Level::Benign) {}
        }
        QCOMPARE(presenter.titles(), QStringList{"Damaged File"});
        QVERIFY(presenter.last().text.contains(DataFile::path()));
        QVERIFY(presenter.last().text.contains("norvapbk check"));

        presenter.clear();
        files.card().clearBuffer();
        files.card().buffer().name = "Not written";
        QCOMPARE(files.card().insert(), Level::Notify);
        // the refusal says why, with no offer to try numbering again
        QCOMPARE(presenter.titles(), QStringList{"Record Insert Error"});
        QVERIFY2(presenter.last().text.contains("the data file is damaged; nothing more is written to it"),
                 qPrintable(presenter.last().text));
        files.card().buffer().cardId = 1;
        QVERIFY(files.card().refetch().ok()); // reading goes on
        files.card().buffer().name = "Changed";
        QVERIFY(files.cardRelations().update() != Level::Benign);
        QCOMPARE(fatal.count(), 0);
        files.cardRelations().close();
        QCOMPARE(contents(), damaged);
    }

    void checkGivesAVerdict_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("sound") << false << 0 << "no damage found; 3000 cards, 0 phones.";
        QTest::newRow("damaged") << true << 2 << "DAMAGED";
    }
    void checkGivesAVerdict()
    {
        QFETCH(bool, damaged);
        QFETCH(int, status);
        QFETCH(QString, verdict);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        fillDataFile(3000);
        if (damaged)
            damageAPage();
        const CommandOutcome outcome = check();
        QCOMPARE(outcome.status, status);
        QVERIFY2(outcome.out.startsWith(DataFile::path() + ": " + verdict), qPrintable(outcome.out));
        QVERIFY(outcome.err.isEmpty()); // no progress when errors go to no terminal
    }

    // A file the engine cannot open still gets a verdict: empty, or damaged with what is left.
    void checkGivesAVerdictWithoutOpening_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("first page zeroed") << "zero" << 2 << "DAMAGED, it cannot be opened: its first page";
        QTest::newRow("first page overwritten") << "garble" << 2 << "DAMAGED, it cannot be opened: its first page";
        QTest::newRow("header cut off") << "header" << 2 << "DAMAGED, it cannot be opened: its first page";
        QTest::newRow("cut short") << "cut" << 2 << "DAMAGED";
        QTest::newRow("empty leftover") << "empty" << 0 << "empty, no cards in it";
        QTest::newRow("tables never made") << "tableless" << 0 << "empty, no cards in it";
    }
    void checkGivesAVerdictWithoutOpening()
    {
        QFETCH(QString, damage);
        QFETCH(int, status);
        QFETCH(QString, verdict);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        if (damage == "empty" || damage == "tableless") {
            QFile file(DataFile::path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (damage == "tableless")
                QVERIFY(RawSql().exec("PRAGMA journal_mode=WAL"));
        } else {
            fillDataFile(3000);
            if (damage == "zero")
                damageAt(0, QByteArray(4096, '\0'));
            else if (damage == "garble")
                damageAt(0, QByteArray(4096, char(0xA5)));
            else if (damage == "header")
                damageAt(0, QByteArray(100, '\0'));
            else
                QVERIFY(QFile(DataFile::path()).resize(QFile(DataFile::path()).size() * 2 / 5));
        }
        const QByteArray before = contents();
        const CommandOutcome outcome = check();
        QCOMPARE(outcome.status, status);
        QVERIFY2(outcome.out.startsWith(DataFile::path() + ": " + verdict), qPrintable(outcome.out + outcome.err));
        if (damage == "zero" || damage == "garble")
            QVERIFY2(outcome.out.contains(QRegularExpression("about [1-9][0-9]* rows of cards and phones remain")),
                     qPrintable(outcome.out));
        QCOMPARE(contents(), before); // the check writes nothing
    }

    // A bit flipped in a page of the phones' key, or of the cards' table where it holds a
    // row's layout, is found.
    void checkFindsFlippedBits_data()
    {
        QTest::addColumn<QString>("object");
        QTest::newRow("phone key") << "Phone_CardKey";
        QTest::newRow("card key") << "Name_NameKey";
    }
    void checkFindsFlippedBits()
    {
        QFETCH(QString, object);
        TempWorkDir dir;
        ScriptedPresenter presenter;
        fillDataFile(3000);
        RawSql raw;
        QVERIFY(raw.exec("INSERT INTO Phone (PHONEID, CARDID, PHONE, PRIORITY_KEY) SELECT CARDID, CARDID, "
                         "printf('555-%04d', CARDID), ' ' FROM Name"));
        const qint64 root =
            raw.value(QString("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(object)).toLongLong();
        QVERIFY(root > 1);
        QVERIFY(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        raw.connection().release();
        // The root of a key of thousands of entries points at its leaves: flip a bit of the last.
        flipABitOfPage(root);
        const CommandOutcome outcome = check();
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.out.startsWith(DataFile::path() + ": DAMAGED"), qPrintable(outcome.out + outcome.err));
    }

    void checkRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringList{"missing.db"} << "no such file";
        QTest::newRow("foreign") << QStringList{"foreign.db"} << "not a NORVA phone book data file";
        QTest::newRow("two files") << QStringList{"a", "b"} << "usage:";
    }
    void checkRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        TempWorkDir dir;
        QFile foreign(dir.file("foreign.db"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write(QByteArray("Quarterly figures, not a phone book.\n").repeated(200));
        foreign.close();
        const CommandOutcome outcome = check(args);
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.err.contains(reason), qPrintable(outcome.err));
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY(outcome.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDamage)
#include "tst_damage.moc"
