/*
 * Runs the window that adds or changes one phone of a card, or deletes a phone without showing a
 * window. openFiles takes the phone and card ids from the thread's shared phone buffer, opens the
 * phone relations and keeps a copy of the buffer in m_saved. takeControls writes the entries back
 * into that same buffer, which hasChanged compares with m_saved and save writes through an insert
 * or a relation update. ok, queryClose and cancel each end either in save or, for an insert, in
 * removePrimedPhone deleting the record the insert started from.
 */
#include "UpdateCardPhone.h"

#include "FormDefinition.h"
#include "FormSupport.h"
#include "data/ThreadFiles.h"
#include "shell/LogicalThread.h"
#include "ui_UpdateCardPhone.h"

#include <QKeyEvent>

namespace norva {

UpdateCardPhone::UpdateCardPhone(LogicalThread &thread)
    : WindowProcedure(thread, QStringLiteral("UpdateCardPhone")), m_ui(std::make_unique<Ui::UpdateCardPhone>())
{
    m_ui->setupUi(this);
    applyWindowDefinition(this);
    setDesignedSize(property("designedSize").toSize());
    setResizable(true);
    for (QWidget *field : {m_ui->PHN_PHONE, m_ui->PHN_PHONETYPE, m_ui->PHN_PRIORITY})
        field->installEventFilter(this);
    connect(m_ui->OK, &QPushButton::clicked, this, &UpdateCardPhone::ok);
    connect(m_ui->CANCEL, &QPushButton::clicked, this, &QWidget::close);
}

UpdateCardPhone::~UpdateCardPhone() = default;

Level UpdateCardPhone::openFiles()
{
    ThreadFiles &files = thread().files();
    // Kept so takeControls and removePrimedPhone can put the ids back into the shared buffer,
    // whatever later reads have left in it.
    m_phoneId = files.phone().buffer().phoneId;
    m_cardId = files.phone().buffer().cardId;
    RelationManager &phones = files.phoneRelations();
    const Level opened = phones.open();
    if (opened != Level::Benign) {
        phones.close();
        return opened;
    }
    m_filesOpen = true;

    // A delete never shows the window: the record is deleted at once, the response says whether it
    // worked, and returning Level::Cancel ends the procedure.
    if (request() == Request::Delete) {
        setResponse(phones.deleteRecord(true) == Level::Benign ? Response::Completed : Response::Cancelled);
        phones.close();
        m_filesOpen = false;
        return Level::Cancel;
    }
    setWindowTitle(request() == Request::Insert ? tr("Adding a Phone Record") : tr("Changing a Phone Record"));
    // The baseline that hasChanged compares the entries against; refreshed only when another
    // station's version is shown.
    m_saved = files.phone().buffer();
    showRecord();
    return Level::Benign;
}

void UpdateCardPhone::closeFiles()
{
    if (m_filesOpen)
        thread().files().phoneRelations().close();
    m_filesOpen = false;
}

void UpdateCardPhone::windowOpened()
{
    focusFirstEntry();
}

void UpdateCardPhone::focusFirstEntry()
{
    m_ui->PHN_PHONE->setFocus();
}

void UpdateCardPhone::showRecord()
{
    const PhoneRecord &phone = thread().files().phone().buffer();
    m_ui->PHN_PHONE->setText(phone.phone);
    m_ui->PHN_PHONETYPE->setText(phone.phoneType);
    // A blank priority shows as an empty entry.
    m_ui->PHN_PRIORITY->setText(phone.priority == QLatin1String(" ") ? QString() : phone.priority);
}

void UpdateCardPhone::takeControls()
{
    PhoneRecord &phone = thread().files().phone().buffer();
    phone.phoneId = m_phoneId;
    phone.cardId = m_cardId;
    phone.phone = m_ui->PHN_PHONE->text();
    phone.phoneType = m_ui->PHN_PHONETYPE->text();
    const QString priority = m_ui->PHN_PRIORITY->text();
    // A blank priority is stored as one space, and only the first character typed is kept, so "12"
    // is stored as "1".
    phone.priority = priority.isEmpty() ? QStringLiteral(" ") : priority.left(1);
}

bool UpdateCardPhone::hasChanged()
{
    // Has a side effect: the buffer is overwritten with the entries before the comparison.
    takeControls();
    return !thread().files().phone().buffer().sameContents(m_saved);
}

UpdateCardPhone::SaveOutcome UpdateCardPhone::save()
{
    ThreadFiles &files = thread().files();
    takeControls();
    // The entries go into the form history before writing, so the ditto key can bring them back
    // and the user's version survives a Notify reload.
    formHistory(thread()).phone = files.phone().buffer();
    // Only an insert whose buffer is primed uses insert; a failed insert keeps the window open.
    if (request() == Request::Insert && files.phone().isPrimed()) {
        if (files.phone().insert() == Level::Benign)
            return SaveOutcome::Saved;
        focusFirstEntry();
        return SaveOutcome::Stay;
    }
    for (;;) {
        // A change with nothing edited writes nothing and still counts as Saved.
        if (request() == Request::Change && !hasChanged())
            return SaveOutcome::Saved;
        switch (files.phoneRelations().update(UpdateOrigin::Form)) {
        case Level::Benign:
            return SaveOutcome::Saved;
        case Level::Notify:
            // Changed by another station: its version is shown, the user's is in the history.
            m_saved = files.phone().buffer();
            showRecord();
            focusFirstEntry();
            return SaveOutcome::Stay;
        default:
            break;
        }
        // Any level other than Benign or Notify asks the user: Yes retries the update, No abandons
        // it, Cancel keeps the window open.
        switch (askRecordUpdateError()) {
        case Answer::Yes:
            continue;
        case Answer::No:
            return SaveOutcome::Abandoned;
        case Answer::Cancel:
            focusFirstEntry();
            return SaveOutcome::Stay;
        }
    }
}

void UpdateCardPhone::ok()
{
    const SaveOutcome outcome = save();
    if (outcome == SaveOutcome::Stay)
        return;
    m_saveDone = outcome == SaveOutcome::Saved;
    setResponse(m_saveDone ? Response::Completed : Response::Cancelled);
    // Lets queryClose pass without asking again during this close.
    m_closeNow = true;
    close();
}

bool UpdateCardPhone::removePrimedPhone()
{
    ThreadFiles &files = thread().files();
    files.phone().buffer().phoneId = m_phoneId;
    return files.phoneRelations().deleteRecord(false) == Level::Benign;
}

bool UpdateCardPhone::queryClose()
{
    if (m_closeNow)
        return true;
    // Only edits ask to be saved; No and an abandoned save fall through to removing the primed
    // phone of an insert.
    if ((request() == Request::Insert || request() == Request::Change) && hasChanged()) {
        switch (askSaveRecord()) {
        case Answer::Yes:
            switch (save()) {
            case SaveOutcome::Saved:
                m_saveDone = true;
                setResponse(Response::Completed);
                return true;
            case SaveOutcome::Abandoned:
                break;
            case SaveOutcome::Stay:
                return false;
            }
            break;
        case Answer::Cancel:
            focusFirstEntry();
            return false;
        case Answer::No:
            break;
        }
    }
    // When the primed phone cannot be removed, the window stays open.
    if (request() == Request::Insert && !removePrimedPhone()) {
        focusFirstEntry();
        return false;
    }
    setResponse(Response::Cancelled);
    return true;
}

void UpdateCardPhone::cancel()
{
    if (isFinished())
        return;
    // The primed phone is removed only when nothing was saved and the files are still open.
    if (request() == Request::Insert && !m_saveDone && m_filesOpen)
        removePrimedPhone();
    WindowProcedure::cancel();
}

bool UpdateCardPhone::eventFilter(QObject *watched, QEvent *event)
{
    // The ditto key fills only the entry it was pressed in from the history, showing a stored
    // space as an empty priority, and is consumed.
    if (event->type() == QEvent::KeyPress && isDittoKey(static_cast<QKeyEvent *>(event))) {
        const PhoneRecord &history = formHistory(thread()).phone;
        if (watched == m_ui->PHN_PHONE)
            m_ui->PHN_PHONE->setText(history.phone);
        else if (watched == m_ui->PHN_PHONETYPE)
            m_ui->PHN_PHONETYPE->setText(history.phoneType);
        else if (watched == m_ui->PHN_PRIORITY)
            m_ui->PHN_PRIORITY->setText(history.priority == QLatin1String(" ") ? QString() : history.priority);
        return true;
    }
    return WindowProcedure::eventFilter(watched, event);
}

void UpdateCardPhone::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Escape click the buttons, so they take exactly the paths of OK and Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_ui->OK->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_ui->CANCEL->click();
        return;
    }
    WindowProcedure::keyPressEvent(event);
}

} // namespace norva
