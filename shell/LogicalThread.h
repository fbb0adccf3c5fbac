#pragma once

#include "data/Level.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

namespace norva {

class ThreadFiles;
class WindowPattern;
class WindowProcedure;

// What one procedure's "thread" owns. Every logical thread runs on the GUI thread (Qt allows
// widgets on one thread only); it lives from its procedure's start until its last window has
// closed, and the registry then tears its files down and frees its number.
class LogicalThread {
public:
    LogicalThread(int number, const QString &procedure);
    ~LogicalThread();
    LogicalThread(const LogicalThread &) = delete;
    LogicalThread &operator=(const LogicalThread &) = delete;

    int number() const { return m_number; }
    // Unique for the life of the process, unlike the number.
    quint64 serial() const { return m_serial; }
    // The procedure the thread was started for.
    const QString &procedure() const { return m_procedure; }

    // What a caller asks the form it calls next, and how the last procedure on this thread ended.
    Request pendingRequest() const { return m_pendingRequest; }
    void setPendingRequest(Request request) { m_pendingRequest = request; }
    Response lastResponse() const { return m_lastResponse; }
    void setLastResponse(Response response) { m_lastResponse = response; }

    // The thread's own connection, record buffers, file and relation managers.
    ThreadFiles &files();

    // Procedure names as registered by the windows open on this thread; the innermost last.
    void registerProcedure(const QString &name) { m_procedures.append(name); }
    void unregisterProcedure(const QString &name);
    QString currentProcedure() const { return m_procedures.isEmpty() ? QString() : m_procedures.last(); }

    // The patterns of the windows open on this thread, in the order they opened (a form after
    // its caller).
    QList<WindowPattern *> patterns() const;
    bool hasWindows() const { return !patterns().isEmpty(); }
    // The pattern of the thread's procedure, where gain-focus requests go; nullptr before it opens.
    WindowPattern *mainPattern() const;
    // The innermost open window's (the form on top of its caller).
    WindowPattern *topPattern() const;

    // The same windows where they are window procedures (every window but the frame).
    QList<WindowProcedure *> windows() const;
    WindowProcedure *mainWindow() const;
    WindowProcedure *topWindow() const;

private:
    friend class WindowPattern;
    void addWindow(WindowPattern *window);
    void removeWindow(WindowPattern *window);

    int m_number;
    quint64 m_serial;
    QString m_procedure;
    Request m_pendingRequest = Request::None;
    Response m_lastResponse = Response::None;
    std::unique_ptr<ThreadFiles> m_files;
    QStringList m_procedures;
    QList<QPointer<WindowPattern>> m_windows;
};

} // namespace norva
