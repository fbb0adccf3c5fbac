#include "TerminationSignals.h"
#include "Help.h"
#include "ThreadRegistry.h"
#include "WindowPattern.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norva {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    const int saved = errno;
    const char number = char(signal);
    // Nothing but an async-signal-safe write here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals *TerminationSignals::install()
{
    // The application owns it; the handlers stay for the process.
    static QPointer<TerminationSignals> installed;
    if (!installed)
        installed = new TerminationSignals(QCoreApplication::instance());
    return installed;
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (g_pipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        qWarning("termination signals: no socket pair; they end the program at once");
        return;
    }
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPipe()
{
    char number = 0;
    if (::read(g_pipe[1], &number, 1) == 1)
        emit arrived(int(number));
}

namespace {

// A dialog kept after it closed would hold the close back for ever: after this many turns of
// the event loop the close goes on anyway.
constexpr int TurnsToWait = 100;

void closeOnceGone(QPointer<WindowPattern> frame, QPointer<QWidget> modal, int turns)
{
    if (!frame)
        return;
    if (modal && turns > 0) {
        QTimer::singleShot(0, frame, [frame, modal, turns] { closeOnceGone(frame, modal, turns - 1); });
        return;
    }
    closeWithoutAsking(*frame);
}

} // namespace

void closeWithoutAsking(WindowPattern &frame)
{
    if (frame.isFinished())
        return;
    // A message box or dialog runs an event loop of its own: answer it as its close box would,
    // and go on once it has returned and gone (they live on their caller's stack).
    if (QPointer<QWidget> modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal.data()))
            dialog->reject();
        else
            modal->close();
        closeOnceGone(&frame, modal, TurnsToWait);
        return;
    }
    ThreadRegistry::instance().cancelAll();
    Help::closeWindow();
    frame.cancel();
}

void closeOnTerminationSignals(WindowPattern &frame)
{
    QObject::connect(TerminationSignals::install(), &TerminationSignals::arrived, &frame,
                     [&frame] { closeWithoutAsking(frame); });
}

} // namespace norva
