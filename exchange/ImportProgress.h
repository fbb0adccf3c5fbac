#pragma once

// The progress window of an import: a bar over the cards and phones written so far, and Cancel.

#include "PhoneBookTransfer.h"

#include <QProgressDialog>

namespace norva {

class ImportProgress {
public:
    ImportProgress(const QString &title, const QString &label);
    // Moves the bar; false once Cancel was pressed.
    TransferProgress step();
    // The import is over: the window goes before its message comes.
    void close() { m_dialog.close(); }
    bool cancelled() const { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

} // namespace norva
