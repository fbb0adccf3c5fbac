#pragma once

namespace norva {

// ImportCards and ExportCards, the File menu's Import... and Export...: a file dialog, a
// question or a message, and the work of exchange/ on the thread's own files.
void registerExchangeProcedures();

} // namespace norva
