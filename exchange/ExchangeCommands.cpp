#include "ExchangeCommands.h"

#include "ExchangeFiles.h"
#include "PhoneBookTransfer.h"

#include "data/CommandContext.h"
#include "data/ThreadFiles.h"

namespace norva {

namespace {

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
    if (!oneFile(args, path))
        return command.usage(QStringLiteral("import"), QStringLiteral("FILE"));
    // Refusals that need no data file come before one is made.
    if (!exchangeSourceAcceptable(path, &why))
        return command.refuse(QStringLiteral("cannot import %1: %2").arg(path, why));
    ThreadFiles files;
    const bool old = exchangeKindOf(path) == ExchangeKind::OldPhoneBook;
    if (old) {
        if (files.card().open() != Level::Benign)
            return command.refuse(QStringLiteral("cannot import %1: the data file could not be opened").arg(path));
        const bool holdsCards = files.card().hasRecords();
        files.card().close();
        if (holdsCards)
            return command.refuse(QStringLiteral("cannot import %1: the data file already holds cards").arg(path));
    }
    ExchangeSummary summary;
    if (!importExchangeFile(files, path, old, 0, {}, summary, &why))
        return command.refuse(QStringLiteral("cannot import %1: %2").arg(path, why));
    command.say(QStringLiteral("imported ") + summary.summary());
    return ExitSucceeded;
}

int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    QString path, why;
    if (!oneFile(args, path))
        return command.usage(QStringLiteral("export"), QStringLiteral("FILE"));
    const ExchangeKind kind = exchangeKindOf(path);
    if (kind != ExchangeKind::VCard && kind != ExchangeKind::Csv)
        return command.refuse(QStringLiteral("cannot export to %1: give a .vcf or .csv file name").arg(path));
    ThreadFiles files;
    qsizetype written = 0;
    if (!exportPhoneBook(files, path, written, &why))
        return command.refuse(QStringLiteral("cannot export to %1: %2").arg(path, why));
    command.say(QStringLiteral("exported %1 cards to %2").arg(written).arg(path));
    return ExitSucceeded;
}

} // namespace norva
