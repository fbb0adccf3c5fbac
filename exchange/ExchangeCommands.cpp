/*
 * Runs the command-line import and export. Each one checks its arguments, refuses with a reason
 * through CommandContext, does its work on a ThreadFiles of its own through importExchangeFile or
 * exportPhoneBook, and says a one-line result. Importing the earlier program's file first opens
 * the data file to see that it holds no cards. The exit code separates a whole result from a
 * partial one: ExitSucceeded when everything went through, and ExitPartly when a record was left
 * out or could not be read.
 */
#include "ExchangeCommands.h"
#include "data/Counted.h"

#include "ExchangeFiles.h"
#include "PhoneBookTransfer.h"

#include "data/CommandContext.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"

#include <QFileInfo>

namespace norva {

namespace {

// Needs exactly one argument that does not begin with "--", so an unknown option or a second name
// leads to usage. For example, {"a.vcf"} gives true, while {"--x"} and {"a", "b"} give false.
bool oneFile(const QStringList &args, QString &path)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return false;
    path = args[0];
    return true;
}

} // namespace

int runImport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    QString path, why;
    QStringList rest = args;
    // Every "--all" is taken out wherever it stands before oneFile sees the rest. It is the same
    // flag that the Import window sets from its checkbox for cards already in the phone book.
    const bool all = rest.removeAll(QStringLiteral("--all")) > 0;
    if (!oneFile(rest, path))
        return command.usage(QStringLiteral("import"), QStringLiteral("[--all] FILE"));
    // Refusals that need no data file come before one is made.
    if (!exchangeSourceAcceptable(path, &why))
        return command.refuse(QStringLiteral("cannot import %1: %2").arg(path, why));
    ThreadFiles files;
    const bool old = exchangeKindOf(path) == ExchangeKind::OldPhoneBook;
    // If the data file cannot be opened, the import is refused as well. The file is closed again
    // so that importExchangeFile opens it itself.
    if (old) {
        if (files.card().open() != Level::Benign)
            return command.refuse(QStringLiteral("cannot import %1: the data file could not be opened").arg(path));
        const bool holdsCards = files.card().hasRecords();
        files.card().close();
        if (holdsCards)
            return command.refuse(QStringLiteral("cannot import %1: the data file already holds cards").arg(path));
    }
    ExchangeSummary summary;
    // A total of 0 and no progress callback are passed, so the command shows no bar.
    if (!importExchangeFile(files, path, old, 0, {}, summary, &why, all))
        return command.refuse(QStringLiteral("cannot import %1: %2; nothing was added").arg(path, why));
    command.say(QStringLiteral("imported ") + summary.summary());
    // What was read went in; a record left out makes the import partial.
    return summary.complete() ? ExitSucceeded : ExitPartly;
}

int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    QString path, why;
    if (!oneFile(args, path))
        return command.usage(QStringLiteral("export"), QStringLiteral("FILE"));
    // A .tps or unknown name is refused here, since only vCard and CSV are written.
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind != ExchangeKind::VCard && kind != ExchangeKind::Csv)
        return command.refuse(QStringLiteral("cannot export to %1: give a .vcf or .csv file name").arg(path));
    // Only an existing phone book is exported: none is made for it.
    if (!DataFile::onServer() && !QFileInfo(DataFile::path()).isFile())
        return command.refuse(QStringLiteral("cannot export: there is no %1 in the current folder")
                                  .arg(QFileInfo(DataFile::path()).fileName()));
    ThreadFiles files;
    qsizetype written = 0;
    // Gathers the records that a damaged data file could not give. The cards that were written are
    // still reported, and the exit is partial.
    UnreadRecords unread;
    if (!exportPhoneBook(files, path, written, &why, &unread))
        return command.refuse(QStringLiteral("cannot export to %1: %2").arg(path, why));
    const QString exported = QStringLiteral("exported %1 to %2").arg(counted(written, "card", "cards"), path);
    if (unread.any()) {
        command.say(exported + QStringLiteral("; the data file is damaged: %1 could not be read").arg(unread.text()));
        return ExitPartly;
    }
    command.say(exported);
    return ExitSucceeded;
}

} // namespace norva
