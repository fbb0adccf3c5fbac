/*
 * Holds helpers the record forms and lists share: an incremental locator's key handling, Enter and
 * ditto key handling, a per-thread ditto store, and notes moved between stored CR LF and the
 * editor's LF and held within the memo capacity. It also puts the forms' Yes/No/Cancel questions
 * through the message presenter. The only state is the ditto map and each locator's own text.
 */
#include "FormSupport.h"

#include "shell/LogicalThread.h"
#include "shell/ThreadRegistry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <map>

namespace norva {

LocatorText::Outcome LocatorText::take(const QKeyEvent *event)
{
    // Keys with Ctrl, Alt or Meta go to the list, so its shortcuts still work; Shift is allowed,
    // for capitals.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return Outcome::NotMine;
    if (event->key() == Qt::Key_Backspace) {
        if (m_text.isEmpty())
            return Outcome::Unchanged;
        m_text.chop(1);
        return Outcome::Changed;
    }
    const QString typed = event->text();
    // Empty text or a control character first, as from Enter, Tab or Esc, is not a locator key.
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return Outcome::NotMine;
    // A key that would pass the capacity is swallowed, not passed on. With capacity 3 and text
    // "abc", typing "d" returns Unchanged.
    if (m_text.size() + typed.size() > m_capacity)
        return Outcome::Unchanged;
    m_text += typed;
    return Outcome::Changed;
}

namespace {

struct ThreadHistory {
    int number = 0;
    FormHistory history;
};

std::map<quint64, ThreadHistory> &histories()
{
    static std::map<quint64, ThreadHistory> all;
    static const bool cleared = [] {
        // A thread's number is reused after it ends; its history is not.
        QObject::connect(&ThreadRegistry::instance(), &ThreadRegistry::threadEnded, [](int number) {
            std::erase_if(all, [number](const auto &entry) { return entry.second.number == number; });
        });
        return true;
    }();
    Q_UNUSED(cleared);
    return all;
}

} // namespace

FormHistory &formHistory(const LogicalThread &thread)
{
    ThreadHistory &entry = histories()[thread.serial()];
    entry.number = thread.number();
    return entry.history;
}

void pressForEnter(QWidget *window, QPushButton *defaultButton)
{
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    // Focus on a button outside this window, or on anything that is not a button, falls back to
    // the default button.
    QPushButton *button = focused && window->isAncestorOf(focused) ? focused : defaultButton;
    if (button->isEnabled() && button->isVisible())
        button->click();
}

bool isDittoKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Apostrophe && (event->modifiers() & Qt::ControlModifier)
        && !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier));
}

QString notesForEditor(const QString &notes)
{
    QString text = notes;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString notesFromEditor(const QString &text)
{
    QString notes = text;
    notes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    notes.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return notes;
}

void keepNotesWithinCapacity(QPlainTextEdit *editor)
{
    const QString text = editor->toPlainText();
    // An LF counts twice, as it is stored as CR LF. "ab\ncd" is 5 characters but 6 stored.
    qsizetype over = text.size() + text.count(QLatin1Char('\n')) - CardRecord::NotesCapacity;
    if (over <= 0)
        return;
    // The characters just before the cursor are the ones that went in last.
    QTextCursor cursor = editor->textCursor();
    const int end = cursor.position();
    int start = end;
    // Walks back from the cursor, taking 2 off the excess for each LF and 1 otherwise. With an
    // excess of 3 and "\ny" just before the cursor, those two characters go, worth 3 stored.
    while (over > 0 && start > 0) {
        --start;
        over -= text.at(start) == QLatin1Char('\n') ? 2 : 1;
    }
    if (over > 0) {
        // Too little before the cursor (text set whole): keep the start of the text.
        int kept = 0;
        // Finds the longest prefix whose stored width fits; everything after it is selected for
        // removal, wherever the cursor was.
        for (start = 0; start < text.size(); ++start) {
            const int width = text.at(start) == QLatin1Char('\n') ? 2 : 1;
            if (kept + width > CardRecord::NotesCapacity)
                break;
            kept += width;
        }
        cursor.setPosition(start);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    editor->setTextCursor(cursor);
}

} // namespace norva

#include "data/MessagePresenter.h"
#include "data/MessageTable.h"

namespace norva {

namespace {

Answer askYesNoCancel(MessageId id, const QString &text)
{
    MessageRequest request;
    request.title = QString::fromUtf8(messageDef(id).title);
    request.text = text;
    request.icon = MessageIcon::Question;
    request.buttons = QStringLiteral("&Yes|&No|&Cancel");
    // Cancel, the third button, is the default.
    request.defaultButton = int(Answer::Cancel);
    const int chosen = presentMessage(request);
    // The presenter's result is the 1-based position of the pressed button in the bar-separated
    // list, matching Answer's values; any value other than 1 or 2 counts as Cancel.
    return chosen == 1 ? Answer::Yes : chosen == 2 ? Answer::No : Answer::Cancel;
}

} // namespace

Answer askSaveRecord()
{
    return askYesNoCancel(MessageId::SaveRecord, QString::fromUtf8(messageDef(MessageId::SaveRecord).text));
}

Answer askRecordUpdateError()
{
    return askYesNoCancel(MessageId::RecordUpdateError,
                          QString::fromUtf8(messageDef(MessageId::RecordUpdateError).text));
}

} // namespace norva
