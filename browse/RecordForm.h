#pragma once

#include "shell/WindowProcedure.h"

#include <initializer_list>

class QPushButton;

namespace norva {

class RelationManager;

// RecordForm: what the card form and the phone form share. One record of a file is added,
// changed or deleted through the file's relation manager; a delete asks and deletes without a
// window. OK writes the entries back; closing otherwise asks to save a changed record, and an
// abandoned insert removes the record the caller primed.
class RecordForm : public WindowProcedure {
    Q_OBJECT
protected:
    RecordForm(LogicalThread &thread, const QString &procedureName);

    // After setupUi: the window definition, the entries that take ditto, OK and Cancel.
    void setUpForm(std::initializer_list<QWidget *> dittoFields, QPushButton *ok, QPushButton *cancel);
    void setTitles(const QString &adding, const QString &changing);

    Level filesOpened() override;
    void windowOpened() override;
    bool queryClose() override;
    void cancelling() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The record's own parts.
    virtual RelationManager &relations() const = 0;
    virtual void takeKey() = 0;    // from the buffer at opening
    virtual void restoreKey() = 0; // into the buffer before the primed record goes
    virtual void showRecord() = 0;
    virtual void takeControls() = 0;
    virtual void keepAsSaved() = 0; // the buffer is what the file holds now
    virtual bool sameAsSaved() const = 0;
    virtual void keepHistory() = 0; // the buffer becomes the ditto history
    virtual void ditto(QWidget *field) = 0;
    virtual void focusFirstEntry() = 0;

    // OK's work. Abandoned: the user chose not to retry a failed write.
    enum class SaveOutcome { Saved, Abandoned, Stay };
    bool hasChanged();
    SaveOutcome save();
    void ok();
    bool removePrimedRecord();

    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_addingTitle;
    QString m_changingTitle;
    bool m_saveDone = false;
    bool m_closeNow = false; // OK has settled the outcome; no more questions
};

// The hooks that differ only by the kind of record: the record as it was saved, and the ditto
// history of forms of this kind on the thread.
template <typename Record>
class RecordFormOf : public RecordForm {
protected:
    using RecordForm::RecordForm;

    // The thread's record buffer of this kind, and its form history record.
    virtual Record &buffer() const = 0;
    virtual Record &history() const = 0;
    const Record &saved() const { return m_saved; }

private:
    void keepAsSaved() override { m_saved = buffer(); }
    bool sameAsSaved() const override { return buffer().sameContents(m_saved); }
    void keepHistory() override { history() = buffer(); }

    Record m_saved; // the record as it was at opening, or as reloaded after a conflict
};

} // namespace norva
