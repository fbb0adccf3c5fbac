/*
 * Parses the inspect arguments, opens the file with LegacyFile::open, and writes its format, table
 * count and layout to err before writing one table's records as CSV to out. Every failure goes
 * through CommandContext::refuse with one line naming the path. The size check against a limit
 * derived from the source size runs before writeCsv, so a refused file prints no records at all.
 */
#include "InspectCommand.h"

#include "data/CommandContext.h"
#include "legacy/Inspect.h"
#include "legacy/LegacyCsv.h"

namespace norva {

int runInspect(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    const auto usage = [&command] {
        return command.usage(QStringLiteral("inspect"), QStringLiteral("FILE [--table NAME]"));
    };
    QString path, tableName;
    // Arguments may come in any order; a second path, an unknown "--" option, or "--table" as the
    // last argument with no name after it all fall to usage, e.g. "a.dat --table".
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--table") && i + 1 < args.size()) {
            tableName = args[++i];
        } else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            path = args[i];
        } else {
            return usage();
        }
    }
    if (path.isEmpty())
        return usage();
    QString why;
    const std::unique_ptr<LegacyFile> file = LegacyFile::open(path, &why);
    if (!file)
        return command.refuse(QStringLiteral("cannot read %1: %2").arg(path, why));
    // A file can open yet hold no table, so this gets its own refusal.
    if (file->tables().empty()) {
        // One line that says why: the first damage found, when there was any.
        QString reason = QStringLiteral("cannot read %1: it holds no readable table").arg(path);
        if (!file->warnings().isEmpty())
            reason += QStringLiteral(" (%1)").arg(file->warnings().first());
        return command.refuse(reason);
    }
    // Only the CSV stream is switched to UTF-8; err keeps its encoding.
    out.setEncoding(QStringConverter::Utf8);
    err << path << ": " << file->formatName() << " file, " << file->tables().size()
        << (file->tables().size() == 1 ? " table\n" : " tables\n");
    describeLayout(*file, err);
    // Without --table the first table is shown; findTable matches names without regard to case and
    // gives -1 when none matches.
    int table = 0;
    if (!tableName.isEmpty()) {
        table = file->findTable(tableName);
        if (table < 0)
            return command.refuse(QStringLiteral("%1 has no table named %2").arg(path, tableName));
    }
    // limit >> 20 turns bytes into whole MB for the message, e.g. 104857600 prints as 100.
    const quint64 limit = legacy_limits::maxYield(file->sourceSize());
    if (csvSize(*file, table, limit) > limit) {
        return command.refuse(
            QStringLiteral("refused %1: its records would print as more than %2 MB of text from a file of %3 bytes")
                .arg(path)
                .arg(limit >> 20)
                .arg(file->sourceSize()));
    }
    writeCsv(*file, table, out);
    return ExitSucceeded;
}

} // namespace norva
