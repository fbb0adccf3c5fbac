// The program's command line, run as a user would: without a display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Runs the built program as a child process once per data row, then checks its exit status, exit
// code and both output streams.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void refusesOrRuns_data();
    void refusesOrRuns();
};

void CommandLineTest::refusesOrRuns_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    // The expected exit code is 2 for every refusal or failed command and 0 for help and version.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expectedOut");
    QTest::addColumn<QString>("expectedErr");

    // A refusal names what was not understood, on one line.
    const QString help = QStringLiteral("; norvapbk --help lists the commands\n");
    // Each refusal message is followed by the same hint, so the expected error is the specific
    // message with help appended to it.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--no-such-option")} << 2 << QString()
                                    << "norvapbk: unknown option \"--no-such-option\"" + help;
    QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("nosuch")} << 2 << QString()
                                        << "norvapbk: unknown command \"nosuch\"" + help;
    QTest::newRow("toolkit option without its value")
        << QStringList{QStringLiteral("-style")} << 2 << QString() << "norvapbk: option \"-style\" needs a value" + help;
    QTest::newRow("option after a toolkit option")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--bad")} << 2 << QString()
        << "norvapbk: unknown option \"--bad\"" + help;
    // Each form on a line of its own: no "|" parts two commands.
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("usage: norvapbk [--help | --version]\n       norvapbk inspect FILE\n") << QString();
#ifdef NORVA_HAVE_REPORTS
    // With reports built in, the help text also holds the print form; this row checks only that
    // part, because the output is matched by containment.
    QTest::newRow("help: print") << QStringList{QStringLiteral("--help")} << 0
                                 << QStringLiteral("\n       norvapbk print (phonebook | list) (--pdf FILE | --text FILE) [--paper letter|a4]\n")
                                 << QString();
#endif
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("norvapbk 2.1\n") << QString();
    // inspect is run rather than refused as an unknown command: its error only has to mention the
    // file it was given.
    QTest::newRow("subcommand runs")
        << QStringList{QStringLiteral("inspect"), QStringLiteral("missing.dat")} << 2 << QString()
        << QStringLiteral("missing.dat");
    // With no display and an empty folder, print gets as far as looking for the data file, so it
    // fails on the missing file and not at startup.
    QTest::newRow("print needs no display")
        << QStringList{QStringLiteral("print"), QStringLiteral("list"), QStringLiteral("--pdf"), QStringLiteral("out.pdf")} << 2
        << QString() << QStringLiteral("norvapbk: cannot open the data file: there is no NorvaPBK.db in the current folder\n");
    QTest::newRow("convert refuses a missing source")
        << QStringList{QStringLiteral("convert"), QStringLiteral("missing.dat")} << 2 << QString()
        << QStringLiteral("missing.dat: no such file");
    // clang-format on
}

void CommandLineTest::refusesOrRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expectedOut);
    QFETCH(QString, expectedErr);

    // A fresh temporary folder per row serves as both working directory and config directory, so
    // no settings from outside reach the program and the final check can see any file it created.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // No display at all: a window that tried to start would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing both display variables while forcing the xcb platform makes any attempt to start a
    // window fail, so a command passes only if it never builds one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("NORVAPBK_CONFIG_DIR"), dir.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVAPBK_PROGRAM), arguments);
    // The run is given at most 30 seconds; a hung process fails the row here.
    QVERIFY(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // A normal exit rules out a crash or abort, which would leave the exit code meaningless.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // An empty expectation requires the stream to be empty; otherwise the stream need only contain
    // the expected text, so extra output around it is allowed.
    QVERIFY2(expectedOut.isEmpty() ? out.isEmpty() : out.contains(expectedOut), qPrintable(out));
    QVERIFY2(expectedErr.isEmpty() ? err.isEmpty() : err.contains(expectedErr), qPrintable(err));
    // Nothing is created where the program was started.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The test runner itself needs no display, unlike the program it checks.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
