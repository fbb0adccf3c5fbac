/*
 * Starts the settings and the frame thread, runs the event loop, then shuts the settings down and
 * ends every thread, returning the loop's code.
 */
#include "shell/LogicalThread.h"
#include "shell/SettingsManager.h"
#include "shell/ThreadRegistry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    norva::SettingsManager::start();
    norva::ThreadRegistry::instance().startFrameThread();
    const int rc = app.exec();
    norva::SettingsManager::shutdown();
    norva::ThreadRegistry::instance().endAll();
    return rc;
}
