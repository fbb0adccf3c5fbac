#pragma once

// `norvapbk inspect FILE [--table NAME]`: an old file's layout and records, for support.
// The layout and complaints go to err, the CSV of one table to out. Exit 0 done, 2 when the
// file could not be read or the arguments were wrong.

#include <QStringList>
#include <QTextStream>

namespace norva {

int runInspect(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
