#pragma once

#include "data/MessagePresenter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace norva::test {

// Stands in for the message boxes: records every request and answers from a script.
// Installed for its lifetime; the presenter that was installed before comes back after.
class ScriptedPresenter : public MessagePresenter {
public:
    ScriptedPresenter();
    ~ScriptedPresenter() override;
    ScriptedPresenter(const ScriptedPresenter &) = delete;
    ScriptedPresenter &operator=(const ScriptedPresenter &) = delete;

    // Answers, in order; once they run out, each request gets its default button.
    void script(const QList<int> &answers) { m_answers = answers; }
    void answerNext(int button) { m_answers.append(button); }

    // Called for each request as it is presented, after it is recorded (e.g. to close a window
    // from inside a question).
    void onPresent(std::function<void(const MessageRequest &)> hook) { m_hook = std::move(hook); }

    int present(const MessageRequest &request) override;
    // Records the check box's text (checkBoxes()) and ticks it when told to.
    int presentWithCheckBox(const MessageRequest &request, const QString &checkBox, bool &checked) override;
    void tickNextCheckBox() { m_tick = true; }
    const QStringList &checkBoxes() const { return m_checkBoxes; }

    const QList<MessageRequest> &shown() const { return m_shown; }
    QStringList titles() const;
    int count() const { return int(m_shown.size()); }
    const MessageRequest &last() const { return m_shown.last(); }
    int answersLeft() const { return int(m_answers.size()); }
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }

private:
    MessagePresenter *m_previous;
    QList<MessageRequest> m_shown;
    QList<int> m_answers;
    QStringList m_checkBoxes;
    bool m_tick = false;
    std::function<void(const MessageRequest &)> m_hook;
};

} // namespace norva::test
