#pragma once

#include "Level.h"
#include "MessageTable.h"

#include <QString>
#include <functional>

namespace norva {

struct MessageArgs {
    QString file;      // %File
    QString errorText; // %ErrorText
    QString key;       // %Key
    QString message;   // %Message
};

// The process-wide error reporter: fills a message's placeholders, shows it through the
// message presenter by its level, and answers the level the caller acts on.
class ErrorReporter {
public:
    static ErrorReporter &instance();

    // Called after a fatal message has been shown. The default ends the process;
    // tests install one that records the call instead.
    void setFatalHandler(std::function<void(const QString &text)> handler);
    const std::function<void(const QString &text)> &fatalHandler() const { return m_fatalHandler; }

    // Level 1 answers Benign for Yes and Cancel for No; level 3 ends the program (or answers
    // Fatal when the fatal handler returns); other levels answer their own level.
    Level report(MessageId id, const MessageArgs &args = {});

    static QString format(MessageId id, const MessageArgs &args);

private:
    ErrorReporter();
    std::function<void(const QString &)> m_fatalHandler;
};

} // namespace norva
