#pragma once

#include <QString>

class QPlainTextEdit;

namespace norva {

// Notes are kept with CR LF line ends; an editor shows LF.
QString notesForEditor(const QString &notes);
QString notesFromEditor(const QString &text);
// Holds an editor's notes within the memo's capacity, counted as stored (a line end is CR LF):
// what is typed or pasted beyond it is cut where it went in, never saved cut without a sign.
void keepNotesWithinCapacity(QPlainTextEdit *editor);

} // namespace norva
