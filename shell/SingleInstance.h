#pragma once

#include <functional>

namespace norva {

class LogicalThread;
class WindowProcedure;

// A procedure that may run once in the process (the browse, the conversion). instanceThread is
// its process-wide variable: the thread of the open window, 0 for none. A second start posts a
// gain-focus request to the open window and ends without one; otherwise create() makes the
// window on thread, which is opened and owns the variable until it closes or goes.
void startSingleInstance(int &instanceThread, LogicalThread &thread, const std::function<WindowProcedure *()> &create);

} // namespace norva
