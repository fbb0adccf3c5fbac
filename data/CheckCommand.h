#pragma once

#include <QStringList>
#include <QTextStream>

namespace norva {

// `norvapbk check [FILE]`: the driver's full check of a data file (the one of the working
// directory when none is named), with progress on a terminal and a verdict on out. Exit 0 when
// no damage is found, 2 when the file is damaged, foreign or cannot be read.
int runCheck(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
