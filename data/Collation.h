#pragma once

#include <QString>
#include <QStringView>

namespace norva {

// The one comparison of NOCASE keys: Unicode simple case folding, then code units.
// Folding is fixed by Unicode, so stored index order stays valid across versions and locales.
int compareNoCase(QStringView a, QStringView b);

// Version of the folding rule above; a data file built with another version rebuilds its keys.
constexpr int NoCaseCollationVersion = 1;

} // namespace norva
