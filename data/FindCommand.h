#pragma once

#include <QStringList>
#include <QTextStream>

namespace norva {

// `norvapbk find TEXT`: the cards of the data file that a search for TEXT finds, one line each
// in name order: name, contact, first phone and where it matched, tab-separated. Exit 0 when a
// card matched, 1 when none did, 2 on bad input or an unreadable file, as grep does.
int runFind(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
