/*
 * Tests the convert command from start to finish. Each test writes old card files in DAT or
 * TopSpeed form and converts them with runConvert, either directly or through runCommand. It then
 * reads the phone book back through ThreadFiles as the line list convertedContents gives. The same
 * executable also serves as the child process of the kill tests: main checks NORVA_CHILD_CONVERT
 * before anything else and, when it is set, runs childConversion instead of the tests. This lets
 * convertAndKill start itself and stop a conversion partway. Inputs go into a TempWorkDir, and the
 * child is started in the current directory so it works where the test does.
 */
#include "ConvertedFile.h"
#include "OldCardFileWriter.h"

#include "convert/ConvertCommand.h"
#include "convert/OldCardFileConversion.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/TempWorkDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

// Puts phone into fields[4] and fax into fields[8], the slots recordContents reads back as phone
// and fax. An empty fax leaves the card with one phone, so threeCards has four phones: one each
// plus Carol's fax.
OldCard withPhones(const QString &name, const QString &phone, const QString &fax = {})
{
    OldCard c = OldCard::named(name);
    c.fields[4] = phone;
    c.fields[8] = fax;
    return c;
}

// Stored out of name order (Carol, Alice, Bob), so the DAT row of run can check that the converted
// lines come back sorted by name.
const std::vector<OldCard> threeCards{withPhones("Carol", "555-3", "555-9"), withPhones("Alice", "555-1"),
                                      withPhones("Bob", "555-2")};

// 2,500 old cards out of name order, every tenth without a name, so that a conversion runs
// through both its phases.
std::vector<OldCard> manyCards()
{
    std::vector<OldCard> cards;
    for (int i = 0; i < 2500; ++i) {
        // 7919 and 2500 share no factor, so (i * 7919) % 2500 visits each of 0..2499 exactly once
        // in scattered order. For example, i = 1 gives 0419 and i = 2 gives 15838 % 2500 = 0838.
        const QString number = QStringLiteral("%1").arg((i * 7919) % 2500, 4, 10, QLatin1Char('0'));
        // i % 3 == 0 gives the fax "556" to 834 cards (0, 3, ..., 2499), for 2500 + 834 = 3334
        // phones. i % 10 == 0 leaves 250 cards without a name.
        OldCard c =
            withPhones(i % 10 == 0 ? QString() : QStringLiteral("Card ") + number, "555-" + number, i % 3 ? "" : "556");
        // The contact is set on every card, nameless ones included.
        c.fields[9] = QStringLiteral("Contact ") + number;
        cards.push_back(c);
    }
    return cards;
}

QStringList contentsOfDataFile()
{
    ThreadFiles files;
    // If the open is not Benign, the result is an empty list, which then fails whatever comparison
    // the caller makes.
    if (files.phoneRelations().open() != Level::Benign)
        return {};
    const QStringList lines = convertedContents(files);
    files.phoneRelations().close();
    return lines;
}

// Run as a conversion that is killed: converts the old file a hundred records a batch, saying
// "batch" after each.
int childConversion(const QString &source)
{
    QTextStream out(stdout);
    // The exit code tells what failed. It is 2 when the source is not a convertible old file or
    // the phone relations will not open, 3 when the conversion will not open, and 0 once
    // convertNext reports nothing left.
    const std::optional<OldFormat> format = checkConversionSource(source);
    ThreadFiles files;
    if (!format || files.phoneRelations().open() != Level::Benign)
        return 2;
    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *format);
    if (conversion.open() != Level::Benign)
        return 3;
    while (conversion.convertNext(100))
        out << "batch" << Qt::endl;
    return 0;
}

// Starts a conversion of source in another process and kills it after `batches` batches, at
// whatever point of the next it has reached.
bool convertAndKill(const QString &source, int batches)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // main reads this variable before running any test, so the child converts instead of testing.
    env.insert("NORVA_CHILD_CONVERT", source);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QDir::currentPath());
    child.start(QCoreApplication::applicationFilePath(), QStringList{});
    if (!child.waitForStarted())
        return false;
    // done counts only whole lines. If no output arrives within 30 seconds, because the child
    // failed or ended, the helper returns false and the caller's QVERIFY fails.
    for (int done = 0; done < batches;) {
        if (child.canReadLine()) {
            child.readLine();
            ++done;
        } else if (!child.waitForReadyRead(30000)) {
            return false;
        }
    }
    // The kill lands while the child is somewhere inside its next batch. waitForFinished then
    // reaps it.
    child.kill();
    return child.waitForFinished();
}

} // namespace

