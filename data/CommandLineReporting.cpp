/*
 * Presents each message as one line on the error stream for as long as the object lives, records a
 * fatal message as a flag, and restores the previous presenter and fatal handler when it is
 * destroyed.
 */
#include "CommandLineReporting.h"

#include "ErrorReporter.h"

namespace norva {

CommandLineReporting::CommandLineReporting(QTextStream &err)
    : m_err(err), m_previous(messagePresenter()), m_previousFatal(ErrorReporter::instance().fatalHandler())
{
    installMessagePresenter(this);
    ErrorReporter::instance().setFatalHandler([this](const QString &) { m_fatal = true; });
}

CommandLineReporting::~CommandLineReporting()
{
    ErrorReporter::instance().setFatalHandler(m_previousFatal);
    installMessagePresenter(m_previous);
}

int CommandLineReporting::present(const MessageRequest &request)
{
    ++m_count;
    QString text = request.text;
    // "||" becomes one space before single bars do, so a double separator leaves one space, not
    // two.
    text.replace(QLatin1String("||"), QLatin1String(" ")).replace(u'|', u' ');
    if (!request.title.isEmpty())
        text = request.title + QStringLiteral(": ") + text;
    m_err << text << Qt::endl;
    // The answer is the number of buttons: "Yes|No" gives 2, the last one.
    return int(request.buttons.count(u'|')) + 1;
}

} // namespace norva
