#pragma once

// What `norvapbk inspect` prints of an old file: its layout, for people.

#include "LegacyFile.h"

#include <QStringList>
#include <QTextStream>

namespace norva {

// The tables with their fields, memos and keys, for people.
void describeLayout(const LegacyFile &file, QTextStream &out);

} // namespace norva
