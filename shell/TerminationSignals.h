#pragma once

#include <QObject>

class QSocketNotifier;

namespace norva {

class WindowPattern;

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed terminal) reach the event
// loop as a Qt signal: the handler only writes the signal's number to a pipe, which a socket
// notifier reads on the main thread.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once for the process; later calls answer the same object.
    static TerminationSignals *install();
    ~TerminationSignals() override;

signals:
    void arrived(int signal);

private:
    explicit TerminationSignals(QObject *parent);
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

// The program closes as Exit does, except that it cannot ask: an open message box is answered
// as its close box would, every window takes its cancel path (a new card on an open form is
// removed, typed changes are not saved), then the frame closes.
void closeWithoutAsking(WindowPattern &frame);
// From now on a termination signal closes this frame so; the program then ends as after Exit.
void closeOnTerminationSignals(WindowPattern &frame);

} // namespace norva
