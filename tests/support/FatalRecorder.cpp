/*
 * While it lives, a fatal report only adds to a count; after it, the handler exits the process
 * with failure.
 */
#include "FatalRecorder.h"

#include "data/ErrorReporter.h"

#include <cstdlib>

namespace norva::test {

FatalRecorder::FatalRecorder()
{
    ErrorReporter::instance().setFatalHandler([this](const QString &) { ++m_count; });
}

FatalRecorder::~FatalRecorder()
{
    ErrorReporter::instance().setFatalHandler([](const QString &) { std::exit(EXIT_FAILURE); });
}

} // namespace norva::test
