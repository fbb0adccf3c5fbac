#include "LogicalThread.h"

#include "ThreadRegistry.h"
#include "WindowProcedure.h"
#include "data/ThreadFiles.h"

namespace norva {

LogicalThread::LogicalThread(int number, const QString &procedure)
    : m_number(number), m_procedure(procedure), m_files(std::make_unique<ThreadFiles>())
{
    static quint64 serials = 0;
    m_serial = ++serials;
}

LogicalThread::~LogicalThread()
{
    // Windows still open when their thread is ended go with it, before its files.
    for (WindowProcedure *window : windows()) {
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
    const qsizetype at = m_procedures.lastIndexOf(name);
    if (at >= 0)
        m_procedures.removeAt(at);
}

QList<WindowProcedure *> LogicalThread::windows() const
{
    QList<WindowProcedure *> result;
    for (const auto &window : m_windows)
        if (window)
            result.append(window.data());
    return result;
}

WindowProcedure *LogicalThread::mainWindow() const
{
    const auto all = windows();
    return all.isEmpty() ? nullptr : all.first();
}

WindowProcedure *LogicalThread::topWindow() const
{
    const auto all = windows();
    return all.isEmpty() ? nullptr : all.last();
}

void LogicalThread::addWindow(WindowProcedure *window)
{
    m_windows.append(window);
}

void LogicalThread::removeWindow(WindowProcedure *window)
{
    m_windows.removeIf([window](const QPointer<WindowProcedure> &p) { return !p || p == window; });
    if (m_windows.isEmpty())
        ThreadRegistry::instance().threadFinished(this);
}

} // namespace norva
