#pragma once

#include <QStringList>
#include <QTextStream>

namespace norva {

// norvapbk copy FROM TO: a whole phone book from one store to another (a data file's path or a
// server's URI, either way), keeping every card's and phone's number, in one transaction on the
// target, into a target that holds no cards.
int runCopy(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
