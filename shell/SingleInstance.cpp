#include "SingleInstance.h"

#include "LogicalThread.h"
#include "ThreadRegistry.h"
#include "WindowProcedure.h"

namespace norva {

void startSingleInstance(int &instanceThread, LogicalThread &thread, const std::function<WindowProcedure *()> &create)
{
    if (instanceThread != 0) {
        ThreadRegistry::instance().postGainFocus(instanceThread);
        return;
    }
    WindowProcedure *window = create();
    const int number = thread.number();
    instanceThread = number;
    // Closed, or taken down with its thread without closing: the next start must not be refused.
    const auto release = [&instanceThread, number] {
        if (instanceThread == number)
            instanceThread = 0;
    };
    QObject::connect(window, &WindowProcedure::finished, release);
    QObject::connect(window, &QObject::destroyed, release);
    window->open();
}

} // namespace norva
