/*
 * Implements the convert command without a window. It checks the single argument as a version 1.0
 * source, opens the card file with its phone file, and refuses a read-only file, or one holding
 * cards unless they are what a stopped conversion of the same source left. The conversion then
 * runs in batches, printing progress, and ends with one summary line on out. The exit status is
 * ExitRefused when any card failed or the conversion stopped, ExitPartly when only old records
 * were unreadable, and ExitSucceeded otherwise.
 */
#include "ConvertCommand.h"
#include "data/Counted.h"

#include "OldCardFileConversion.h"

#include "data/CommandContext.h"
#include "data/ThreadFiles.h"

namespace norva {

namespace {

// Cards handed to each convertNext call, one transaction each.
constexpr int CardsPerTransaction = 1000;

// Opens the card file with its phone file for the life of the command.
class OpenTarget {
public:
    // Closes only what it opened. Being declared before the conversion, it is destroyed after it,
    // so the files stay open while the conversion is torn down.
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
    // Cards already there may be what a conversion of the same file left when it stopped.
    UnfinishedConversion unfinished;
    if (files.card().hasRecords()) {
        // Existing cards are allowed only when they come from this same source path; any other
        // verdict is refused with its own text.
        unfinished = findUnfinishedConversion(files, oldCardFilePath(*format).trimmed());
        if (unfinished.verdict != UnfinishedConversion::SameSource)
            return command.refuse(unfinished.text());
    }

    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *format);
    if (conversion.open() != Level::Benign)
        return command.refuse(source + QStringLiteral(": the old file could not be opened"));
    if (unfinished.verdict == UnfinishedConversion::SameSource) {
        // Resumes from the state the stopped run left, or refuses when the old file no longer
        // matches it.
        if (!conversion.carryOn(unfinished.state))
            return command.refuse(source + QStringLiteral(": the old file no longer fits the conversion that stopped"));
        command.say(unfinished.text());
    }
    const OldCardFileConversion::Tally &tally = conversion.tally();
    // tally is a reference, so each progress line shows the counts after the batch just converted.
    while (conversion.convertNext(CardsPerTransaction))
        command.progress(QStringLiteral("converting: %1 of %2").arg(tally.processed).arg(tally.toProcess));
    command.endProgress();

    out << "converted " << counted(tally.converted, "card", "cards") << " with "
        << counted(tally.phones, "phone", "phones");
    if (tally.failed > 0)
        out << ", " << tally.failed << " failed";
    if (tally.nameless > 0)
        out << ", " << tally.nameless << " without a name";
    if (tally.unlisted > 0)
        out << " (" << tally.unlisted << " without a contact either, on no tab of the browse)";
    const qint64 notReached = tally.toProcess - tally.processed;
    // Records not reached are reported only when the conversion stopped.
    if (conversion.isStopped() && notReached > 0)
        out << ", " << notReached << " not converted";
    if (tally.carriedOn > 0)
        out << "; carried on after the first " << tally.carriedOn << " old records, done by the run that stopped";
    if (tally.unreadable > 0)
        out << "; " << tally.unreadable << " records of the damaged old file could not be read";
    out << Qt::endl;
    if (tally.failed > 0 || conversion.isStopped())
        return ExitRefused;
    return tally.unreadable > 0 ? ExitPartly : ExitSucceeded;
}

} // namespace norva
