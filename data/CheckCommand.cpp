#include "CheckCommand.h"
#include "CardFile.h"
#include "DataFile.h"
#include "FileTarget.h"
#include "PhoneFile.h"

#include <QFileInfo>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace norva {

namespace {

bool errorsGoToATerminal()
{
#ifdef Q_OS_UNIX
    return isatty(STDERR_FILENO) != 0;
#else
    return false;
#endif
}

qint64 countOf(Connection &connection, const TableDef &table)
{
    StatementRequest request;
    request.purpose = StatementRequest::Purpose::Count;
    request.completeOnly = true; // cards on a form, or left by a station that stopped, are no cards yet
    Statement *count = connection.statement(table, request);
    const qint64 rows = count && count->next() == Statement::Step::Row ? count->value(0).toLongLong() : -1;
    if (count)
        count->reset();
    return rows;
}

} // namespace

int runCheck(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1Char('-')))) {
        err << "usage: norvapbk check [FILE]\n";
        return 2;
    }
    const QString path = args.isEmpty() ? DataFile::path() : QFileInfo(args.first()).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        err << "norvapbk: " << path << ": no such file\n";
        return 2;
    }
    if (!isRegularOrAbsent(path)) {
        err << "norvapbk: " << path << ": not a regular file\n";
        return 2;
    }
    const std::unique_ptr<Connection> connection = DataFile::connect(path);
    const auto empty = [&] {
        out << path << ": empty, no cards in it: a data file whose making was cut short. Nothing is lost; "
            << "the program sets it up when it next opens it.\n";
        return 0;
    };
    if (const DriverError error = connection->acquire(OpenMode::ReadOnly)) {
        // Locks and permissions are the engine's to tell; anything else is looked at directly.
        QString what;
        const Connection::Unopened found = error.code == DriverCode::FileSystemError
            ? connection->examineUnopened(&what)
            : Connection::Unopened::Unreadable;
        if (found == Connection::Unopened::Empty)
            return empty();
        if (found == Connection::Unopened::Damaged) {
            out << path << ": DAMAGED, it cannot be opened: " << what << '\n';
            return 2;
        }
        if (found == Connection::Unopened::Foreign) {
            err << "norvapbk: " << path << ": not a NORVA phone book data file (" << error.errorText() << ")\n";
            return 2;
        }
        err << "norvapbk: " << path << ": cannot be read: " << error.errorText() << '\n';
        return 2;
    }
    int missing = 0;
    for (const TableDef *table : {&CardFile::tableDef(), &PhoneFile::tableDef()}) {
        const DriverError error = connection->checkTable(*table);
        if (error.code == DriverCode::FileNotFound) {
            ++missing;
            continue;
        }
        if (error && error.code != DriverCode::KeyFileMustBeRebuilt && !error.damaged) {
            err << "norvapbk: " << path << ": not a NORVA phone book data file (table " << table->table
                << ": " << error.errorText() << ")\n";
            return 2;
        }
    }
    QString what;
    if (missing == 2 && connection->examineUnopened(&what) == Connection::Unopened::Empty)
        return empty();
    if (missing > 0) {
        err << "norvapbk: " << path << ": not a NORVA phone book data file (a table is missing)\n";
        return 2;
    }

    const bool showProgress = errorsGoToATerminal();
    int turns = 0;
    const auto progress = [&] {
        if (showProgress) {
            err << "\rchecking " << path << ' ' << "|/-\\"[turns++ % 4];
            err.flush();
        }
    };
    QStringList problems;
    const DriverError error = connection->checkIntegrity(progress, &problems);
    if (showProgress)
        err << '\r' << QString(path.size() + 12, QLatin1Char(' ')) << '\r';
    if (error) {
        err << "norvapbk: " << path << ": the check could not finish: " << error.errorText() << '\n';
        return 2;
    }
    if (!problems.isEmpty()) {
        out << path << ": DAMAGED, " << problems.size() << " problem(s) found:\n";
        for (const QString &problem : std::as_const(problems))
            out << "  " << problem << '\n';
        out << "Keep a copy of the file; the cards that can still be read can be printed or exported.\n";
        return 2;
    }
    out << path << ": no damage found; " << countOf(*connection, CardFile::tableDef()) << " cards, "
        << countOf(*connection, PhoneFile::tableDef()) << " phones.\n";
    return 0;
}

} // namespace norva
