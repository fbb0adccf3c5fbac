#pragma once

#include <QString>
#include <QStringView>

namespace norva {

// What a field may hold, whatever typed, pasted or imported it. Single-line fields (name,
// addresses, contact, phone, type, priority) lose every C0 and C1 control character and the
// bidirectional embedding, override and isolate controls, which would break lines or turn the
// text round in lists and reports. Notes keep their line breaks (CR LF) and tabs and lose the
// rest of the same. The forms and the access layer both call these, so no path stores them.
QString singleLineText(QStringView text);
QString notesText(QStringView text);
// The same, sharing the text when nothing is left out.
QString singleLineText(const QString &text);
QString notesText(const QString &text);

// Characters (code points), as capacities count them: a surrogate pair is one.
int characterCount(QStringView text);

} // namespace norva
