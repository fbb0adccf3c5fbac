#pragma once

#include <QList>
#include <QPair>

namespace norva {

// The pages (0-based) sent to the printer for a selection of pages (1-based ranges, empty for
// all) and a copy count: when the printer cannot make the copies itself, the selection is sent
// once per copy, whole report after whole report.
QList<int> printOrder(int pageCount, const QList<QPair<int, int>> &ranges, int copies, bool printerMakesCopies);

} // namespace norva