class TestConvertCommand : public QObject {
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void killedConversionCarriesOn();
    void unfinishedConversionRefusesOthers_data();
    void unfinishedConversionRefusesOthers();
    void damagedOldFileSaysWhatItLost_data();
    void damagedOldFileSaysWhatItLost();
};

// A conversion killed at random points carries on after its last whole batch, says so, and
// leaves the phone book a conversion in one go gives.
void TestConvertCommand::killedConversionCarriesOn()
{
    // Reference result: the same cards converted in one go, in a directory that is gone before the
    // killed rounds start.
    QStringList whole;
    {
        TempWorkDir dir;
        QVERIFY(writeDat(dir.file("Old.dat"), manyCards()));
        QCOMPARE(runCommand(runConvert, {dir.file("Old.dat")}).status, 0);
        whole = contentsOfDataFile();
    }
    // One line per card plus one per phone: 2500 cards, 2500 phone numbers and 834 faxes.
    QCOMPARE(whole.size(), 2500 + 2500 + 834);
    // Seed 11 keeps the kill points the same on every run. bounded(20) gives 1 to 20 batches, at
    // most 2000 records at a hundred a batch, which is fewer than the 2500 cards.
    QRandomGenerator random(11);
    for (int round = 0; round < 3; ++round) {
        TempWorkDir dir;
        const QString source = dir.file("Old.dat");
        QVERIFY(writeDat(source, manyCards()));
        QVERIFY(convertAndKill(source, 1 + random.bounded(20)));
        const CommandOutcome again = runCommand(runConvert, {source});
        QCOMPARE(again.status, 0);
        QVERIFY2(again.err.startsWith("norvapbk: Carrying on the conversion of " + QFileInfo(source).absoluteFilePath()
                                      + " that stopped after "),
                 qPrintable(again.err));
        QVERIFY2(again.out.startsWith(
                     "converted 2500 cards with 3334 phones, 250 without a name; carried on after the first "),
                 qPrintable(again.out));
        // The carried-on conversion must end with exactly the book the uninterrupted one produced.
        QCOMPARE(contentsOfDataFile(), whole);
        QCOMPARE(runCommand(runConvert, {source}).status, 2); // finished: nothing left to carry on
    }
}

void TestConvertCommand::unfinishedConversionRefusesOthers_data()
{
    // clang-format off
    QTest::addColumn<QString>("change"); // what happens after the kill
    QTest::addColumn<QString>("reason");
    // Every row expects the same start of the refusal. The rows differ only in whether it goes on
    // to say the phone book changed.
    QTest::newRow("another old file") << "other" << "A conversion of %1 stopped after";
    QTest::newRow("the old file changed") << "source" << "A conversion of %1 stopped after";
    QTest::newRow("a card added") << "card" << "A conversion of %1 stopped after";
    QTest::newRow("a card changed") << "edit" << "A conversion of %1 stopped after";
    // clang-format on
}

