#pragma once

#include "data/Records.h"
#include "shell/WindowProcedure.h"

#include <memory>

namespace Ui {
class UpdateCardPhone;
}

namespace norva {

// UpdateCardPhone: adds, changes or deletes one phone of a card. A delete asks and deletes
// without a window.
class UpdateCardPhone : public WindowProcedure {
    Q_OBJECT
public:
    explicit UpdateCardPhone(LogicalThread &thread);
    ~UpdateCardPhone() override;

    void cancel() override;

protected:
    Level openFiles() override;
    void closeFiles() override;
    void windowOpened() override;
    bool queryClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class SaveOutcome { Saved, Abandoned, Stay };
    void showRecord();
    void takeControls();
    bool hasChanged();
    void focusFirstEntry();
    SaveOutcome save();
    void ok();
    bool removePrimedPhone();

    std::unique_ptr<Ui::UpdateCardPhone> m_ui;
    PhoneRecord m_saved; // the phone as it was at opening
    qint32 m_phoneId = 0;
    qint32 m_cardId = 0;
    bool m_filesOpen = false;
    bool m_saveDone = false;
    bool m_closeNow = false;
};

} // namespace norva
