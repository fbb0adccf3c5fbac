#pragma once

// The subcommands of `norvapbk`: each runs without a window or a display.

#include <QStringList>
#include <QTextStream>

#include <span>

namespace norva {

// Runs one subcommand on the arguments after its name; returns the exit status (0, or 2 on bad
// input or refusal). Results go to out, one-line reasons to err.
using CommandFunction = int (*)(const QStringList &args, QTextStream &out, QTextStream &err);

struct Command {
    const char *name;
    const char *arguments; // for the usage line, e.g. "FILE"
    CommandFunction run;
    bool needsFonts = false; // runs under a QGuiApplication on the offscreen platform
};

// Every subcommand of this build.
std::span<const Command> commands();

// "usage: norvapbk [--help | --version]", then "       norvapbk inspect FILE" and one line for
// each further subcommand.
QString usageLine();

// What the command line asks for: no arguments (or only the toolkit's own options) start the
// window; a subcommand runs; anything else is refused, naming what was not understood.
struct CommandLine {
    const Command *command = nullptr; // the subcommand, or none
    bool startWindow = false;
    bool showUsage = false;       // --help
    bool showVersion = false;     // --version
    QString refused;              // the argument that was not understood
    QString data;                 // --data: the store for this run
    QStringList commandArguments; // the subcommand's, after its name
};
CommandLine parseCommandLine(const QStringList &arguments);

// Chooses the store of the run: --data, else NORVAPBK_DATA, else Location= in the [Data] section
// of the settings file (at settingsPath), else the data file in the working folder. False, with
// the reason on err, when the location cannot name a store.
bool chooseStore(const CommandLine &line, const QString &settingsPath, QTextStream &err);

// Runs the command line when it names no window: the subcommand, --help, or the refusal of an
// unknown option (exit 2). Returns -1 when the window should start.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace norva
