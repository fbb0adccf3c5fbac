#include "data/CheckCommand.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/RawSql.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"

#include <QFile>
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
                             "printf('card %06d with a long name', i), '' FROM n").arg(cards)));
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
            while (files.card().next() == Level::Benign) {
            }
        }
        QCOMPARE(presenter.titles(), QStringList{"Damaged File"});
        QVERIFY(presenter.last().text.contains(DataFile::path()));
        QVERIFY(presenter.last().text.contains("norvapbk check"));

        presenter.clear();
        presenter.script({2}); // do not try numbering again
        files.card().clearBuffer();
        files.card().buffer().name = "Not written";
        QCOMPARE(files.card().insert(), Level::Notify);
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

    void checkRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringList{"missing.db"} << "no such file";
        QTest::newRow("foreign") << QStringList{"foreign.db"} << "cannot be read";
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
