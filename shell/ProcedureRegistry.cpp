/*
 * Keeps one process-wide table from procedure name to start function; adding a name already there
 * replaces its function.
 */
#include "ProcedureRegistry.h"

namespace norva {

ProcedureRegistry &ProcedureRegistry::instance()
{
    static ProcedureRegistry registry;
    return registry;
}

void ProcedureRegistry::add(const QString &name, Start start)
{
    m_starts.insert(name, std::move(start));
}

void ProcedureRegistry::remove(const QString &name)
{
    m_starts.remove(name);
}

} // namespace norva
