/*
 * Implements the context a subcommand runs in. Constructing it installs the context as the message
 * presenter, turns fatal messages into a flag and routes key-rebuild progress to its spinner.
 * Destroying it clears that callback, flushes both streams and restores the previous handler and
 * presenter. Messages, refusals and usage lines go to err, each clearing any progress line first.
 */
#include "CommandContext.h"

#include "Connection.h"
#include "ErrorReporter.h"

#include <QStringList>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace norva {

namespace {

bool isTerminal(QTextStream &stream)
{
#ifdef Q_OS_UNIX
    // Progress is shown only when err writes to a device rather than a string buffer and standard
    // error is a terminal; on other platforms it is never shown.
    return stream.string() == nullptr && isatty(STDERR_FILENO) != 0;
#else
    Q_UNUSED(stream);
    return false;
#endif
}

} // namespace

// Ampersands are removed and the comparison ignores case; the answer is 1-based. For example,
// "Yes|&No" gives 2, and "Retry|Cancel", which has no No, gives 2, its last button.
int unattendedAnswer(const QString &buttons)
{
    const QStringList texts = buttons.split(u'|');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (QString(texts.at(i)).remove(u'&').compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return int(texts.size());
}

CommandContext::CommandContext(QTextStream &out, QTextStream &err)
    : m_out(out), m_err(err), m_previousPresenter(messagePresenter()),
      m_previousFatal(ErrorReporter::instance().fatalHandler()), m_terminal(isTerminal(err))
{
    installMessagePresenter(this);
    ErrorReporter::instance().setFatalHandler([this](const QString &) { m_fatal = true; });
    // A phone book sorted by an older program is put in order when the command opens it.
    setKeyRebuildProgress([this, turns = 0](bool done) mutable {
        if (done)
            endProgress();
        else
            progress(QStringLiteral("putting the names in the new order %1").arg(QChar("|/-\\"[turns++ % 4])));
    });
}

CommandContext::~CommandContext()
{
    // Cleared first, because the callback captures this context.
    setKeyRebuildProgress({});
    endProgress();
    m_out.flush();
    m_err.flush();
    ErrorReporter::instance().setFatalHandler(m_previousFatal);
    installMessagePresenter(m_previousPresenter);
}

void CommandContext::say(const QString &line)
{
    endProgress();
    m_err << "norvapbk: " << line << '\n';
    m_err.flush();
}

int CommandContext::refuse(const QString &reason)
{
    say(reason);
    return ExitRefused;
}

int CommandContext::usage(const QString &command, const QString &arguments)
{
    endProgress();
    m_err << "usage: norvapbk " << command << ' ' << arguments << '\n';
    m_err.flush();
    return ExitRefused;
}

int CommandContext::present(const MessageRequest &request)
{
    ++m_messages;
    QString text = request.text;
    text.replace(u'|', u' ');
    text = text.simplified();
    say(request.title.isEmpty() ? text : request.title + QStringLiteral(": ") + text);
    return unattendedAnswer(request.buttons);
}

void CommandContext::progress(const QString &text)
{
    if (!m_terminal)
        return;
    m_err << '\r' << text;
    // Spaces overwrite the tail of a longer earlier line, and the stored width keeps the widest
    // line so that endProgress blanks all of it.
    if (text.size() < m_progressWidth)
        m_err << QString(m_progressWidth - text.size(), u' ');
    m_err.flush();
    m_progressWidth = qMax(m_progressWidth, text.size());
}

void CommandContext::endProgress()
{
    if (m_progressWidth == 0)
        return;
    m_err << '\r' << QString(m_progressWidth, u' ') << '\r';
    m_err.flush();
    m_progressWidth = 0;
}

} // namespace norva
