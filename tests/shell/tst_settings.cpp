/*
 * Tests SettingsManager against a real INI file in a fresh temporary folder for each test. The
 * tests cover which folder the environment selects, saving and loading window placements, and
 * reading and writing single keys. They also cover the bookkeeping entry, skipping writes when
 * nothing changed, and leaving unwritable paths and special files untouched. Each test either
 * builds a SettingsManager on the path directly or goes through the start, instance and shutdown
 * singleton calls. Most then check what reached disk with a separate QSettings or with the raw
 * bytes.
 */
#include "shell/SettingsManager.h"
#include "tests/support/SpecialFile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using norva::Placement;
using norva::SettingsManager;

// QFETCH and the QTest data columns can only carry these two types once they are declared as
// metatypes.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(norva::test::SpecialFile)

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the unique_ptr deletes the previous folder and its files, so no test sees
        // another test's INI.
        m_dir = std::make_unique<QTemporaryDir>();
        // Only a path: the file does not exist until a test or the manager writes it.
        m_path = m_dir->filePath(QStringLiteral("NORVAPBK.INI"));
    }

    // The rows give the order of precedence: NORVAPBK_CONFIG_DIR, then XDG_CONFIG_HOME, then
    // ~/.config. An empty value counts as not set.
    void folderFollowsTheEnvironment_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("override wins") << "/tmp/a" << "/tmp/b" << "/tmp/a";
        QTest::newRow("xdg next") << "" << "/tmp/b" << "/tmp/b";
        QTest::newRow("home last") << "" << "" << QDir::homePath() + "/.config";
        // clang-format on
    }
    void folderFollowsTheEnvironment()
    {
        QFETCH(QString, override);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        // The old values are kept so that later tests run with the environment they started with.
        const QByteArray oldOverride = qgetenv("NORVAPBK_CONFIG_DIR");
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("NORVAPBK_CONFIG_DIR", override.toUtf8());
        qputenv("XDG_CONFIG_HOME", xdg.toUtf8());
        QCOMPARE(SettingsManager::defaultFolder(), expected);
        // The file name is always appended to whichever folder was chosen.
        QCOMPARE(SettingsManager::defaultPath(), expected + "/NORVAPBK.INI");
        qputenv("NORVAPBK_CONFIG_DIR", oldOverride);
        qputenv("XDG_CONFIG_HOME", oldXdg);
    }

    void savingWritesBothFlagsAndDropsCoordinatesNotGiven()
    {
        SettingsManager settings(m_path);
        settings.savePlacement("BrowsePhonebook", Placement{false, false, 10, 20, 300, 200});
        // The second save has both flags but no coordinates, so the XPos, YPos, Width and Height
        // keys from the first save must be removed rather than left behind.
        settings.savePlacement("BrowsePhonebook", Placement{true, false, {}, {}, {}, {}});

        // A separate reader looks only at what the manager put in the file, not at its cache.
        QSettings raw(m_path, QSettings::IniFormat);
        raw.beginGroup("BrowsePhonebook");
        QCOMPARE(raw.childKeys(), QStringList({"Maximize", "Minimize"}));
        QCOMPARE(raw.value("Maximize").toString(), QString("Yes"));
        // Flags are stored as the words Yes and No.
        QCOMPARE(raw.value("Minimize").toString(), QString("No"));
    }

    void loadingReadsWhatWasSaved()
    {
        SettingsManager settings(m_path);
        const Placement moved{false, false, -5, 12, 410, 220};
        settings.savePlacement("AboutPhonebook", moved);
        // The whole Placement must come back equal, including a negative x. A section that was
        // never saved gives an empty optional.
        QCOMPARE(settings.loadPlacement("AboutPhonebook"), std::optional<Placement>(moved));
        QVERIFY(!settings.loadPlacement("NeverSaved"));
    }

    // Maximize must be exactly Yes or No, case included, or the whole section is rejected. A
    // number that does not parse completely ("12abc" or "") only leaves that one field empty.
    void loadingIgnoresGarbage_data()
    {
        QTest::addColumn<QString>("maximize");
        QTest::addColumn<QString>("xpos");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<std::optional<int>>("x");
        // clang-format off
        QTest::newRow("No with a number") << "No" << "17" << true << std::optional<int>(17);
        QTest::newRow("Yes") << "Yes" << "17" << true << std::optional<int>(17);
        QTest::newRow("garbage number is missing") << "No" << "12abc" << true << std::optional<int>();
        QTest::newRow("empty number is missing") << "No" << "" << true << std::optional<int>();
        QTest::newRow("lower case yes ignores the section") << "yes" << "17" << false << std::optional<int>();
        QTest::newRow("garbage ignores the section") << "Maybe" << "17" << false << std::optional<int>();
        QTest::newRow("missing ignores the section") << "" << "17" << false << std::optional<int>();
        // clang-format on
    }
    void loadingIgnoresGarbage()
    {
        QFETCH(QString, maximize);
        QFETCH(QString, xpos);
        QFETCH(bool, taken);
        QFETCH(std::optional<int>, x);
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The INI is written by hand, bypassing SettingsManager, so that values it would never
        // write itself can be loaded.
        file.write(QStringLiteral("[Main]\nMaximize=%1\nMinimize=No\nXPos=%2\nYPos=3\n").arg(maximize, xpos).toUtf8());
        file.close();

        SettingsManager settings(m_path);
        const std::optional<Placement> loaded = settings.loadPlacement("Main");
        QCOMPARE(loaded.has_value(), taken);
        if (loaded) {
            QCOMPARE(loaded->x, x);
            // YPos=3 is always valid, so a bad XPos must not spoil the fields around it.
            QCOMPARE(loaded->y, std::optional<int>(3));
        }
    }

    void singleKeysAndTheBookkeepingEntry()
    {
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The inner braces close the QFile before start reads the file.
            file.write("[__Dont_Touch_Me__]\nSectors=3\n[Splash]\nSplashCount=4\n");
        }
        // start creates the singleton, and instance returns that same pointer until shutdown.
        SettingsManager *settings = SettingsManager::start(m_path);
        QCOMPARE(SettingsManager::instance(), settings);
        // sectorsAtStart is the Sectors value found in __Dont_Touch_Me__ when start read the file.
        QCOMPARE(settings->sectorsAtStart(), 3);
        QCOMPARE(settings->fetch("Splash", "SplashCount"), QString("4"));
        // A missing key gives an empty QString, not an error.
        QCOMPARE(settings->fetch("Splash", "Missing"), QString());
        settings->update("Splash", "SplashCount", "5");
        // A value with a comma stays one text.
        settings->update("Splash", "Note", "a, b");
        QCOMPARE(settings->fetch("Splash", "Note"), QString("a, b"));
        // At shutdown the bookkeeping entry is written as Sectors=0, and instance becomes null.
        SettingsManager::shutdown();
        QVERIFY(!SettingsManager::instance());

        QSettings raw(m_path, QSettings::IniFormat);
        QCOMPARE(raw.value("__Dont_Touch_Me__/Sectors").toString(), QString("0"));
        QCOMPARE(raw.value("Splash/SplashCount").toString(), QString("5"));
    }

    // Every write flushes the file to disk twice; on a slow disk the ones at the end kept the
    // program running long after its window had gone. What has not changed is not written.
    void unchangedValuesAreNotWrittenAgain_data()
    {
        // The baseline saves x=10 and SplashCount=4. "placement N" saves again with x=N, "update
        // N" sets SplashCount to N, "remove" drops a key that is not there, and "shutdown" only
        // restarts and stops.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("written");
        QTest::newRow("the same placement") << "placement 10" << false;
        QTest::newRow("the same value") << "update 4" << false;
        QTest::newRow("removing a key that is not there") << "remove" << false;
        QTest::newRow("the bookkeeping entry at the end") << "shutdown" << false;
        QTest::newRow("a window moved") << "placement 11" << true;
        QTest::newRow("a new value") << "update 5" << true;
    }
    void unchangedValuesAreNotWrittenAgain()
    {
        QFETCH(QString, action);
        QFETCH(bool, written);
        SettingsManager *settings = SettingsManager::start(m_path);
        // The first round writes the baseline, and its shutdown writes the bookkeeping entry, so
        // the second round starts from a file that already holds all of it.
        settings->savePlacement("Main", Placement{false, false, 10, 20, 300, 200});
        settings->update("Splash", "SplashCount", "4");
        SettingsManager::shutdown();
        // A line only a person writes: it survives as long as the file is not written again.
        const QByteArray note = "; left by hand\n";
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(note);
        }
        settings = SettingsManager::start(m_path);
        const QStringList words = action.split(' ');
        if (words[0] == "placement")
            settings->savePlacement("Main", Placement{false, false, words[1].toInt(), 20, 300, 200});
        else if (words[0] == "update")
            settings->update("Splash", "SplashCount", words[1]);
        else if (words[0] == "remove")
            settings->remove("Splash", "Missing");
        // For the "shutdown" row the bookkeeping entry already holds what this shutdown would
        // write, so it must not cause a write either.
        SettingsManager::shutdown();

        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The absence of the hand-written line is how the test detects that the file was written
        // again.
        QCOMPARE(!file.readAll().contains(note), written);
        // Reloading shows that the file, with the appended line, still parses and keeps YPos=20.
        QCOMPARE(SettingsManager::start(m_path)->loadPlacement("Main")->y, std::optional<int>(20));
        SettingsManager::shutdown();
    }

    void anUnwritableFileIsIgnored()
    {
        // A plain file where the folder should be: nobody, root included, can write below it.
        const QString blocker = m_dir->filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path lies below a regular file, so the folder can never be created. Writing and
        // saving must then do nothing.
        SettingsManager::start(blocker + "/NORVAPBK.INI");
        SettingsManager::instance()->update("Splash", "SplashCount", "1");
        SettingsManager::instance()->savePlacement("Main", Placement{});
        SettingsManager::shutdown();
        QVERIFY(!QFile::exists(blocker + "/NORVAPBK.INI"));
    }

    void specialFileIsNeitherReadNorWritten_data()
    {
        QTest::addColumn<norva::test::SpecialFile>("kind");
        QTest::newRow("fifo") << norva::test::SpecialFile::Fifo;
        QTest::newRow("device") << norva::test::SpecialFile::DeviceNode;
        QTest::newRow("link to a device") << norva::test::SpecialFile::LinkToDevice;
        QTest::newRow("dangling link") << norva::test::SpecialFile::DanglingLink;
    }
    // Start-up does not wait on a pipe, and saving never replaces what the name leads to.
    void specialFileIsNeitherReadNorWritten()
    {
        QFETCH(norva::test::SpecialFile, kind);
        // Some kinds, such as device nodes, need rights the test user may lack.
        if (!norva::test::makeSpecialFile(m_path, kind))
            QSKIP("this user cannot make that kind of file");
        SettingsManager::start(m_path);
        // The special file is not read, so nothing is found in it.
        QCOMPARE(SettingsManager::instance()->fetch("Splash", "SplashCount"), QString());
        SettingsManager::instance()->update("Splash", "SplashCount", "1");
        SettingsManager::instance()->savePlacement("Main", Placement{});
        SettingsManager::shutdown();
        // The name must still lead to the same kind of special file after the writes.
        QVERIFY(norva::test::stillSpecial(m_path));
        // No file named with the .nowhere suffix is left beside the path either.
        QVERIFY(!QFile::exists(m_path + ".nowhere"));
    }

    void linkToARegularFileIsWrittenThrough()
    {
        const QString dotfile = m_dir->filePath("kept.ini");
        QFile file(dotfile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Main]\nMaximize=No\n");
        file.close();
        // QFile::link makes m_path a symbolic link that points at dotfile.
        QVERIFY(QFile::link(dotfile, m_path));
        SettingsManager::start(m_path);
        SettingsManager::instance()->update("Splash", "SplashCount", "3");
        SettingsManager::shutdown();
        // The new value lands in the target the link points at.
        QCOMPARE(QSettings(dotfile, QSettings::IniFormat).value("Splash/SplashCount").toString(), QString("3"));
        // The link itself remains a link and is not replaced by a regular file.
        QVERIFY(QFileInfo(m_path).isSymLink());
    }

private:
    // Held by unique_ptr so that init can replace it for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Settings need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
