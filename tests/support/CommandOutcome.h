#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace norva::test {

// What a subcommand printed and returned.
struct CommandOutcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs one of the program's subcommands (int(const QStringList &, QTextStream &out, QTextStream &err)).
template <typename Command>
CommandOutcome runCommand(Command command, const QStringList &args)
{
    CommandOutcome outcome;
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    outcome.status = command(args, out, err);
    return outcome;
}

} // namespace norva::test
