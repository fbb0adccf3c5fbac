#pragma once

#include "ScriptedFileDialog.h"
#include "ScriptedPresenter.h"
#include "TempWorkDir.h"
#include "shell/Frame.h"

#include <QPointer>
#include <memory>

class QMdiArea;

namespace norva::test {

// What every window test sets up and takes down. Made in a test's init(), reset in its
// cleanup(): a fresh working and settings folder, the scripted message and file-dialog
// presenters, the settings manager; on request the frame (offscreen) or a bare document area.
// Taking it down closes the frame, ends every logical thread and deletes what they left.
class GuiFixture {
public:
    GuiFixture();
    ~GuiFixture();
    GuiFixture(const GuiFixture &) = delete;
    GuiFixture &operator=(const GuiFixture &) = delete;

    TempWorkDir &work() { return m_work; }
    ScriptedPresenter &presenter() { return m_presenter; }
    ScriptedFileDialog &fileDialogs() { return m_fileDialogs; }

    // The frame on thread 1, opened; nullptr when it did not open.
    Frame *openFrame(Frame::Clock clock = {});
    Frame *frame() const { return m_frame; }
    // A document area without a frame, where child windows open.
    QMdiArea *openDocumentArea(QSize size = QSize(1000, 700));

private:
    TempWorkDir m_work;
    ScriptedPresenter m_presenter;
    ScriptedFileDialog m_fileDialogs;
    QPointer<Frame> m_frame;
    std::unique_ptr<QMdiArea> m_area;
};

} // namespace norva::test
