#include "ConvertedFile.h"
#include "OldCardFileWriter.h"

#include "convert/ConvertCommand.h"
#include "convert/OldCardFileConversion.h"
#include "tests/support/TempWorkDir.h"

#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

OldCard withPhones(const QString &name, const QString &phone, const QString &fax = {})
{
    OldCard c = OldCard::named(name);
    c.fields[4] = phone;
    c.fields[8] = fax;
    return c;
}

const std::vector<OldCard> threeCards{withPhones("Carol", "555-3", "555-9"), withPhones("Alice", "555-1"),
                                      withPhones("Bob", "555-2")};

} // namespace

class TestConvertCommand : public QObject {
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

void TestConvertCommand::run_data()
{
    QTest::addColumn<QString>("source");  // what the old file is
    QTest::addColumn<QString>("before");  // what the data file holds first
    QTest::addColumn<QStringList>("args"); // "%1" stands for the old file's path
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // its start
    QTest::addColumn<int>("cards");    // in the data file afterwards

    const QStringList file{"%1"};
    QTest::newRow("DAT") << "dat" << "" << file << 0 << "converted 3 cards with 4 phones\n" << "" << 3;
    QTest::newRow("TopSpeed") << "tps" << "" << file << 0 << "converted 3 cards with 4 phones\n" << "" << 3;
    QTest::newRow("thousands") << "many" << "" << file << 0 << "converted 2500 cards with 2500 phones\n" << "" << 2500;
    QTest::newRow("blank names") << "nameless" << "" << file << 0
                                 << "converted 3 cards with 2 phones, 2 without a name (1 without a contact "
                                    "either, on no tab of the browse)\n"
                                 << "" << 3;
    QTest::newRow("cards present") << "dat" << "card" << file << 2 << ""
                                   << QString(CardsPresentText) + "\n" << 1;
    QTest::newRow("another program's file") << "other" << "" << file << 2 << "" << "%1: not a version 1.0 card file: " << 0;
    QTest::newRow("other extension") << "txt" << "" << file << 2 << "" << "%1: not a version 1.0 card file" << 0;
    QTest::newRow("missing") << "none" << "" << file << 2 << "" << "%1: no such file\n" << 0;
    QTest::newRow("no file named") << "dat" << "" << QStringList{} << 2 << "" << "usage: norvapbk convert OLDFILE\n" << 0;
    QTest::newRow("two files named") << "dat" << "" << QStringList{"%1", "%1"} << 2 << "" << "usage: " << 0;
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
    QString path = dir.file(source == QLatin1String("tps") ? "Old.tps" : source == QLatin1String("txt") ? "Old.txt" : "Old.dat");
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

    for (QString &arg : args)
        arg = arg.arg(path);
    QString outText, errText;
    QTextStream outStream(&outText), errStream(&errText);
    QCOMPARE(runConvert(args, outStream, errStream), status);
    QCOMPARE(outText, out);
    if (err.isEmpty())
        QVERIFY2(errText.isEmpty(), qPrintable(errText));
    else
        QVERIFY2(errText.startsWith(err.startsWith(QLatin1String("usage:")) ? err
                                    : QStringLiteral("norvapbk: ") + (err.contains("%1") ? err.arg(path) : err)),
                 qPrintable(errText));

    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    QCOMPARE(files.card().recordCount(), cards);
    if (source == QLatin1String("dat") && status == 0) {
        QCOMPARE(convertedContents(files), (QStringList{"Alice|||||", "  555-1|| ", "Bob|||||", "  555-2|| ",
                                                        "Carol|||||", "  555-3|| ", "  555-9|FAX| "}));
    }
    files.phoneRelations().close();
}

QTEST_GUILESS_MAIN(TestConvertCommand)
#include "tst_convertcommand.moc"
