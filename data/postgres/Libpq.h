#pragma once

#include <QString>

namespace norva::libpq {

// Loads the PostgreSQL client library, once: empty when it is there, else why it is not. The
// server driver asks before its first libpq call.
QString load();

} // namespace norva::libpq
