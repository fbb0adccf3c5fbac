/*
 * Wraps a progress window that appears at once, is application-modal, and neither closes nor
 * resets itself at its maximum. Its step callback moves the bar and reports whether Cancel was
 * pressed.
 */
#include "ImportProgress.h"

#include "shell/WindowPattern.h"

#include <QCoreApplication>

namespace norva {

ImportProgress::ImportProgress(const QString &title, const QString &label)
    : m_dialog(label, QStringLiteral("Cancel"), 0, 1)
{
    m_dialog.setWindowTitle(title);
    WindowPattern::frameAsDialog(m_dialog);
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(0);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
}

TransferProgress ImportProgress::step()
{
    return [this](qsizetype done, qsizetype total) {
        // The total comes with every call, so the maximum is set each time.
        m_dialog.setMaximum(int(total));
        m_dialog.setValue(int(done));
        // Lets a Cancel click be handled while the import's own loop runs.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    };
}

} // namespace norva
