/*
 * Installs itself as the file-dialog presenter until destroyed; each request is recorded, then
 * answered by the next scripted name, else an empty one.
 */
#include "ScriptedFileDialog.h"

namespace norva::test {

ScriptedFileDialog::ScriptedFileDialog() : m_previous(fileDialogPresenter())
{
    installFileDialogPresenter(this);
}

ScriptedFileDialog::~ScriptedFileDialog()
{
    installFileDialogPresenter(m_previous);
}

QString ScriptedFileDialog::fileName(const FileDialogRequest &request)
{
    m_shown.append(request);
    return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

} // namespace norva::test
