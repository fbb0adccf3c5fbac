/*
 * Replaces the message presenter while alive and restores the previous one after. Each request is
 * recorded, passed to the hook, then answered by the next scripted button or, with none left, by
 * its default.
 */
#include "ScriptedPresenter.h"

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
    if (m_hook)
        m_hook(request);
    return m_answers.isEmpty() ? request.defaultButton : m_answers.takeFirst();
}

int ScriptedPresenter::presentWithCheckBox(const MessageRequest &request, const QString &checkBox, bool &checked)
{
    m_checkBoxes.append(checkBox);
    if (m_tick)
        checked = true;
    // The tick is one-shot: it is cleared after every check box, whether used or not.
    m_tick = false;
    return present(request);
}

QStringList ScriptedPresenter::titles() const
{
    QStringList result;
    for (const MessageRequest &request : m_shown)
        result.append(request.title);
    return result;
}

} // namespace norva::test
