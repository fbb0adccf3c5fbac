#pragma once

#include <QString>
#include <functional>

namespace norva::NetworkShare {

// Whether a file lies on a network file system, where stations share no memory and SQLite's
// write-ahead log cannot work: such a file uses the rollback journal. Linux and the BSDs ask
// the file system; Windows takes UNC paths and mapped network drives; any other platform is
// treated as a share, since the rollback journal is safe everywhere.
bool contains(const QString &filePath);

// Tests put their own answer in place of the platform's; an empty function restores it.
using Probe = std::function<bool(const QString &filePath)>;
void setProbe(Probe probe);

} // namespace norva::NetworkShare
