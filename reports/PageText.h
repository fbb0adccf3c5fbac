#pragma once

#include "Page.h"

#include <QList>
#include <QStringList>

namespace norva {

class PageList;

// A page as lines of plain text: the texts that share a line of print, in columns by their
// distance from the left edge of the paper.
QStringList pageTextLines(const Page &page);

// The pages (0-based indexes, in the order given) as a text file, pages parted by a form
// feed. False with error set.
bool writePagesText(const PageList &pages, const QList<int> &order, const QString &path, QString *error);

} // namespace norva
