#include "CheckCommand.h"
#include "CardFile.h"
#include "CommandContext.h"
#include "DataFile.h"
#include "FileTarget.h"
#include "PhoneFile.h"

#include <QFileInfo>

namespace norva {

namespace {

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
    CommandContext command(out, err);
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))))
        return command.usage(QStringLiteral("check"), QStringLiteral("[FILE]"));
    const QString path = args.isEmpty() ? DataFile::path() : QFileInfo(args.first()).absoluteFilePath();
    if (!QFileInfo::exists(path))
        return command.refuse(path + QStringLiteral(": no such file"));
    if (!isRegularOrAbsent(path))
        return command.refuse(path + QStringLiteral(": not a regular file"));
    const std::unique_ptr<Connection> connection = DataFile::connect(path);
    if (const DriverError error = connection->acquire(OpenMode::ReadOnly))
        return command.refuse(QStringLiteral("%1: cannot be read: %2").arg(path, error.errorText()));
    for (const TableDef *table : {&CardFile::tableDef(), &PhoneFile::tableDef()}) {
        const DriverError error = connection->checkTable(*table);
        if (error && error.code != DriverCode::KeyFileMustBeRebuilt && !error.damaged)
            return command.refuse(QStringLiteral("%1: not a NORVA phone book data file (table %2: %3)")
                                      .arg(path, table->table, error.errorText()));
    }

    int turns = 0;
    const auto progress = [&] {
        command.progress(QStringLiteral("checking %1 %2").arg(path).arg(QLatin1Char("|/-\\"[turns++ % 4])));
    };
    QStringList problems;
    const DriverError error = connection->checkIntegrity(progress, &problems);
    command.endProgress();
    if (error)
        return command.refuse(QStringLiteral("%1: the check could not finish: %2").arg(path, error.errorText()));
    if (!problems.isEmpty()) {
        out << path << ": DAMAGED, " << problems.size() << " problem(s) found:\n";
        for (const QString &problem : std::as_const(problems))
            out << "  " << problem << '\n';
        out << "Keep a copy of the file; the cards that can still be read can be printed or exported.\n";
        return ExitRefused;
    }
    out << path << ": no damage found; " << countOf(*connection, CardFile::tableDef()) << " cards, "
        << countOf(*connection, PhoneFile::tableDef()) << " phones.\n";
    return 0;
}

} // namespace norva
