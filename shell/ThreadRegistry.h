#pragma once

#include "LogicalThread.h"

#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

namespace norva {

// The thread of the open phonebook browse, 0 when none is open. Written by the browse,
// read by whoever wants to bring it forward.
extern int PhonebookBrowseThread;

// Numbers the logical threads and runs their lifecycle: thread 1 is the frame's, every other
// thread takes the lowest free number from 2 and gives it back when its last window closes.
class ThreadRegistry : public QObject {
    Q_OBJECT
public:
    static ThreadRegistry &instance();

    // Thread 1, set up by the main routine before the frame runs.
    LogicalThread &startFrameThread();

    // Starts the procedure on a new thread once the event loop runs and returns at once.
    // A name with no registered procedure does nothing.
    void start(const QString &procedure);
    // The same, run now; the new thread, or nullptr when nothing was started or the procedure
    // ended without leaving a window open.
    LogicalThread *startNow(const QString &procedure);

    LogicalThread *thread(int number) const;
    QList<int> numbers() const;

    // Queues a gain-focus request to the window of the thread's procedure.
    void postGainFocus(int number);

    // Every window of every thread but the frame's takes its cancel path, forms before their
    // callers; the threads then end.
    void cancelAll();

    // Called by a thread whose last window has gone.
    void threadFinished(LogicalThread *thread);

    // Ends every thread at once, thread 1 included (the main routine's last step; tests).
    void endAll();

signals:
    void threadStarted(int number);
    void threadEnded(int number);

private:
    ThreadRegistry() = default;
    int lowestFreeNumber() const;
    void end(int number);

    std::map<int, std::unique_ptr<LogicalThread>> m_threads;
};

} // namespace norva
