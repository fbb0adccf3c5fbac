/*
 * Starts settings when made, and takes a window test down in a fixed order: threads cancelled,
 * frame closed, threads ended, area detached then deleted, deferred deletions run, settings shut
 * down.
 */
#include "GuiFixture.h"

#include "shell/SettingsManager.h"
#include "shell/ThreadRegistry.h"
#include "shell/WindowProcedure.h"

#include <QCoreApplication>
#include <QMdiArea>

namespace norva::test {

GuiFixture::GuiFixture()
{
    SettingsManager::start();
}

GuiFixture::~GuiFixture()
{
    // Windows a test left open take their cancel path, without questions, before the frame goes.
    ThreadRegistry::instance().cancelAll();
    // Closed only if cancelling did not finish it already; the QPointer is null once the frame is
    // deleted.
    if (m_frame && !m_frame->pattern().isFinished())
        m_frame->close();
    ThreadRegistry::instance().endAll();
    if (m_area) {
        WindowProcedure::setDocumentArea(nullptr);
        m_area.reset();
    }
    // Runs pending deleteLater calls now, so the next test starts without leftover windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingsManager::shutdown();
    PhonebookBrowseThread = 0;
}

Frame *GuiFixture::openFrame(Frame::Clock clock)
{
    m_frame = new Frame(ThreadRegistry::instance().startFrameThread());
    if (clock)
        m_frame->setClock(std::move(clock));
    return m_frame->pattern().open() ? m_frame.data() : nullptr;
}

QMdiArea *GuiFixture::openDocumentArea(QSize size)
{
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(size);
    m_area->show();
    WindowProcedure::setDocumentArea(m_area.get());
    return m_area.get();
}

} // namespace norva::test
