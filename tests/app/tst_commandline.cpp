// The program's command line, run as a user would: without a display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void refusesOrRuns_data();
    void refusesOrRuns();
};

void CommandLineTest::refusesOrRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expectedOut");
    QTest::addColumn<QString>("expectedErr");

    const QString usage = QStringLiteral("usage: norvapbk [inspect FILE");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--no-such-option")} << 2 << QString() << usage;
    QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("nosuch")} << 2 << QString() << usage;
    QTest::newRow("toolkit option without its value")
        << QStringList{QStringLiteral("-style")} << 2 << QString() << usage;
    QTest::newRow("option after a toolkit option")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--bad")} << 2 << QString()
        << usage;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString();
    QTest::newRow("subcommand runs")
        << QStringList{QStringLiteral("inspect"), QStringLiteral("missing.dat")} << 2 << QString()
        << QStringLiteral("missing.dat");
    QTest::newRow("print needs no display")
        << QStringList{QStringLiteral("print"), QStringLiteral("list"), QStringLiteral("--pdf"), QStringLiteral("out.pdf")} << 2
        << QString() << QStringLiteral("norvapbk: cannot open the data file: there is no NorvaPBK.db in the current folder\n");
    QTest::newRow("convert refuses a missing source")
        << QStringList{QStringLiteral("convert"), QStringLiteral("missing.dat")} << 2 << QString()
        << QStringLiteral("missing.dat: no such file");
}

void CommandLineTest::refusesOrRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expectedOut);
    QFETCH(QString, expectedErr);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // No display at all: a window that tried to start would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("NORVAPBK_CONFIG_DIR"), dir.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVAPBK_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(expectedOut.isEmpty() ? out.isEmpty() : out.contains(expectedOut), qPrintable(out));
    QVERIFY2(expectedErr.isEmpty() ? err.isEmpty() : err.contains(expectedErr), qPrintable(err));
    // Nothing is created where the program was started.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
