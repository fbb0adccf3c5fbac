/*
 * Holds one logical thread's windows as guarded pointers, alongside its files and a stack of
 * procedure names. The list order decides the roles: the first live window is the main one and the
 * last is the top one. Removing the last window tells the registry that the thread has finished.
 * Destroying the thread deletes any window still open before the files go.
 */
#include "LogicalThread.h"

#include "ThreadRegistry.h"
#include "WindowProcedure.h"
#include "data/ThreadFiles.h"

namespace norva {

LogicalThread::LogicalThread(int number, const QString &procedure)
    : m_number(number), m_procedure(procedure), m_files(std::make_unique<ThreadFiles>())
{
    // Each new thread gets the next serial in the process: 1, 2, 3 and so on.
    static quint64 serials = 0;
    m_serial = ++serials;
}

LogicalThread::~LogicalThread()
{
    // Windows still open when their thread is ended go with it, before its files.
    for (WindowPattern *window : patterns()) {
        QWidget *host = window->placementWindow();
        window->detachFromThread();
        delete host;
    }
}

ThreadFiles &LogicalThread::files()
{
    return *m_files;
}

void LogicalThread::unregisterProcedure(const QString &name)
{
    // Removes only the latest registration of a name, so a name registered twice needs two
    // removals.
    const qsizetype at = m_procedures.lastIndexOf(name);
    if (at >= 0)
        m_procedures.removeAt(at);
}

QList<WindowPattern *> LogicalThread::patterns() const
{
    QList<WindowPattern *> result;
    for (const auto &window : m_windows)
        if (window)
            result.append(window.data());
    return result;
}

WindowPattern *LogicalThread::mainPattern() const
{
    const auto all = patterns();
    return all.isEmpty() ? nullptr : all.first();
}

WindowPattern *LogicalThread::topPattern() const
{
    const auto all = patterns();
    return all.isEmpty() ? nullptr : all.last();
}

namespace {

WindowProcedure *procedureOf(const WindowPattern *pattern)
{
    return pattern ? qobject_cast<WindowProcedure *>(&pattern->window()) : nullptr;
}

} // namespace

QList<WindowProcedure *> LogicalThread::windows() const
{
    QList<WindowProcedure *> result;
    for (WindowPattern *pattern : patterns())
        if (WindowProcedure *window = procedureOf(pattern))
            result.append(window);
    return result;
}

WindowProcedure *LogicalThread::mainWindow() const
{
    return procedureOf(mainPattern());
}

WindowProcedure *LogicalThread::topWindow() const
{
    return procedureOf(topPattern());
}

void LogicalThread::addWindow(WindowPattern *window)
{
    m_windows.append(window);
}

void LogicalThread::removeWindow(WindowPattern *window)
{
    // Also drops pointers already nulled by deleted windows.
    m_windows.removeIf([window](const QPointer<WindowPattern> &p) { return !p || p == window; });
    // An empty list means the thread's last window has gone, so the registry is told.
    if (m_windows.isEmpty())
        ThreadRegistry::instance().threadFinished(this);
}

} // namespace norva
