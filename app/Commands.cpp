/*
 * Turns the program's arguments into a CommandLine and acts on it: a subcommand named right after
 * the program name (or after --data) runs with the rest of the arguments, --help and --version
 * print, and anything else must be a toolkit option or is refused. Before a subcommand runs,
 * chooseStore picks the data location, and a refusal there ends the run with status 2.
 * runCommandLine returns -1 when only the window should start, leaving that to its caller.
 */
#include "Commands.h"
#include "data/CheckCommand.h"
#include "data/CopyCommand.h"
#include "data/DataFile.h"
#include "data/FindCommand.h"
#include "shell/SettingsManager.h"

#include "convert/ConvertCommand.h"
#include "convert/InspectCommand.h"
#include "exchange/ExchangeCommands.h"
#include "reports/PrintCommand.h"

#include <vector>

namespace norva {

namespace {

// One row a subcommand. Add a row here and the usage line and the dispatch know it.
const std::vector<Command> &commandTable()
{
    // Built once and kept for the run, so the Command pointer that parseCommandLine stores stays
    // valid; only print sets needsFonts.
    static const std::vector<Command> table{
        {"inspect", "FILE", runInspect},
        {"convert", "OLDFILE", runConvert},
        {"print", "(phonebook | list) (--pdf FILE | --text FILE) [--paper letter|a4]", runPrint, true},
        {"import", "[--all] FILE", runImport},
        {"export", "FILE", runExport},
        {"check", "[FILE | URI]", runCheck},
        {"copy", "FROM TO", runCopy},
        {"find", "TEXT", runFind},
    };
    return table;
}

// Options the toolkit itself reads on the window's command line; the value-taking ones eat the
// next argument.
bool isToolkitOption(const QString &argument, bool &takesValue)
{
    static const QStringList withValue{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
    };
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"), QStringLiteral("sync")};
    if (!argument.startsWith(QLatin1Char('-')))
        return false;
    // One or two dashes and any =value go: "--style=fusion" gives "style", and because it carries
    // its value it needs no next argument.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0)
        name.truncate(equals);
    takesValue = equals < 0 && withValue.contains(name);
    return takesValue || withValue.contains(name) || flags.contains(name);
}

} // namespace

std::span<const Command> commands()
{
    return commandTable();
}

QString usageLine()
{
    // One form a line, so that no "|" can be read as parting two commands.
    QStringList forms{QStringLiteral("[--help | --version]")};
    for (const Command &command : commands())
        forms << QStringLiteral("%1 %2").arg(QLatin1String(command.name), QLatin1String(command.arguments));
    // Continuation lines start with seven spaces, the width of "usage: ", so each form lines up
    // under the first.
    return QStringLiteral("usage: norvapbk ") + forms.join(QLatin1String("\n       norvapbk "));
}

CommandLine parseCommandLine(const QStringList &given)
{
    CommandLine line;
    // --data URI (or --data=URI) before a subcommand, or anywhere on the window's command line.
    QStringList arguments;
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString &argument = given.at(i);
        // True while only the program name has been kept, so a subcommand is recognised only as
        // the first argument other than --data.
        const bool beforeCommand = arguments.size() <= 1;
        // --data is taken anywhere before a subcommand; with nothing after it, the run is refused
        // naming "--data".
        if (i > 0 && argument == QLatin1String("--data") && (beforeCommand || !line.command)) {
            if (i + 1 >= given.size()) {
                line.refused = argument;
                return line;
            }
            line.data = given.at(++i);
            continue;
        }
        if (i > 0 && argument.startsWith(QLatin1String("--data=")) && (beforeCommand || !line.command)) {
            line.data = argument.mid(7);
            continue;
        }
        if (beforeCommand && i > 0) {
            for (const Command &command : commands())
                if (argument == QLatin1String(command.name))
                    line.command = &command;
            if (line.command) {
                // Everything after the name belongs to the subcommand, even a later --data or
                // --help.
                line.commandArguments = given.mid(i + 1);
                return line;
            }
        }
        arguments << argument;
    }
    // --help and --version count only as the first kept argument.
    if (arguments.size() > 1) {
        const QString &first = arguments.at(1);
        if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
            line.showUsage = true;
            return line;
        }
        if (first == QLatin1String("--version")) {
            line.showVersion = true;
            return line;
        }
    }
    // What remains must be toolkit options, index 0 being the program name: in "norvapbk -style
    // find", find is not first, so it stays an argument and becomes the value of -style, and the
    // window starts.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        bool takesValue = false;
        if (!isToolkitOption(arguments.at(i), takesValue)) {
            line.refused = arguments.at(i);
            return line;
        }
        // A value-taking option at the end is refused; runCommandLine then reports that it needs a
        // value.
        if (takesValue && ++i >= arguments.size()) {
            line.refused = arguments.at(i - 1);
            return line;
        }
    }
    line.startWindow = true;
    return line;
}

bool chooseStore(const CommandLine &line, const QString &settingsPath, QTextStream &err)
{
    QString location = line.data;
    QString from = QStringLiteral("--data");
    // from names the source for the refusal message; NORVAPBK_DATA is trimmed, so a blank variable
    // falls through to the settings file.
    if (location.isEmpty()) {
        location = qEnvironmentVariable("NORVAPBK_DATA").trimmed();
        from = QStringLiteral("NORVAPBK_DATA");
    }
    if (location.isEmpty()) {
        location = SettingsManager::storeLocation(settingsPath);
        from = QStringLiteral("Location= in the [Data] section of %1").arg(settingsPath);
    }
    const QString refusal = DataFile::locationRefusal(location);
    if (!refusal.isEmpty()) {
        err << "norvapbk: " << from << ": " << refusal << '\n';
        return false;
    }
    DataFile::setLocation(location);
    return true;
}

int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const CommandLine line = parseCommandLine(arguments);
    if (line.startWindow)
        return -1;
    if (line.command) {
        if (!chooseStore(line, SettingsManager::defaultPath(), err))
            return 2;
        return line.command->run(line.commandArguments, out, err);
    }
    if (line.showUsage) {
        out << usageLine() << '\n';
        return 0;
    }
    if (line.showVersion) {
        out << "norvapbk " << NORVA_VERSION << '\n';
        return 0;
    }
    bool takesValue = false;
    // Only a refusal reaches here; the wording is picked from the refused argument itself.
    const QString what = isToolkitOption(line.refused, takesValue) ? QStringLiteral("option \"%1\" needs a value")
        : line.refused.startsWith(QLatin1Char('-'))                ? QStringLiteral("unknown option \"%1\"")
                                                                   : QStringLiteral("unknown command \"%1\"");
    err << "norvapbk: " << what.arg(line.refused) << "; norvapbk --help lists the commands\n";
    return 2;
}

} // namespace norva
