/*
 * Phone record form: fills its three entries from the thread's phone buffer and writes them back.
 * Adding, changing, deleting and saving are left to RecordForm. The phone and card ids are taken
 * from the buffer when the files open and written back on every take, so the entries never change
 * which phone or card a record is. Ditto reads the thread's phone history.
 */
#include "PhoneForm.h"

#include "FormHistory.h"
#include "data/ThreadFiles.h"
#include "shell/LogicalThread.h"
#include "ui_UpdateCardPhone.h"

namespace norva {

namespace {
// A blank priority shows as an empty entry.
QString priorityForEntry(const QString &priority)
{
    // The file holds a single space for no priority, as takeControls writes it.
    return priority == QLatin1String(" ") ? QString() : priority;
}
} // namespace

PhoneForm::PhoneForm(LogicalThread &thread)
    : RecordFormOf(thread, QStringLiteral("UpdateCardPhone")), m_ui(std::make_unique<Ui::UpdateCardPhone>())
{
    m_ui->setupUi(this);
    // Only these three entries take the ditto key.
    setUpForm({m_ui->PHN_PHONE, m_ui->PHN_PHONETYPE, m_ui->PHN_PRIORITY}, m_ui->OK, m_ui->CANCEL);
    setTitles(tr("Adding a Phone Record"), tr("Changing a Phone Record"));
}

PhoneForm::~PhoneForm() = default;

RelationManager &PhoneForm::relations() const
{
    return thread().files().phoneRelations();
}

void PhoneForm::takeKey()
{
    const PhoneRecord &phone = thread().files().phone().buffer();
    m_phoneId = phone.phoneId;
    m_cardId = phone.cardId;
}

void PhoneForm::restoreKey()
{
    thread().files().phone().buffer().phoneId = m_phoneId;
}

void PhoneForm::focusFirstEntry()
{
    m_ui->PHN_PHONE->setFocus();
    m_ui->PHN_PHONE->home(false);
}

void PhoneForm::showRecord()
{
    const PhoneRecord &phone = thread().files().phone().buffer();
    m_ui->PHN_PHONE->setText(phone.phone);
    m_ui->PHN_PHONETYPE->setText(phone.phoneType);
    m_ui->PHN_PRIORITY->setText(priorityForEntry(phone.priority));
    // A long number or type shows its start, not its end.
    m_ui->PHN_PHONE->home(false);
    m_ui->PHN_PHONETYPE->home(false);
}

void PhoneForm::takeControls()
{
    PhoneRecord &phone = thread().files().phone().buffer();
    phone.phoneId = m_phoneId;
    phone.cardId = m_cardId;
    // The version comes from the saved copy, the one read at opening or reloaded after a conflict,
    // not from the entries.
    phone.rowVersion = saved().rowVersion;
    phone.phone = m_ui->PHN_PHONE->text();
    phone.phoneType = m_ui->PHN_PHONETYPE->text();
    const QString priority = m_ui->PHN_PRIORITY->text();
    // An empty entry stores a space, and a longer entry keeps only its first character: "AB"
    // stores "A".
    phone.priority = priority.isEmpty() ? QStringLiteral(" ") : priority.left(1);
}

PhoneRecord &PhoneForm::buffer() const
{
    return thread().files().phone().buffer();
}

PhoneRecord &PhoneForm::history() const
{
    return formHistory(thread()).phone;
}

void PhoneForm::ditto(QWidget *field)
{
    const PhoneRecord &history = this->history();
    // Any other field gets nothing.
    if (field == m_ui->PHN_PHONE)
        m_ui->PHN_PHONE->setText(history.phone);
    else if (field == m_ui->PHN_PHONETYPE)
        m_ui->PHN_PHONETYPE->setText(history.phoneType);
    else if (field == m_ui->PHN_PRIORITY)
        m_ui->PHN_PRIORITY->setText(priorityForEntry(history.priority));
}

} // namespace norva
