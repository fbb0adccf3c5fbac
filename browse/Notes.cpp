/*
 * Converts notes between the CR LF line ends they are stored with and the LF an editor shows. It
 * also cuts an editor's text back to the memo capacity, measured in stored characters.
 */
#include "Notes.h"

#include "data/Records.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace norva {

QString notesForEditor(const QString &notes)
{
    QString text = notes;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString notesFromEditor(const QString &text)
{
    QString notes = text;
    // Folding CR LF to LF first keeps an existing pair from becoming CR CR LF. "a\r\nb" and "a\nb"
    // both give "a\r\nb".
    notes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    notes.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return notes;
}

void keepNotesWithinCapacity(QPlainTextEdit *editor)
{
    const QString text = editor->toPlainText();
    qsizetype over = text.size() + text.count(QLatin1Char('\n')) - CardRecord::NotesCapacity;
    if (over <= 0)
        return;
    // The characters just before the cursor are the ones that went in last.
    QTextCursor cursor = editor->textCursor();
    const int end = cursor.position();
    int start = end;
    while (over > 0 && start > 0) {
        --start;
        over -= text.at(start) == QLatin1Char('\n') ? 2 : 1;
    }
    if (over > 0) {
        // Too little before the cursor (text set whole): keep the start of the text.
        int kept = 0;
        for (start = 0; start < text.size(); ++start) {
            const int width = text.at(start) == QLatin1Char('\n') ? 2 : 1;
            if (kept + width > CardRecord::NotesCapacity)
                break;
            kept += width;
        }
        // The cut starts where the next character would pass the capacity, and the cursor is left
        // there.
        cursor.setPosition(start);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(start);
        // Only the text between the walk-back point and the cursor goes; the text after the cursor
        // stays.
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    editor->setTextCursor(cursor);
}

} // namespace norva
