#pragma once

#include "data/MessagePresenter.h"

#include <QList>
#include <QQueue>

namespace norva::test {

// Records every message box and answers from a script; with the script empty it takes the
// default button. Installs itself for its lifetime.
class ScriptedPresenter : public MessagePresenter {
public:
    ScriptedPresenter();
    ~ScriptedPresenter() override;

    int present(const MessageRequest &request) override;

    // Next answers, as button numbers counted from 1.
    void answer(int button) { m_script.enqueue(button); }
    void answerYes() { answer(1); }
    void answerNo() { answer(2); }

    const QList<MessageRequest> &shown() const { return m_shown; }
    QStringList titles() const;
    void clear() { m_shown.clear(); m_script.clear(); }

private:
    MessagePresenter *m_previous;
    QQueue<int> m_script;
    QList<MessageRequest> m_shown;
};

// Records fatal messages instead of ending the test process.
class FatalRecorder {
public:
    FatalRecorder();
    ~FatalRecorder();
    int count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace norva::test
