#pragma once

#include "DriverError.h"

namespace norva::DamagedFile {

// Damage the driver found anywhere in the data file. The first time in a run it shows one
// message naming the file and how to check it; from then on nothing is written to the file
// (reading goes on) and later damage errors need no message of their own.
// True when the error was damage: the caller shows nothing more.
bool notice(const DriverError &error);
bool found();
// The error of a write refused because the file is damaged: its text says so.
DriverError writeRefused();
// Another station changed the order of the file's keys under this one: writing stops as for
// damage (its writes would mix two orders in one key), with a message of its own, once.
void noticeSortRuleChanged();
// A new data file (a new folder) starts undamaged.
void forget();

} // namespace norva::DamagedFile
