#pragma once

#include <QString>
#include <QStringView>

namespace norva {

// The order of files sorted by the first rule (version 1, before SortKey): Unicode simple case
// folding, then code units. Kept so such a file can still be read, in its own order, until it
// is rebuilt; the phone book's order is SortKey's.
int compareNoCase(QStringView a, QStringView b);

// The version files sorted by this rule record.
constexpr int NoCaseCollationVersion = 1;

} // namespace norva
