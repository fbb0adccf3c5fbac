#pragma once

#include <QStringList>
#include <QTextStream>

namespace norva {

// `norvapbk print phonebook|list --pdf FILE | --text FILE`: a report of the data file in the
// current folder, written without a window. Needs a QGuiApplication (fonts). Answers 0, with
// the page count on err, or 2 with one line naming the reason.
int runPrint(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