void TestConvertCommand::unfinishedConversionRefusesOthers()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    TempWorkDir dir;
    const QString source = dir.file("Old.dat");
    QVERIFY(writeDat(source, manyCards()));
    QVERIFY(convertAndKill(source, 3));
    // Kept to prove at the end that the killed child left converted records behind.
    const QStringList killed = contentsOfDataFile();
    QString next = source;
    // The rows change different things. "other" names a second, identical old file; "source"
    // rewrites the killed source with one card more; "card" and "edit" change the phone book
    // itself through the card relations.
    if (change == "other") {
        next = dir.file("Other.dat");
        QVERIFY(writeDat(next, manyCards()));
    } else if (change == "source") {
        std::vector<OldCard> cards = manyCards();
        cards.push_back(withPhones("One more", "555"));
        QVERIFY(writeDat(source, cards));
    } else {
        ThreadFiles files;
        QCOMPARE(files.cardRelations().open(), Level::Benign);
        if (change == "card") {
            files.card().clearBuffer();
            files.card().buffer().name = "Added by hand";
            QCOMPARE(files.card().insert(), Level::Benign);
        } else {
            // Card 1 is fetched by id before its name is changed and the update is written.
            files.card().buffer().cardId = 1;
            QVERIFY(files.card().refetch().ok());
            files.card().buffer().name = "Changed by hand";
            QCOMPARE(files.cardRelations().update(), Level::Benign);
        }
        files.cardRelations().close();
    }
    // Baseline taken after the change, so the refused run must leave exactly this behind.
    const QStringList before = contentsOfDataFile();
    const CommandOutcome outcome = runCommand(runConvert, {next});
    QCOMPARE(outcome.status, 2);
    // The message names the first, killed source, even when another file was asked for.
    QVERIFY2(outcome.err.startsWith("norvapbk: " + QString(CardsPresentText) + " "
                                    + reason.arg(QFileInfo(source).absoluteFilePath())),
             qPrintable(outcome.err));
    // Only changes made to the phone book itself add this clause.
    QCOMPARE(outcome.err.contains("and the phone book has changed since"), change == "card" || change == "edit");
    // A single newline means the whole refusal is one line.
    QCOMPARE(outcome.err.count('\n'), 1);
    QCOMPARE(contentsOfDataFile(), before);
    QVERIFY(killed.size() > 0);
}

// Records a damaged old file could not give are counted, said, and make the command exit 1.
void TestConvertCommand::damagedOldFileSaysWhatItLost_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("DAT cut short") << "dat";
    QTest::newRow("TopSpeed page damaged") << "tps";
}

void TestConvertCommand::damagedOldFileSaysWhatItLost()
{
    QFETCH(QString, format);
    TempWorkDir dir;
    std::vector<OldCard> cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back(withPhones(QStringLiteral("Card %1").arg(i, 3, 10, QLatin1Char('0')), "555"));
    const QString source = dir.file(format == "dat" ? "Old.dat" : "Old.tps");
    QVERIFY(format == "dat" ? writeDat(source, cards) : writeTps(source, cards));
    QFile file(source);
    if (format == "dat") {
        QVERIFY(file.resize(12828)); // its header still counts 300 records
    } else {
        QVERIFY(damageFullestLeaf(source) > 0);
    }
    const CommandOutcome outcome = runCommand(runConvert, {source});
    // Exit status 1 marks a conversion that finished but lost records.
    QCOMPARE(outcome.status, 1);
    const QRegularExpression said(
        "^converted (\\d+) cards with \\d+ phones; (\\d+) records of the damaged old file could not be read\n$");
    const QRegularExpressionMatch match = said.match(outcome.out);
    QVERIFY2(match.hasMatch(), qPrintable(outcome.out + outcome.err));
    QVERIFY(match.captured(1).toInt() < 300);
    // For DAT every lost record is counted, so converted plus unread must come to 300. TopSpeed
    // only has to lose some.
    if (format == "dat")
        QCOMPARE(match.captured(1).toInt() + match.captured(2).toInt(), 300);
}

void TestConvertCommand::run_data()
{
    // clang-format off
    QTest::addColumn<QString>("source");  // what the old file is
    QTest::addColumn<QString>("before");  // what the data file holds first
    QTest::addColumn<QStringList>("args"); // "%1" stands for the old file's path
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // its start
    QTest::addColumn<int>("cards");    // in the data file afterwards

    const QStringList file{"%1"};
    // Three cards with four phones: one phone each plus Carol's fax.
    QTest::newRow("DAT") << "dat" << "" << file << 0 << "converted 3 cards with 4 phones\n" << "" << 3;
    QTest::newRow("TopSpeed") << "tps" << "" << file << 0 << "converted 3 cards with 4 phones\n" << "" << 3;
    QTest::newRow("thousands") << "many" << "" << file << 0 << "converted 2500 cards with 2500 phones\n" << "" << 2500;
    // Alice and a nameless card carry phones, while named("", "Bob") has none, giving 2 phones.
    // Two cards lack a name, and the nameless withPhones card lacks a contact too.
    QTest::newRow("blank names") << "nameless" << "" << file << 0
                                 << "converted 3 cards with 2 phones, 2 without a name (1 without a contact "
                                    "either, on no tab of the browse)\n"
                                 << "" << 3;
    // The phone book already holds one card, so the conversion is refused and the count stays at
    // 1.
    QTest::newRow("cards present") << "dat" << "card" << file << 2 << ""
                                   << QString(CardsPresentText) + "\n" << 1;
    // Renaming field 4 to PRICE makes the layout differ from the card layout.
    QTest::newRow("another program's file") << "other" << "" << file << 2 << "" << "%1: not a version 1.0 card file: " << 0;
    // "txt" falls through to the last writeDat, so a valid DAT sits under Old.txt and only the
    // extension is refused.
    QTest::newRow("other extension") << "txt" << "" << file << 2 << "" << "%1: not a version 1.0 card file" << 0;
    // "none" writes nothing, leaving the path absent.
    QTest::newRow("missing") << "none" << "" << file << 2 << "" << "%1: no such file\n" << 0;
    QTest::newRow("no file named") << "dat" << "" << QStringList{} << 2 << "" << "usage: norvapbk convert OLDFILE\n" << 0;
    // Naming the same file twice is still a usage error.
    QTest::newRow("two files named") << "dat" << "" << QStringList{"%1", "%1"} << 2 << "" << "usage: " << 0;
    // clang-format on
}

