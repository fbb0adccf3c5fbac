/*
 * Runs the print command in-process through runCommand and checks three things: the exit status,
 * the text on standard error, and the files the command writes or leaves alone. Each refusal runs
 * in a temporary working folder. A data file can be seeded there by copying it out of a separate
 * ReportBook, and the run must end with status 2 and exactly one error line. Successful runs build
 * a book of cards and phones, then read back either the PDF's words or the text file and look for
 * the heading and the rows. The paper tests set LC_PAPER around a single run and restore it, then
 * check the page size and where the NAME heading lands.
 */
#include "ReportFixture.h"
#include "reports/PrintCommand.h"
#include "tests/support/CommandOutcome.h"
#include "tests/support/SpecialFile.h"

#include <QFile>

using namespace norva;
using namespace norva::test;

namespace {

// Binds runPrint into runCommand, so each test passes only the argument list.
CommandOutcome print(const QStringList &args)
{
    return runCommand(runPrint, args);
}

} // namespace

class TestPrintCommand : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the arguments, whether a data file is copied in first, and the prefix the
    // single error line must start with.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDataFile");
        QTest::addColumn<QString>("reason");
        // clang-format off
        QTest::newRow("no arguments") << QStringList{} << true << QStringLiteral("usage:");
        QTest::newRow("unknown report") << QStringList{"cards", "--pdf", "x.pdf"} << true << QStringLiteral("unknown report \"cards\"; usage:");
        QTest::newRow("unknown output") << QStringList{"list", "--png", "x.png"} << true << QStringLiteral("unknown option \"--png\"; usage:");
        QTest::newRow("no output") << QStringList{"list", "--paper", "a4"} << true << QStringLiteral("usage:");
        QTest::newRow("two outputs") << QStringList{"list", "--pdf", "x.pdf", "--text", "x.txt"} << true << QStringLiteral("--text: one output only");
        QTest::newRow("unknown paper") << QStringList{"list", "--pdf", "x.pdf", "--paper", "legal"} << true << QStringLiteral("unknown paper \"legal\"");
        // The option is the last argument, so its value is missing rather than wrong.
        QTest::newRow("option without its value") << QStringList{"list", "--pdf"} << true << QStringLiteral("--pdf needs a value");
        QTest::newRow("no data file") << QStringList{"list", "--pdf", "x.pdf"} << false << QStringLiteral("cannot open the data file");
        // The arguments parse, but the folder does not exist, so the failure happens only when the
        // output is opened.
        QTest::newRow("output not writable") << QStringList{"list", "--pdf", "no/such/folder/x.pdf"} << true
                                             << QStringLiteral("cannot write");
        QTest::newRow("text not writable") << QStringList{"phonebook", "--text", "no/such/folder/x.txt"} << true
                                           << QStringLiteral("cannot write");
        // clang-format on
        // A device where the output should go is written neither through nor over.
        // clang-format off
        QTest::newRow("pdf over a device") << QStringList{"list", "--pdf", "device.pdf"} << true << QStringLiteral("cannot write");
        QTest::newRow("text over a device") << QStringList{"list", "--text", "device.txt"} << true << QStringLiteral("cannot write");
        // clang-format on
    }
    // Every row must refuse with status 2 and one line, and must not leave a data file behind that
    // it made itself.
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withDataFile);
        QFETCH(QString, reason);
        TempWorkDir dir;
        if (withDataFile) {
            ReportBook book; // its own folder: copy its file into ours
            book.addCard(QStringLiteral("Adams"));
            // The relations are closed before the copy, so the book no longer has the file open
            // while it is copied.
            book.files.cardRelations().close();
            QVERIFY(QFile::copy(book.dir.file("NorvaPBK.db"), dir.file("NorvaPBK.db")));
        }
        // Only rows whose output name starts with "device." get a device node made at that path.
        // The size check keeps short rows such as {"list", "--pdf"} from reading a third argument.
        const bool overDevice = args.size() > 2 && args.at(2).startsWith("device.");
        // Making a device node can need privileges the test user lacks, so the row is skipped
        // rather than failed.
        if (overDevice && !makeSpecialFile(dir.file(args.at(2)), SpecialFile::DeviceNode))
            QSKIP("this user cannot make a device node");
        const CommandOutcome outcome = print(args);
        // The refusal must leave the node a device, neither written through nor replaced by a
        // regular file.
        QVERIFY(!overDevice || stillSpecial(dir.file(args.at(2))));
        QCOMPARE(outcome.status, 2);
        // The error may carry the program-name prefix or start directly with the reason.
        QVERIFY2(outcome.err.startsWith("norvapbk: " + reason) || outcome.err.startsWith(reason),
                 qPrintable(outcome.err));
        // One newline means one line of error, with no usage text spilling onto further lines.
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
    // No data file is seeded. A fifo or folder takes its name, and the command must refuse with
    // status 2 without replacing it.
    void dataFileThatIsNoFile()
    {
        QFETCH(SpecialFile, kind);
        TempWorkDir dir;
        QVERIFY(makeSpecialFile(dir.file("NorvaPBK.db"), kind));
        const CommandOutcome outcome = print({"list", "--pdf", "out.pdf"});
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.err.contains("NorvaPBK.db in the current folder is not a regular file"),
                 qPrintable(outcome.err));
        QVERIFY(stillSpecial(dir.file("NorvaPBK.db")));
    }

    void writesTheReport_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("list as pdf") << QStringList{"list", "--pdf", "out.pdf"} << QStringLiteral("NORVA PHONEBOOK LIST");
        QTest::newRow("phonebook as pdf") << QStringList{"phonebook", "--pdf", "out.pdf"} << QStringLiteral("NORVA PHONEBOOK REPORT");
        QTest::newRow("phonebook as text") << QStringList{"phonebook", "--text", "out.txt"} << QStringLiteral("NORVA PHONEBOOK REPORT");
        // clang-format on
    }
    void writesTheReport()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        // The relative output names land in the book's own folder, which is where the results are
        // read from below.
        ReportBook book;
        book.addPhone(book.addCard(QStringLiteral("Adams"), {}, QStringLiteral("Ann")), QStringLiteral("555-0101"),
                      QStringLiteral("HOME"));
        book.addCard(QStringLiteral("Baker"));
        // A copy still on its form is in the file, primed with the copied name: no card yet.
        book.files.card().clearBuffer();
        book.files.card().buffer().name = QStringLiteral("Baker Copy");
        // Priming must succeed. The row below then requires that "Baker Copy", which was never
        // inserted, does not show up in the report.
        QCOMPARE(book.files.card().primeAutoInc(), Level::Benign);
        const CommandOutcome outcome = print(args);
        QCOMPARE(outcome.status, 0);
        // Even a successful run writes one line to standard error: the page count.
        QCOMPARE(outcome.err, QStringLiteral("1 page\n"));
        QString text;
        // args.at(1) is the output option. PDF words are joined with spaces, and the text file is
        // simplified, so line breaks do not affect the contains checks.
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

    // The report prints on the chosen paper, else the system's (LC_PAPER), else Letter: made
    // smaller where it would not fit, centred, never cut.
    void printsOnTheChosenPaper_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("lcPaper");
        QTest::addColumn<QSizeF>("paper"); // points
        // Page sizes are in points: Letter is 612 by 792 and A4 is 595.28 by 841.89.
        const QSizeF letter(612, 792), a4(595.28, 841.89);
        // clang-format off
        QTest::newRow("no paper setting: Letter") << QStringList{} << QByteArray() << letter;
        QTest::newRow("C locale: Letter") << QStringList{} << QByteArray("C.UTF-8") << letter;
        QTest::newRow("LC_PAPER en_GB: A4") << QStringList{} << QByteArray("en_GB.UTF-8") << a4;
        QTest::newRow("LC_PAPER en_US: Letter") << QStringList{} << QByteArray("en_US.UTF-8") << letter;
        QTest::newRow("--paper a4 over en_US") << QStringList{"--paper", "a4"} << QByteArray("en_US.UTF-8") << a4;
        QTest::newRow("--paper LETTER over de_DE") << QStringList{"--paper", "LETTER"} << QByteArray("de_DE.UTF-8") << letter;
        // clang-format on
    }
    void printsOnTheChosenPaper()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, lcPaper);
        QFETCH(QSizeF, paper);
        // LC_ALL and LANG are saved and unset so that only LC_PAPER, or its absence, can pick the
        // paper.
        const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_PAPER"), qgetenv("LANG")};
        qunsetenv("LC_ALL");
        qunsetenv("LANG");
        if (lcPaper.isEmpty())
            qunsetenv("LC_PAPER");
        else
            qputenv("LC_PAPER", lcPaper);
        ReportBook book;
        // Long runs of the wide letter W push the text toward the page's right edge, so a word
        // printed off the page would fail the bounds check below.
        book.addPhone(book.addCard(QString(40, 'W'), {}, QString(30, 'W')), QString(30, 'W'), QString(10, 'W'));
        const CommandOutcome outcome = print(QStringList{"phonebook", "--pdf", "out.pdf"} + options);
        int i = 0;
        // The environment is restored before any assertion, because a failing QCOMPARE returns at
        // once and would otherwise leave LC_PAPER changed for the tests that follow.
        for (const char *variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
            // A null saved value means the variable was unset, not set to empty, so it is unset
            // again.
            if (saved[i].isNull())
                qunsetenv(variable);
            else
                qputenv(variable, saved[i]);
            ++i;
        }
        QCOMPARE(outcome.status, 0);
        const QList<QSizeF> sizes = readPdfPageSizes(book.dir.file("out.pdf"));
        // An empty size list means pdftotext could not read the file, not that the file has no
        // pages.
        QVERIFY2(!sizes.isEmpty(), "pdftotext (poppler-utils) is needed");
        QVERIFY(qAbs(sizes.first().width() - paper.width()) < 1 && qAbs(sizes.first().height() - paper.height()) < 1);
        // The layout is 612 by 792 points and is only ever shrunk, never enlarged. For A4 the
        // scale is min(595.28/612, 841.89/792), about 0.9727, which gives a corner of about (0,
        // 35.8). For Letter the scale is 1 and the corner is (0, 0).
        const double scale = qMin(1.0, qMin(paper.width() / 612, paper.height() / 792));
        const QPointF corner((paper.width() - 612 * scale) / 2, (paper.height() - 792 * scale) / 2);
        const QList<PdfWord> words = readPdfWords(book.dir.file("out.pdf"));
        for (const PdfWord &word : words)
            QVERIFY2(word.xMin >= 0 && word.yMin >= 0 && word.xMax <= paper.width() && word.yMax <= paper.height(),
                     qPrintable(word.text));
        auto name = std::find_if(words.cbegin(), words.cend(), [](const PdfWord &w) { return w.text == "NAME"; });
        QVERIFY(name != words.cend());
        // The heading's layout position goes through points(), is then scaled, and is then shifted
        // to the centred corner. It must match within half a point.
        QVERIFY(qAbs(name->xMin - (corner.x() + points(250 + 104) * scale)) < 0.5);
        QVERIFY(qAbs(name->yMin - (corner.y() + points(500 + 615) * scale)) < 0.5);
    }
};

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
