#pragma once

#include "RecordForm.h"
#include "data/Records.h"

#include <memory>

namespace Ui {
class UpdateCardPhone;
}

namespace norva {

// The phone form (procedure UpdateCardPhone): adds, changes or deletes one phone of a card. A delete asks and deletes
// without a window.
class PhoneForm : public RecordFormOf<PhoneRecord> {
    Q_OBJECT
public:
    explicit PhoneForm(LogicalThread &thread);
    ~PhoneForm() override;

private:
    RelationManager &relations() const override;
    void takeKey() override;
    void restoreKey() override;
    void showRecord() override;
    void takeControls() override;
    PhoneRecord &buffer() const override;
    PhoneRecord &history() const override;
    void ditto(QWidget *field) override;
    void focusFirstEntry() override;

    std::unique_ptr<Ui::UpdateCardPhone> m_ui;
    qint32 m_phoneId = 0;
    qint32 m_cardId = 0;
};

} // namespace norva
