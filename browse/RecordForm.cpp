/*
 * Drives one record's add, change or delete through the file's relation manager; the concrete form
 * supplies the record-specific hooks. When the files open, the key is taken, and a delete is done
 * with no window; otherwise the buffer is kept as saved and shown. OK and every other close go
 * through save, which writes the entries and handles conflicts and failures. An abandoned insert
 * removes the primed record. m_closeNow and m_saveDone tell the close path what OK already
 * settled.
 */
#include "RecordForm.h"

#include "FormHistory.h"
#include "shell/EnterKey.h"
#include "shell/Questions.h"
#include "data/RelationManager.h"

#include <QKeyEvent>
#include <QPushButton>

namespace norva {

RecordForm::RecordForm(LogicalThread &thread, const QString &procedureName) : WindowProcedure(thread, procedureName) {}

void RecordForm::setUpForm(std::initializer_list<QWidget *> dittoFields, QPushButton *ok, QPushButton *cancel)
{
    applyDefinition();
    setResizable(true);
    useFiles(relations());
    for (QWidget *field : dittoFields)
        field->installEventFilter(this);
    m_ok = ok;
    m_cancel = cancel;
    connect(ok, &QPushButton::clicked, this, &RecordForm::ok);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void RecordForm::setTitles(const QString &adding, const QString &changing)
{
    m_addingTitle = adding;
    m_changingTitle = changing;
}

Level RecordForm::filesOpened()
{
    takeKey();
    RelationManager &records = relations();
    if (request() == Request::Delete) {
        // Asked and done without a window; the record's children go with it.
        setResponse(records.deleteRecord(true) == Level::Benign ? Response::Completed : Response::Cancelled);
        // Cancel keeps the window from opening; the response set above tells the caller whether
        // the delete went through.
        return Level::Cancel;
    }
    setWindowTitle(request() == Request::Insert ? m_addingTitle : m_changingTitle);
    keepAsSaved();
    showRecord();
    return Level::Benign;
}

void RecordForm::windowOpened()
{
    focusFirstEntry();
}

bool RecordForm::hasChanged()
{
    takeControls();
    return !sameAsSaved();
}

RecordForm::SaveOutcome RecordForm::save()
{
    RelationManager &records = relations();
    takeControls();
    keepHistory();
    // An insert over a primed record is written to the file directly; a failure keeps the form
    // open with no question.
    if (request() == Request::Insert && records.file().isPrimed()) {
        // Written over the record primed by the caller.
        if (records.file().insert() == Level::Benign)
            return SaveOutcome::Saved;
        focusFirstEntry();
        return SaveOutcome::Stay;
    }
    for (;;) {
        // A change whose entries match the saved copy is not written. On a retry the entries are
        // read again here.
        if (request() == Request::Change && !hasChanged())
            return SaveOutcome::Saved;
        switch (records.update(UpdateOrigin::Form)) {
        case Level::Benign: return SaveOutcome::Saved;
        case Level::Notify:
            // Changed by another station: its version is in the buffer now and is shown; the
            // user's own values are in the history, for Ctrl+'.
            keepAsSaved();
            showRecord();
            focusFirstEntry();
            return SaveOutcome::Stay;
        default: break;
        }
        // Any other level is an ordinary failure. Yes retries the whole write, No ends the form
        // unsaved, and Cancel goes back to the entries.
        switch (askRecordUpdateError()) {
        case Answer::Yes: continue;
        case Answer::No: return SaveOutcome::Abandoned;
        case Answer::Cancel: focusFirstEntry(); return SaveOutcome::Stay;
        }
    }
}

void RecordForm::ok()
{
    const SaveOutcome outcome = save();
    if (outcome == SaveOutcome::Stay)
        return;
    if (outcome == SaveOutcome::Saved)
        m_saveDone = true;
    setResponse(outcome == SaveOutcome::Saved ? Response::Completed : Response::Cancelled);
    // Set before close so queryClose lets the window go without asking again.
    m_closeNow = true;
    close();
}

bool RecordForm::removePrimedRecord()
{
    restoreKey();
    // The children added meanwhile go with the record.
    return relations().deleteRecord(false) == Level::Benign;
}

bool RecordForm::queryClose()
{
    if (m_closeNow)
        return true;
    // Only an insert or change with edited entries asks. A save gives Saved and ends here; No and
    // an abandoned save fall through to the cleanup below.
    if ((request() == Request::Insert || request() == Request::Change) && hasChanged()) {
        switch (askSaveRecord()) {
        case Answer::Yes:
            switch (save()) {
            case SaveOutcome::Saved:
                m_saveDone = true;
                setResponse(Response::Completed);
                return true;
            case SaveOutcome::Abandoned: break;
            case SaveOutcome::Stay: return false;
            }
            break;
        case Answer::Cancel: focusFirstEntry(); return false;
        case Answer::No: break;
        }
    }
    // An insert closed unsaved removes the primed record; if that fails, the form stays open.
    if (request() == Request::Insert && !removePrimedRecord()) {
        focusFirstEntry();
        return false;
    }
    setResponse(Response::Cancelled);
    return true;
}

void RecordForm::cancelling()
{
    // A called form, working on a child of the record, has gone before.
    if (request() == Request::Insert && !m_saveDone && hasOpen(relations()))
        removePrimedRecord();
}

bool RecordForm::eventFilter(QObject *watched, QEvent *event)
{
    // The ditto key is swallowed so the entry never types it; only the entries given to setUpForm
    // are watched.
    if (event->type() == QEvent::KeyPress && isDittoKey(static_cast<QKeyEvent *>(event))) {
        ditto(static_cast<QWidget *>(watched));
        return true;
    }
    return WindowProcedure::eventFilter(watched, event);
}

void RecordForm::keyPressEvent(QKeyEvent *event)
{
    // What the entries leave: Enter presses the focused button or the default one, Esc cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pressForEnter(this, m_ok);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    WindowProcedure::keyPressEvent(event);
}

} // namespace norva
