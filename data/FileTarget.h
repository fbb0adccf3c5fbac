#pragma once

#include <QString>

namespace norva {

// Whether the program may read or write a file by this name: only when, after following links,
// it is a regular file, or when nothing is there yet and the name is no link. Devices, FIFOs,
// folders and dangling links are refused, so that writing never replaces a device, and reading
// never waits on a pipe for ever. Every file the program writes goes through this rule.
bool isRegularOrAbsent(const QString &path);

} // namespace norva
