#pragma once

#include "shell/FileDialogPresenter.h"

#include <QList>
#include <QStringList>

namespace norva::test {

// Stands in for the file dialogs: records every request and answers the scripted names in
// order; once they run out, each request is cancelled (an empty name). Installed for its lifetime.
class ScriptedFileDialog : public FileDialogPresenter {
public:
    ScriptedFileDialog();
    ~ScriptedFileDialog() override;
    ScriptedFileDialog(const ScriptedFileDialog &) = delete;
    ScriptedFileDialog &operator=(const ScriptedFileDialog &) = delete;

    void answerNext(const QString &fileName) { m_answers.append(fileName); }
    QString fileName(const FileDialogRequest &request) override;

    const QList<FileDialogRequest> &shown() const { return m_shown; }

private:
    FileDialogPresenter *m_previous;
    QList<FileDialogRequest> m_shown;
    QStringList m_answers;
};

} // namespace norva::test
