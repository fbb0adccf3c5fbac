#pragma once

#include <QStringList>
#include <QTextStream>

namespace norva {

// `norvapbk convert OLDFILE`: converts a version 1.0 card file into the empty data file of the
// working folder, without a window, a thousand cards to a transaction. Ends with
// "converted N cards with M phones" on out; 2 with a one-line reason on err when the card
// file holds cards, the source is not a version 1.0 file, or an old card could not be converted.
int runConvert(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
