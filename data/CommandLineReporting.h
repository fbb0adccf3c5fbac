#pragma once

#include "MessagePresenter.h"

#include <QTextStream>
#include <functional>

namespace norva {

// While a subcommand runs: every message becomes one line on its error stream, a question
// takes its last answer (No: nobody is there to be asked to try again), and a fatal message
// is recorded rather than ending the process, so the command can refuse with its own status.
// What was installed before comes back afterwards.
class CommandLineReporting : public MessagePresenter {
public:
    explicit CommandLineReporting(QTextStream &err);
    ~CommandLineReporting() override;
    CommandLineReporting(const CommandLineReporting &) = delete;
    CommandLineReporting &operator=(const CommandLineReporting &) = delete;

    int present(const MessageRequest &request) override;
    bool hadFatal() const { return m_fatal; }
    int messageCount() const { return m_count; }

private:
    QTextStream &m_err;
    MessagePresenter *m_previous;
    std::function<void(const QString &)> m_previousFatal;
    bool m_fatal = false;
    int m_count = 0;
};

} // namespace norva
