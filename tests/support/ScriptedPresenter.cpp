#include "ScriptedPresenter.h"

#include "data/ErrorReporter.h"

#include <QStringList>
#include <cstdlib>

namespace norva::test {

ScriptedPresenter::ScriptedPresenter() : m_previous(messagePresenter())
{
    installMessagePresenter(this);
}

ScriptedPresenter::~ScriptedPresenter()
{
    installMessagePresenter(m_previous);
}

int ScriptedPresenter::present(const MessageRequest &request)
{
    m_shown.append(request);
    return m_script.isEmpty() ? request.defaultButton : m_script.dequeue();
}

QStringList ScriptedPresenter::titles() const
{
    QStringList result;
    for (const MessageRequest &request : m_shown)
        result << request.title;
    return result;
}

FatalRecorder::FatalRecorder()
{
    ErrorReporter::instance().setFatalHandler([this](const QString &) { ++m_count; });
}

FatalRecorder::~FatalRecorder()
{
    ErrorReporter::instance().setFatalHandler([](const QString &) { std::exit(EXIT_FAILURE); });
}

} // namespace norva::test
