#include "ConvertCommand.h"
#include "data/Counted.h"

#include "OldFileConversion.h"

#include "data/CommandLineReporting.h"
#include "data/ThreadFiles.h"

#include <QElapsedTimer>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace norva {

namespace {

constexpr int CardsPerTransaction = 1000;

// Progress goes to a person at a terminal, never into a log or a caller's buffer.
bool errIsTerminal(QTextStream &err)
{
#ifdef Q_OS_UNIX
    return err.string() == nullptr && isatty(STDERR_FILENO);
#else
    Q_UNUSED(err);
    return false;
#endif
}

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
    if (args.size() != 1) {
        err << "usage: norvapbk convert OLDFILE" << Qt::endl;
        return 2;
    }
    CommandLineReporting reporting(err);
    const QString &source = args.first();
    QString why;
    const std::optional<OldFormat> format = checkConversionSource(source, &why);
    if (!format) {
        err << source << ": " << why << Qt::endl;
        return 2;
    }

    ThreadFiles files;
    OpenTarget target(files);
    if (target.level() != Level::Benign) {
        err << "the data file could not be opened" << Qt::endl;
        return 2;
    }
    if (files.card().openMode() == OpenMode::ReadOnly) {
        err << "the data file cannot be written" << Qt::endl;
        return 2;
    }
    if (files.card().hasRecords()) {
        err << CardsPresentText << Qt::endl;
        return 2;
    }

    OldRolodexFiles sources;
    OldFileConversion conversion(files, sources, *format);
    if (conversion.open() != Level::Benign) {
        err << source << ": the old file could not be opened" << Qt::endl;
        return 2;
    }
    const bool showProgress = errIsTerminal(err);
    const OldFileConversion::Tally &tally = conversion.tally();
    while (conversion.convertNext(CardsPerTransaction)) {
        if (showProgress)
            err << "\rconverting: " << tally.processed << " of " << tally.toProcess << Qt::flush;
    }
    if (showProgress)
        err << '\r' << QString(40, u' ') << '\r' << Qt::flush;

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
    return tally.failed > 0 || conversion.isStopped() ? 2 : 0;
}

} // namespace norva
