#pragma once

#include "data/DriverError.h"

struct sqlite3;

namespace norva {

// Maps an SQLite result code onto the driver's error codes: the one place where SQLite's own
// codes end, so none of them reaches a message. whileOpening maps a lock to AccessDenied (the
// opening algorithm then retries and falls back to read-only), otherwise to RecordIsAlreadyHeld.
DriverError sqliteError(sqlite3 *db, int rc, bool whileOpening = false);

} // namespace norva
