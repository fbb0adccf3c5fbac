/*
 * Runs the check subcommand on one phone book, a file or a server location, opened read-only, and
 * prints a single verdict on out. The location is the one argument, or DataFile::path() when none
 * is given, and bad locations are refused before connecting. A store that cannot be opened, or
 * lacks both tables and is examined as empty, is classed by examineUnopened. A store that opens
 * then goes through the driver's integrity check and then the search index check. Only when both
 * find nothing are the complete cards and phones counted; empty and sound stores exit 0, every
 * other verdict ExitRefused.
 */
#include "CheckCommand.h"
#include "CardFile.h"
#include "CommandContext.h"
#include "DataFile.h"
#include "FileTarget.h"
#include "PhoneFile.h"

#include <QFileInfo>

namespace norva {

namespace {

// Counts the table's rows with a Count statement restricted to complete rows; the count is read by
// firstValue, which also resets the statement.
qint64 countOf(Connection &connection, const TableDef &table)
{
    StatementRequest request;
    request.purpose = StatementRequest::Purpose::Count;
    request.completeOnly = true; // cards on a form, or left by a station that stopped, are no cards yet
    Statement *count = connection.statement(table, request);
    const QVariant rows = count ? count->firstValue() : QVariant();
    // A statement that cannot be prepared, or a read that gives no value, yields -1, so the final
    // report shows -1 rather than failing.
    return rows.isNull() ? -1 : rows.toLongLong();
}

} // namespace

int runCheck(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    // A second argument, or one that begins with '-', is a misuse: only the usage line is printed,
    // with ExitRefused.
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))))
        return command.usage(QStringLiteral("check"), QStringLiteral("[FILE | URI]"));
    const QString given = args.isEmpty() ? DataFile::path() : args.first();
    const bool server = DataFile::isServer(given);
    // Server locations stay as given; file paths are made absolute so that every message names the
    // same full path.
    const QString path = server ? given : QFileInfo(given).absoluteFilePath();
    if (const QString refusal = DataFile::locationRefusal(path); !refusal.isEmpty())
        return command.refuse(refusal);
    if (!server && !QFileInfo::exists(path))
        return command.refuse(path + QStringLiteral(": no such file"));
    if (!server && !isRegularOrAbsent(path))
        return command.refuse(path + QStringLiteral(": not a regular file"));
    const std::unique_ptr<Connection> connection = DataFile::connect(path);
    // Both kinds of empty store count as success, since no card is lost; only the wording differs
    // between a server and a file whose making was cut short.
    const auto empty = [&] {
        if (server) {
            out << path << ": empty, no tables of the phone book in it yet; the program makes them when it first "
                << "opens it.\n";
            return int(ExitSucceeded);
        }
        out << path << ": empty, no cards in it: a data file whose making was cut short. Nothing is lost; "
            << "the program sets it up when it next opens it.\n";
        return int(ExitSucceeded);
    };
    if (const DriverError error = connection->acquire(OpenMode::ReadOnly)) {
        // Locks and permissions are the engine's to tell; anything else is looked at directly.
        QString what;
        // Only a file-system error leads to looking at the file itself; any other driver error is
        // treated as Unreadable and refused with the driver's own text.
        const Connection::Unopened found = error.code == DriverCode::FileSystemError
            ? connection->examineUnopened(&what)
            : Connection::Unopened::Unreadable;
        if (found == Connection::Unopened::Empty)
            return empty();
        if (found == Connection::Unopened::Damaged) {
            out << path << ": DAMAGED, it cannot be opened: " << what << '\n';
            return ExitRefused;
        }
        if (found == Connection::Unopened::Foreign)
            return command.refuse(
                QStringLiteral("%1: not a NORVA phone book data file (%2)").arg(path, error.errorText()));
        return command.refuse(QStringLiteral("%1: cannot be read: %2").arg(path, error.errorText()));
    }
    int missing = 0;
    // A missing table is only counted here. KeyFileMustBeRebuilt and damaged-table errors are let
    // through, so the integrity check below reports them; any other error marks a foreign file.
    for (const TableDef *table : {&CardFile::tableDef(), &PhoneFile::tableDef()}) {
        const DriverError error = connection->checkTable(*table);
        if (error.code == DriverCode::FileNotFound) {
            ++missing;
            continue;
        }
        if (error && error.code != DriverCode::KeyFileMustBeRebuilt && !error.damaged)
            return command.refuse(QStringLiteral("%1: not a NORVA phone book data file (table %2: %3)")
                                      .arg(path, table->table, error.errorText()));
    }
    QString what;
    // A store with both tables missing counts as empty only when examining it confirms that. One
    // missing table, or two missing in a store that holds something else, is refused.
    if (missing == 2 && connection->examineUnopened(&what) == Connection::Unopened::Empty)
        return empty();
    if (missing > 0)
        return command.refuse(QStringLiteral("%1: not a NORVA phone book data file (a table is missing)").arg(path));

    // Each progress call advances the spinner one step through the four characters, so the fifth
    // call (turns 4) shows '|' again.
    int turns = 0;
    const auto progress = [&] {
        command.progress(QStringLiteral("checking %1 %2").arg(path).arg(QLatin1Char("|/-\\"[turns++ % 4])));
    };
    QStringList problems;
    const DriverError error = connection->checkIntegrity(progress, &problems);
    // The spinner line is cleared before any verdict, so it does not stay on the terminal beside
    // the output.
    command.endProgress();
    // An error here means the check itself stopped, which is distinct from problems it found.
    if (error)
        return command.refuse(QStringLiteral("%1: the check could not finish: %2").arg(path, error.errorText()));
    if (!problems.isEmpty()) {
        out << path << ": DAMAGED, " << problems.size() << " problem(s) found:\n";
        for (const QString &problem : std::as_const(problems))
            out << "  " << problem << '\n';
        out << "Keep a copy of the file; the cards that can still be read can be printed or exported.\n";
        return ExitRefused;
    }
    // The search index is made from the cards: entries it holds of texts no longer there, or
    // lacks, mean a writer went round it (a tool without its triggers).
    QStringList index;
    // The index is checked only after the pages were found sound, so its findings are reported as
    // "the cards are sound, but".
    if (const DriverError error = connection->checkSearchIndex(&index))
        return command.refuse(
            QStringLiteral("%1: the search index could not be checked: %2").arg(path, error.errorText()));
    if (!index.isEmpty()) {
        out << path << ": the cards are sound, but " << index.join(QStringLiteral("; ")) << ".\n"
            << "Searches may miss cards or find cards by texts they no longer hold.\n";
        return ExitRefused;
    }
    // Both counts leave out primed rows, so cards left on a form are not counted.
    out << path << ": no damage found; " << countOf(*connection, CardFile::tableDef()) << " cards, "
        << countOf(*connection, PhoneFile::tableDef()) << " phones.\n";
    return 0;
}

} // namespace norva
