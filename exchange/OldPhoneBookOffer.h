#pragma once

#include <QString>

namespace norva {

// Before the frame opens: offers the earlier program's phone book found in the folder, with a
// progress window that can be cancelled; a No is remembered in the settings file for the folder.
void offerOldPhoneBookAtStart(const QString &folder);

} // namespace norva
