#include "app/Commands.h"
#include "browse/BrowseWindow.h"
#include "convert/ConversionWindow.h"
#include "data/Connection.h"
#include "data/DataFile.h"
#include "data/ErrorReporter.h"
#include "exchange/ExchangeProcedures.h"
#include "exchange/OldPhoneBookOffer.h"
#include "reports/PageList.h"
#include "reports/ReportRun.h"
#include "shell/FileDialogPresenter.h"
#include "shell/Help.h"
#include "shell/LogicalThread.h"
#include "shell/Frame.h"
#include "shell/MessageBoxPresenter.h"
#include "shell/Platform.h"
#include "shell/Resources.h"
#include "shell/ShellProcedures.h"
#include "shell/SettingsManager.h"
#include "shell/TerminationSignals.h"
#include "shell/ThreadRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QEventLoop>
#include <QProgressDialog>
#include <QIcon>
#include <QTextStream>
#include <memory>

namespace {

bool g_fatal = false;

// Procedures that live outside the shell: each folder's start function goes here.
void registerProcedures()
{
    norva::registerShellProcedures();
    norva::registerBrowseProcedures();
    norva::registerExchangeProcedures();
    norva::registerReportProcedures();
    norva::registerConvertProcedures();
}

// Qt's notes on the environment (QStandardPaths without XDG_RUNTIME_DIR) would add lines to the
// one-line reason a subcommand gives on standard error.
void dropEnvironmentNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    QTextStream(stderr) << qFormatLogMessage(type, context, message) << '\n';
}

// A subcommand, --help or a refused option: no window, no display. A command that measures
// and draws text gets its fonts from the offscreen platform.
int runWithoutWindow(int argc, char *argv[], bool needsFonts)
{
    std::unique_ptr<QCoreApplication> app;
    if (needsFonts) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(dropEnvironmentNotes);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    return norva::runCommandLine(app->arguments(), out, err);
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // The phone book is the data file of the start-up folder for the whole run, whatever a
    // file dialog later makes the working directory.
    norva::DataFile::fixFolder(QDir::currentPath());

    const norva::CommandLine commandLine = norva::parseCommandLine(argumentsOf(argc, argv));
    if (!commandLine.startWindow)
        return runWithoutWindow(argc, argv, commandLine.command && commandLine.command->needsFonts);

    {
        QTextStream err(stderr);
        if (!norva::chooseStore(commandLine, norva::SettingsManager::defaultPath(), err))
            return 2;
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    norva::initShellResources();

    // 1. The help file, beside the program. Nothing is shown.
    norva::Help::setHelpFile(
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(norva::Help::FileName)));
    norva::Help::installF1Key();

    // 2. The error reporter: messages in message boxes; a fatal one ends the program.
    static norva::MessageBoxPresenter presenter;
    norva::installMessagePresenter(&presenter);
    static norva::DesktopFileDialogPresenter fileDialogs;
    norva::installFileDialogPresenter(&fileDialogs);
    norva::ErrorReporter::instance().setFatalHandler([](const QString &) {
        g_fatal = true;
        QCoreApplication::exit(EXIT_FAILURE);
    });

    // A phone book sorted by an older program is put in order, and one without a search index
    // gets it, at its first writable open: a window says so while it works.
    static std::unique_ptr<QProgressDialog> rebuilding;
    norva::setKeyRebuildProgress([](bool done) {
        if (done) {
            rebuilding.reset();
            return;
        }
        if (!rebuilding) {
            rebuilding = std::make_unique<QProgressDialog>(
                QCoreApplication::translate("main", "Putting the phone book in order for this version..."), QString(),
                0, 0);
            rebuilding->setWindowTitle(QStringLiteral("NORVA Phone Book"));
            rebuilding->setMinimumDuration(0);
            rebuilding->show();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });

    // 3. The settings file.
    norva::SettingsManager::start();
    // Someone moving in from the earlier program finds their phone book offered, before any
    // window opens the data file.
    norva::offerOldPhoneBookAtStart(norva::DataFile::folder());

    // Report pages that a killed or crashed copy left in the temporary folder go, in the background.
    norva::PageList::removeLeftFolders();

    // 4. Thread 1's own files; windows open what they use.
    norva::LogicalThread &frameThread = norva::ThreadRegistry::instance().startFrameThread();

    // 5. The icon of every window.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/forms/NorvaPhonebook.png")));

    // 6. Full-window dragging off while the program runs (Windows only).
    const bool dragSwitchedOff = norva::platform::switchOffDragFullWindows();

    // 7. The frame, until it closes.
    registerProcedures();
    int result = EXIT_SUCCESS;
    auto *frame = new norva::Frame(frameThread);
    norva::WindowPattern &framePattern = frame->pattern();
    QObject::connect(&framePattern, &norva::WindowPattern::finished, &app, [] { QCoreApplication::quit(); });
    // The desktop session ending closes the frame as Exit would, so settings are written.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &framePattern, [&framePattern] {
        // After a fatal message nothing more is written: the program just ends.
        if (framePattern.isFinished() || g_fatal)
            return;
        framePattern.close();
        // Ending anyway: windows that asked to stay take their cancel path.
        if (!framePattern.isFinished()) {
            norva::ThreadRegistry::instance().cancelAll();
            framePattern.cancel();
        }
    });
    // A logout, a shutdown or Ctrl+C closes as Exit does, without asking.
    norva::closeOnTerminationSignals(framePattern);
    if (framePattern.open() && !g_fatal)
        result = app.exec();
    if (g_fatal)
        result = EXIT_FAILURE;

    // 8 to 10.
    if (dragSwitchedOff)
        norva::platform::switchOnDragFullWindows();
    norva::SettingsManager::shutdown();
    norva::ThreadRegistry::instance().endAll();
    return result;
}
