#pragma once

// `norvapbk inspect`: a version 1.0 file's layout and records, for support.

#include "LegacyFile.h"

#include <QStringList>
#include <QTextStream>

namespace norva {

// The tables with their fields, memos and keys, for people.
void describeLayout(const LegacyFile &file, QTextStream &out);

// `norvapbk inspect FILE [--table NAME]`; args are the words after "inspect".
// Layout and complaints go to err, the CSV of one table to out. Answers the exit status:
// 0 done, 2 the file could not be read or the arguments were wrong.
int runInspect(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
