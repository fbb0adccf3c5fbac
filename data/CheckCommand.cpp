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
    if (const DriverError error = connection->acquire(OpenMode::ReadOnly)) {
        err << "norvapbk: " << path << ": cannot be read: " << error.errorText() << '\n';
        return 2;
    }
    for (const TableDef *table : {&CardFile::tableDef(), &PhoneFile::tableDef()}) {
        const DriverError error = connection->checkTable(*table);
        if (error && error.code != DriverCode::KeyFileMustBeRebuilt && !error.damaged) {
            err << "norvapbk: " << path << ": not a NORVA phone book data file (table " << table->table
                << ": " << error.errorText() << ")\n";
            return 2;
        }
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
