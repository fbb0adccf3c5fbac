#pragma once

// What every subcommand runs in: results on standard output, one line for each reason or
// message on standard error, and the exit code that says how it went.

#include "MessagePresenter.h"

#include <QTextStream>
#include <functional>

namespace norva {

// The exit codes of every subcommand.
enum CommandExit : int {
    ExitSucceeded = 0,
    ExitPartly = 1,  // done, but some of the input could not be read or written
    ExitRefused = 2, // bad input, or nothing was done
};

// While a subcommand runs it is the message presenter: every message of the data layer becomes
// one line, and a question is answered No (or its last button where none is No), because
// nobody is there to be asked to try again. A fatal message is recorded instead of ending the
// process, so that the command refuses with its own line and code. What was installed before
// comes back when the context ends.
class CommandContext : public MessagePresenter {
public:
    CommandContext(QTextStream &out, QTextStream &err);
    ~CommandContext() override;
    CommandContext(const CommandContext &) = delete;
    CommandContext &operator=(const CommandContext &) = delete;

    QTextStream &out() { return m_out; }

    // "norvapbk: " and the line, on standard error.
    void say(const QString &line);
    // Says why and answers ExitRefused.
    int refuse(const QString &reason);
    // The command's usage line; answers ExitRefused.
    int usage(const QString &command, const QString &arguments);

    int present(const MessageRequest &request) override;
    bool hadFatal() const { return m_fatal; }
    int messageCount() const { return m_messages; }

    // Progress is shown only to a person at a terminal, never into a log or a caller's buffer.
    bool showsProgress() const { return m_terminal; }
    void progress(const QString &text);
    void endProgress();

private:
    QTextStream &m_out;
    QTextStream &m_err;
    MessagePresenter *m_previousPresenter;
    std::function<void(const QString &)> m_previousFatal;
    bool m_terminal;
    bool m_fatal = false;
    int m_messages = 0;
    qsizetype m_progressWidth = 0;
};

// The button a question is answered with where nobody can be asked: No, else the last one.
int unattendedAnswer(const QString &buttons);

} // namespace norva
