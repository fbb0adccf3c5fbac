#pragma once

#include "data/Records.h"

#include <QString>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace norva {

class LogicalThread;

// The search text of an incremental locator, built from the keys typed into a list.
class LocatorText {
public:
    explicit LocatorText(int capacity) : m_capacity(capacity) {}

    enum class Outcome {
        NotMine,   // not a locator key: the list handles it
        Unchanged, // a locator key that changed nothing (full text, Backspace on empty)
        Changed,
    };
    Outcome take(const QKeyEvent *event);

    const QString &text() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    int m_capacity;
    QString m_text;
};

// The forms' history records (ditto): one card and one phone per logical thread, blank until an
// OK in a form of that kind on the thread fills them. They go when the thread ends.
struct FormHistory {
    CardRecord card;
    PhoneRecord phone;
};
FormHistory &formHistory(const LogicalThread &thread);

// Enter in a window: the button that has the focus takes it, else the window's default button.
void pressForEnter(QWidget *window, QPushButton *defaultButton);

// The ditto key, Ctrl+'.
bool isDittoKey(const QKeyEvent *event);

// Notes are kept with CR LF line ends; an editor shows LF.
QString notesForEditor(const QString &notes);
QString notesFromEditor(const QString &text);
// Holds an editor's notes within the memo's capacity, counted as stored (a line end is CR LF):
// what is typed or pasted beyond it is cut where it went in, never saved cut without a sign.
void keepNotesWithinCapacity(QPlainTextEdit *editor);

} // namespace norva

namespace norva {

// The forms' own questions, through the message presenter. Both answer 1 Yes, 2 No, 3 Cancel.
enum class Answer { Yes = 1, No = 2, Cancel = 3 };
// "Save Record": closing a form whose record has changed.
Answer askSaveRecord();
// "Record Update Error": writing a changed record failed with an ordinary error.
Answer askRecordUpdateError();

} // namespace norva
