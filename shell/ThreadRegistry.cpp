#include "ThreadRegistry.h"

#include "LogicalThread.h"
#include "ProcedureRegistry.h"
#include "WindowPattern.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace norva {

int PhonebookBrowseThread = 0;

ThreadRegistry &ThreadRegistry::instance()
{
    static ThreadRegistry registry;
    return registry;
}

LogicalThread &ThreadRegistry::startFrameThread()
{
    auto &slot = m_threads[1];
    if (!slot) {
        slot = std::make_unique<LogicalThread>(1, QString::fromLatin1(procedures::Main));
        emit threadStarted(1);
    }
    return *slot;
}

void ThreadRegistry::start(const QString &procedure)
{
    // Queued, so the caller's command returns before the procedure opens its window.
    QMetaObject::invokeMethod(
        this, [this, procedure] { startNow(procedure); }, Qt::QueuedConnection);
}

LogicalThread *ThreadRegistry::startNow(const QString &procedure)
{
    const ProcedureRegistry::Start run = ProcedureRegistry::instance().find(procedure);
    if (!run)
        return nullptr;
    const int number = lowestFreeNumber();
    auto owned = std::make_unique<LogicalThread>(number, procedure);
    LogicalThread *thread = owned.get();
    m_threads[number] = std::move(owned);
    emit threadStarted(number);
    run(*thread);
    // A procedure that leaves no window open (a second browse, a failed open) has returned.
    if (m_threads.count(number) && m_threads[number].get() == thread && !thread->hasWindows()) {
        end(number);
        return nullptr;
    }
    return m_threads.count(number) ? thread : nullptr;
}

LogicalThread *ThreadRegistry::thread(int number) const
{
    const auto it = m_threads.find(number);
    return it == m_threads.end() ? nullptr : it->second.get();
}

QList<int> ThreadRegistry::numbers() const
{
    QList<int> result;
    for (const auto &[number, thread] : m_threads)
        result.append(number);
    return result;
}

void ThreadRegistry::postGainFocus(int number)
{
    LogicalThread *target = thread(number);
    if (!target || !target->mainPattern())
        return;
    QCoreApplication::postEvent(target->mainPattern(), new QEvent(WindowPattern::gainFocusEventType()));
}

void ThreadRegistry::cancelAll()
{
    for (const int number : numbers()) {
        if (number == 1)
            continue;
        LogicalThread *t = thread(number);
        // Innermost first: a form's cancel path runs before its caller closes.
        while (t) {
            WindowPattern *top = t->topPattern();
            if (!top)
                break;
            top->cancel();
            if (thread(number) != t || t->topPattern() == top)
                break; // the thread ended, or the window refused to go
            t = thread(number);
        }
    }
}

void ThreadRegistry::threadFinished(LogicalThread *finished)
{
    const int number = finished->number();
    const quint64 serial = finished->serial();
    // Later, so the closing window's own steps have finished using the thread.
    QMetaObject::invokeMethod(
        this,
        [this, number, serial] {
            LogicalThread *t = thread(number);
            if (t && t->serial() == serial && !t->hasWindows())
                end(number);
        },
        Qt::QueuedConnection);
}

void ThreadRegistry::endAll()
{
    // The frame's thread last: the other windows live in its document area.
    QList<int> all = numbers();
    std::reverse(all.begin(), all.end());
    for (const int number : all)
        end(number);
}

int ThreadRegistry::lowestFreeNumber() const
{
    int number = 2;
    while (m_threads.count(number))
        ++number;
    return number;
}

void ThreadRegistry::end(int number)
{
    const auto it = m_threads.find(number);
    if (it == m_threads.end())
        return;
    // Tearing the thread down closes its files; its number is free from here on.
    std::unique_ptr<LogicalThread> gone = std::move(it->second);
    m_threads.erase(it);
    gone.reset();
    emit threadEnded(number);
}

} // namespace norva
