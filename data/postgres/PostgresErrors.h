#pragma once

#include "data/DriverError.h"

struct pg_conn;
struct pg_result;

namespace norva {

// A failed command's result (or none, when the connection broke) as a driver error; what the
// server said rides along for the codes that have no text of their own.
DriverError postgresError(pg_conn *connection, const pg_result *result);
// Whether the connection to the server is gone.
bool connectionLost(pg_conn *connection);

} // namespace norva
