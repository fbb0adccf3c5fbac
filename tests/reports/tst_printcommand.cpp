#include "ReportFixture.h"
#include "reports/PrintCommand.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/SpecialFile.h"

#include <QFile>

using namespace norva;
using namespace norva::test;

namespace {


CommandOutcome print(const QStringList &args)
{
    return runCommand(runPrint, args);
}

} // namespace

class TestPrintCommand : public QObject {
    Q_OBJECT
private slots:
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDataFile");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no arguments") << QStringList{} << true << QStringLiteral("usage:");
        QTest::newRow("unknown report") << QStringList{"cards", "--pdf", "x.pdf"} << true << QStringLiteral("usage:");
        QTest::newRow("unknown output") << QStringList{"list", "--png", "x.png"} << true << QStringLiteral("usage:");
        QTest::newRow("no data file") << QStringList{"list", "--pdf", "x.pdf"} << false << QStringLiteral("cannot open the data file");
        QTest::newRow("output not writable") << QStringList{"list", "--pdf", "no/such/folder/x.pdf"} << true
                                             << QStringLiteral("cannot write");
        QTest::newRow("text not writable") << QStringList{"phonebook", "--text", "no/such/folder/x.txt"} << true
                                           << QStringLiteral("cannot write");
        // A device where the output should go is written neither through nor over.
        QTest::newRow("pdf over a device") << QStringList{"list", "--pdf", "device.pdf"} << true << QStringLiteral("cannot write");
        QTest::newRow("text over a device") << QStringList{"list", "--text", "device.txt"} << true << QStringLiteral("cannot write");
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withDataFile);
        QFETCH(QString, reason);
        TempWorkDir dir;
        if (withDataFile) {
            ReportBook book; // its own folder: copy its file into ours
            book.addCard(QStringLiteral("Adams"));
            book.files.cardRelations().close();
            QVERIFY(QFile::copy(book.dir.file("NorvaPBK.db"), dir.file("NorvaPBK.db")));
        }
        const bool overDevice = args.size() > 2 && args.at(2).startsWith("device.");
        if (overDevice && !makeSpecialFile(dir.file(args.at(2)), SpecialFile::DeviceNode))
            QSKIP("this user cannot make a device node");
        const CommandOutcome outcome = print(args);
        QVERIFY(!overDevice || stillSpecial(dir.file(args.at(2))));
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.err.startsWith("norvapbk: " + reason) || outcome.err.startsWith(reason), qPrintable(outcome.err));
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY(!QFile::exists(dir.file("NorvaPBK.db")) || withDataFile); // never made one
    }

    // A folder or a pipe in the data file's place is named as what it is, not as missing.
    void dataFileThatIsNoFile_data()
    {
        QTest::addColumn<SpecialFile>("kind");
        QTest::newRow("fifo") << SpecialFile::Fifo;
        QTest::newRow("folder") << SpecialFile::Folder;
    }
    void dataFileThatIsNoFile()
    {
        QFETCH(SpecialFile, kind);
        TempWorkDir dir;
        QVERIFY(makeSpecialFile(dir.file("NorvaPBK.db"), kind));
        const CommandOutcome outcome = print({"list", "--pdf", "out.pdf"});
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.err.contains("NorvaPBK.db in the current folder is not a regular file"), qPrintable(outcome.err));
        QVERIFY(stillSpecial(dir.file("NorvaPBK.db")));
    }

    void writesTheReport_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("list as pdf") << QStringList{"list", "--pdf", "out.pdf"} << QStringLiteral("NORVA PHONEBOOK LIST");
        QTest::newRow("phonebook as pdf") << QStringList{"phonebook", "--pdf", "out.pdf"} << QStringLiteral("NORVA PHONEBOOK REPORT");
        QTest::newRow("phonebook as text") << QStringList{"phonebook", "--text", "out.txt"} << QStringLiteral("NORVA PHONEBOOK REPORT");
    }
    void writesTheReport()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        ReportBook book;
        book.addPhone(book.addCard(QStringLiteral("Adams"), {}, QStringLiteral("Ann")), QStringLiteral("555-0101"), QStringLiteral("HOME"));
        book.addCard(QStringLiteral("Baker"));
        // A copy still on its form is in the file, primed with the copied name: no card yet.
        book.files.card().clearBuffer();
        book.files.card().buffer().name = QStringLiteral("Baker Copy");
        QCOMPARE(book.files.card().primeAutoInc(), Level::Benign);
        const CommandOutcome outcome = print(args);
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.err, QStringLiteral("1 page\n"));
        QString text;
        if (args.at(1) == "--pdf") {
            for (const PdfWord &word : readPdfWords(book.dir.file(args.at(2))))
                text += word.text + ' ';
        } else {
            QFile file(book.dir.file(args.at(2)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(file.readAll()).simplified();
        }
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(text.contains("Adams"));
        QVERIFY(text.contains("555-0101"));
        QVERIFY(text.contains("Baker"));
        QVERIFY2(!text.contains("Copy"), qPrintable(text));
        QVERIFY(text.contains("Page 1 of 1"));
    }
};

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
