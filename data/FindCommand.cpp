/*
 * Runs the find command. It joins the arguments into a query and refuses early when no data file
 * or server phone book exists. It then opens the card and phone files and pages through the
 * matches 500 at a time, printing one line per card. Both files are closed before any error is
 * reported.
 */
#include "FindCommand.h"
#include "CardFinder.h"
#include "CommandContext.h"
#include "DataFile.h"
#include "ThreadFiles.h"

#include <QFileInfo>

namespace norva {

namespace {

// One field of a line: tabs and line breaks would part it.
QString field(QString text)
{
    // For example "a\tb \n" becomes "a b" once the ends are trimmed.
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text.trimmed();
}

} // namespace

int runFind(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    // Everything after the command is the text; "--" first lets a text start with a dash.
    QStringList words = args;
    if (!words.isEmpty() && words.first() == QLatin1String("--"))
        words.removeFirst();
    const QString text = words.join(QLatin1Char(' '));
    if (text.trimmed().isEmpty())
        return command.usage(QStringLiteral("find"), QStringLiteral("TEXT"));
    QString why;
    const std::optional<Search::Query> query = Search::parse(text, &why);
    if (!query)
        return command.refuse(QStringLiteral("cannot search: ") + why);
    // A missing file is refused before opening, because FileManager::open would create a missing
    // file.
    if (!DataFile::onServer() && !QFileInfo(DataFile::path()).isFile())
        return command.refuse(QStringLiteral("cannot search: there is no %1 in the current folder")
                                  .arg(QFileInfo(DataFile::path()).fileName()));
    // A database without the phone book's tables is left as it is, as a missing file is.
    QString what;
    if (DataFile::onServer() && DataFile::connect()->examineUnopened(&what) == Connection::Unopened::Empty)
        return command.refuse(QStringLiteral("cannot search: %1 holds no phone book yet").arg(DataFile::path()));
    ThreadFiles files;
    if (files.card().open() != Level::Benign)
        return command.refuse(QStringLiteral("cannot search: the data file could not be opened"));
    // When the phone file cannot open, the card file, already open, is closed so its open count
    // returns to zero.
    if (files.phone().open() != Level::Benign) {
        files.card().close();
        return command.refuse(QStringLiteral("cannot search: the data file could not be opened"));
    }
    constexpr int Page = 500;
    qsizetype matched = 0;
    QVariantList after;
    DriverError error;
    for (;;) {
        QList<FoundCard> found;
        // after is empty on the first page and then holds the last card's resume point, so each
        // page continues past the previous one.
        if ((error = findCards(files.card(), files.phone(), *query, after, Page, &found)))
            break;
        for (const FoundCard &card : std::as_const(found)) {
            const QString phone = card.phoneType.trimmed().isEmpty()
                ? field(card.phone)
                : QStringLiteral("%1 (%2)").arg(field(card.phone), field(card.phoneType));
            out << field(card.name) << '\t' << field(card.contact) << '\t' << phone << '\t' << field(card.foundIn)
                << '\n';
        }
        matched += found.size();
        // A short page means no more matches; a full page of exactly 500 costs one more query,
        // which may find nothing.
        if (found.size() < Page)
            break;
        after = found.constLast().after;
    }
    files.phone().close();
    files.card().close();
    if (error)
        return command.refuse(QStringLiteral("the search could not finish: ") + error.errorText());
    // Zero matches gives ExitPartly, the grep-like status for nothing found.
    return matched > 0 ? ExitSucceeded : ExitPartly;
}

} // namespace norva
