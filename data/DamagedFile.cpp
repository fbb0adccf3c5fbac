/*
 * Holds one process-wide flag for a damaged or re-sorted data file: the first of notice or
 * noticeSortRuleChanged sets it and shows its message, later ones stay silent, and forget clears
 * it.
 */
#include "DamagedFile.h"
#include "DataFile.h"
#include "ErrorReporter.h"

namespace norva::DamagedFile {

namespace {
bool g_found = false;
}

bool notice(const DriverError &error)
{
    if (!error.damaged)
        return false;
    if (!g_found) {
        g_found = true;
        ErrorReporter::instance().report(MessageId::DamagedFile,
                                         MessageArgs{DataFile::path(), error.errorText(), {}, {}});
    }
    // True on every damage error, whether reported now or earlier.
    return true;
}

void noticeSortRuleChanged()
{
    if (!g_found) {
        g_found = true;
        ErrorReporter::instance().report(MessageId::SortRuleChanged, MessageArgs{DataFile::path(), {}, {}, {}});
    }
}

bool found()
{
    return g_found;
}

DriverError writeRefused()
{
    return DriverError::system(QStringLiteral("the data file is damaged; nothing more is written to it"), 0);
}

void forget()
{
    g_found = false;
}

} // namespace norva::DamagedFile
