#include "ConvertCommand.h"
#include "data/Counted.h"

#include "OldCardFileConversion.h"

#include "data/CommandContext.h"
#include "data/ThreadFiles.h"

namespace norva {

namespace {

constexpr int CardsPerTransaction = 1000;

// Opens the card file with its phone file for the life of the command.
class OpenTarget {
public:
    explicit OpenTarget(ThreadFiles &files) : m_files(files), m_level(files.phoneRelations().open()) {}
    ~OpenTarget()
    {
        if (m_level == Level::Benign)
            m_files.phoneRelations().close();
    }
    Level level() const { return m_level; }

private:
    ThreadFiles &m_files;
    Level m_level;
};

} // namespace

int runConvert(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandContext command(out, err);
    if (args.size() != 1)
        return command.usage(QStringLiteral("convert"), QStringLiteral("OLDFILE"));
    const QString &source = args.first();
    QString why;
    const std::optional<OldFormat> format = checkConversionSource(source, &why);
    if (!format)
        return command.refuse(source + QStringLiteral(": ") + why);

    ThreadFiles files;
    OpenTarget target(files);
    if (target.level() != Level::Benign)
        return command.refuse(QStringLiteral("the data file could not be opened"));
    if (files.card().openMode() == OpenMode::ReadOnly)
        return command.refuse(QStringLiteral("the data file cannot be written"));
    if (files.card().hasRecords())
        return command.refuse(QString::fromLatin1(CardsPresentText));

    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *format);
    if (conversion.open() != Level::Benign)
        return command.refuse(source + QStringLiteral(": the old file could not be opened"));
    const OldCardFileConversion::Tally &tally = conversion.tally();
    while (conversion.convertNext(CardsPerTransaction))
        command.progress(QStringLiteral("converting: %1 of %2").arg(tally.processed).arg(tally.toProcess));
    command.endProgress();

    out << "converted " << counted(tally.converted, "card", "cards") << " with " << counted(tally.phones, "phone", "phones");
    if (tally.failed > 0)
        out << ", " << tally.failed << " failed";
    if (tally.nameless > 0)
        out << ", " << tally.nameless << " without a name";
    if (tally.unlisted > 0)
        out << " (" << tally.unlisted << " without a contact either, on no tab of the browse)";
    const qint64 notReached = tally.toProcess - tally.processed;
    if (conversion.isStopped() && notReached > 0)
        out << ", " << notReached << " not converted";
    out << Qt::endl;
    return tally.failed > 0 || conversion.isStopped() ? ExitRefused : ExitSucceeded;
}

} // namespace norva
