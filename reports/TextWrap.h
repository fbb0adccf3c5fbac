#pragma once

#include "ReportFont.h"

#include <QStringList>

namespace norva {

// The one wrapping rule of reports, used both to draw a text box and to count and fetch its
// lines: a line break in the text ends a line; otherwise lines break between words, and a
// word wider than the box breaks between characters. Trailing blanks of a line are dropped.
QStringList wrapText(const QString &text, const ReportFont &font, double width);

} // namespace norva
