// The program's command line, run as a user would: without a display.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void refusesOrRuns_data();
    void refusesOrRuns();
    void endsAfterTheFirstPaint();
    void storeIsChosenInOrder();
};

void CommandLineTest::refusesOrRuns_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expectedOut");
    QTest::addColumn<QString>("expectedErr");

    // A refusal names what was not understood, on one line.
    const QString help = QStringLiteral("; norvapbk --help lists the commands\n");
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
    QTest::newRow("help: print") << QStringList{QStringLiteral("--help")} << 0
                                 << QStringLiteral("\n       norvapbk print (phonebook | list) (--pdf FILE | --text FILE) [--paper letter|a4]\n")
                                 << QString();
#endif
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("norvapbk 2.1\n") << QString();
    QTest::newRow("subcommand runs")
        << QStringList{QStringLiteral("inspect"), QStringLiteral("missing.dat")} << 2 << QString()
        << QStringLiteral("missing.dat");
    QTest::newRow("print needs no display")
        << QStringList{QStringLiteral("print"), QStringLiteral("list"), QStringLiteral("--pdf"), QStringLiteral("out.pdf")} << 2
        << QString() << QStringLiteral("norvapbk: cannot open the data file: there is no NorvaPBK.db in the current folder\n");
    QTest::newRow("convert refuses a missing source")
        << QStringList{QStringLiteral("convert"), QStringLiteral("missing.dat")} << 2 << QString()
        << QStringLiteral("missing.dat: no such file");
    QTest::newRow("password in --data")
        << QStringList{QStringLiteral("--data"), QStringLiteral("postgresql://clerk:s3cret@db.example/phones"), QStringLiteral("check")} << 2
        << QString() << QStringLiteral("norvapbk: --data: the connection URI holds a password; a password belongs in ~/.pgpass");
    QTest::newRow("malformed --data")
        << QStringList{QStringLiteral("--data=postgresql://[::1/phones"), QStringLiteral("check")} << 2
        << QString() << QStringLiteral("norvapbk: --data: the connection URI is malformed");
    QTest::newRow("--data without its value") << QStringList{QStringLiteral("--data")} << 2 << QString()
                                              << QStringLiteral("option \"--data\"");
    // clang-format on
}

// --data before NORVAPBK_DATA before Location= in the settings' [Data] section.
void CommandLineTest::storeIsChosenInOrder()
{
    QTemporaryDir dir;
    QFile ini(dir.filePath("NORVAPBK.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Data]\nLocation=postgresql://clerk:s3cret@db.example/phones\n");
    ini.close();
    const auto run = [&](const QStringList &arguments, const QString &environment) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVAPBK_CONFIG_DIR"), dir.path());
        env.remove(QStringLiteral("NORVAPBK_DATA"));
        if (!environment.isEmpty())
            env.insert(QStringLiteral("NORVAPBK_DATA"), environment);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(NORVAPBK_PROGRAM), arguments);
        process.waitForFinished(30000);
        return QString::fromLocal8Bit(process.readAllStandardError());
    };
    const QString fromIni = run({"check"}, {});
    QVERIFY2(fromIni.contains("Location= in the [Data] section") && fromIni.contains("~/.pgpass"), qPrintable(fromIni));
    QVERIFY(!fromIni.contains("s3cret"));
    const QString fromEnvironment = run({"check"}, "postgresql://[::1/phones");
    QVERIFY2(fromEnvironment.startsWith("norvapbk: NORVAPBK_DATA: the connection URI is malformed"),
             qPrintable(fromEnvironment));
    const QString fromOption = run({"--data", dir.filePath("other.db"), "check"}, "postgresql://[::1/phones");
    QVERIFY2(fromOption.contains("other.db: no such file"), qPrintable(fromOption));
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

// The start measured by bench/browse/time_start.sh: the window opens on the browse, paints its
// first page and ends as Exit does, writing its settings.
void CommandLineTest::endsAfterTheFirstPaint()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NORVAPBK_CONFIG_DIR"), dir.path());
    env.insert(QStringLiteral("NORVAPBK_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVAPBK_PROGRAM), {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("NorvaPBK.db"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("NORVAPBK.INI"))));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
