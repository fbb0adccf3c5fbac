#pragma once

#include "CardPhonesModel.h"
#include "FormHistory.h"
#include "Notes.h"
#include "QuietRefresh.h"
#include "shell/ListButtons.h"
#include "shell/LocatorText.h"
#include "RecordForm.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <memory>

#include <QMenu>
class QTableView;

namespace Ui {
class UpdatePhonebook;
}

namespace norva {

class PhoneFile;

// The card form (procedure UpdatePhonebook): adds, changes or deletes one card, with the card's phone list calling the
// phone form. A delete asks and deletes without a window.
class CardForm : public RecordFormOf<CardRecord> {
    Q_OBJECT
public:
    explicit CardForm(LogicalThread &thread);
    ~CardForm() override;

    // The phone list's context menu, while it is open.
    QMenu *contextMenu() const { return m_listButtons->contextMenu(); }

protected:
    Level filesOpened() override;

private:
    RelationManager &relations() const override;
    void takeKey() override;
    void restoreKey() override;
    void showRecord() override;
    void takeControls() override;
    CardRecord &buffer() const override;
    CardRecord &history() const override;
    void ditto(QWidget *field) override;
    void focusFirstEntry() override;

    QTableView *phoneList() const;
    void loadPhones(qint32 highlight, int fallbackRow);
    // The phones as stored now, after a change elsewhere: the highlighted phone stays
    // highlighted, or the one after it when it went. The card's own entries are not touched.
    void refreshPhones();
    void updatePhoneButtons();
    bool loadHighlightedPhone();
    void insertPhone();
    void changePhone();
    void deletePhone();
    void callPhoneForm(Request request, qint32 phoneId);
    bool phoneListKey(QKeyEvent *event);

    std::unique_ptr<Ui::UpdatePhonebook> m_ui;
    CardPhonesModel *m_phones;
    qint32 m_cardId = 0;
    LocatorText m_locator{10};
    ListButtons *m_listButtons;
    QuietRefresh *m_refresh;
};

} // namespace norva
