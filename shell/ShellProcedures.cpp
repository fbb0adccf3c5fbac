/*
 * Adds start functions for the splash and the about window to the procedure registry; each makes
 * its window on the thread it is given and opens it.
 */
#include "ShellProcedures.h"

#include "AboutPhonebook.h"
#include "ProcedureRegistry.h"
#include "Splash.h"

namespace norva {

void registerShellProcedures()
{
    auto &registry = ProcedureRegistry::instance();
    registry.add(QString::fromLatin1(procedures::Splash), [](LogicalThread &thread) { (new Splash(thread))->open(); });
    registry.add(QString::fromLatin1(procedures::AboutPhonebook),
                 [](LogicalThread &thread) { (new AboutPhonebook(thread))->open(); });
}

} // namespace norva