void TestConvertCommand::run()
{
    QFETCH(QString, source);
    QFETCH(QString, before);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, cards);

    TempWorkDir dir;
    QString path = dir.file(source == QLatin1String("tps")       ? "Old.tps"
                                : source == QLatin1String("txt") ? "Old.txt"
                                                                 : "Old.dat");
    if (source == QLatin1String("tps")) {
        QVERIFY(writeTps(path, threeCards));
    } else if (source == QLatin1String("many")) {
        std::vector<OldCard> many;
        for (int i = 0; i < 2500; ++i)
            many.push_back(withPhones(QStringLiteral("Card %1").arg(i, 4, 10, QLatin1Char('0')), "555"));
        QVERIFY(writeDat(path, many));
    } else if (source == QLatin1String("nameless")) {
        std::vector<OldCard> cards{withPhones("Alice", "555-1"), withPhones("", "555-2")};
        cards.push_back(OldCard::named("", "Bob"));
        QVERIFY(writeDat(path, cards));
    } else if (source == QLatin1String("other")) {
        OldLayout other;
        other.fields[4].label = "PRICE";
        QVERIFY(writeDat(path, threeCards, other));
    } else if (source != QLatin1String("none")) {
        QVERIFY(writeDat(path, threeCards));
    }
    {
        ThreadFiles files;
        QCOMPARE(files.phoneRelations().open(), Level::Benign);
        if (before == QLatin1String("card")) {
            files.card().buffer().name = "Already here";
            QCOMPARE(files.card().insert(), Level::Benign);
        }
        files.phoneRelations().close();
    }

    // Substitutes the real old file path for each "%1".
    for (QString &arg : args)
        arg = arg.arg(path);
    QString outText, errText;
    QTextStream outStream(&outText), errStream(&errText);
    QCOMPARE(runConvert(args, outStream, errStream), status);
    QCOMPARE(outText, out);
    // Usage messages are compared as given. All other messages gain the "norvapbk: " prefix and
    // the path in place of %1.
    if (err.isEmpty())
        QVERIFY2(errText.isEmpty(), qPrintable(errText));
    else
        QVERIFY2(errText.startsWith(err.startsWith(QLatin1String("usage:"))
                                        ? err
                                        : QStringLiteral("norvapbk: ") + (err.contains("%1") ? err.arg(path) : err)),
                 qPrintable(errText));

    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    QCOMPARE(files.card().recordCount(), cards);
    // Only the successful DAT row checks exact contents: cards sorted by name, each followed by
    // its phones, with the fax marked FAX.
    if (source == QLatin1String("dat") && status == 0) {
        QCOMPARE(convertedContents(files),
                 (QStringList{"Alice|||||", "  555-1|| ", "Bob|||||", "  555-2|| ", "Carol|||||", "  555-3|| ",
                              "  555-9|FAX| "}));
    }
    files.phoneRelations().close();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before qExec so the child spawned by convertAndKill converts instead of running
    // the tests again.
    if (qEnvironmentVariableIsSet("NORVA_CHILD_CONVERT"))
        return childConversion(qEnvironmentVariable("NORVA_CHILD_CONVERT"));
    TestConvertCommand test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_convertcommand.moc"
