/*
 * Expands 1-based page ranges, clipped to the report, into 0-based page indexes, repeated once per
 * copy unless the printer makes copies itself.
 */
#include "PrintOrder.h"

namespace norva {

QList<int> printOrder(int pageCount, const QList<QPair<int, int>> &ranges, int copies, bool printerMakesCopies)
{
    QList<int> selection;
    if (ranges.isEmpty()) {
        for (int i = 0; i < pageCount; ++i)
            selection << i;
    } else {
        for (const auto &range : ranges)
            for (int page = qMax(1, range.first); page <= qMin(pageCount, range.second); ++page)
                selection << page - 1;
    }
    QList<int> order;
    // With five pages, range (4,9) and two copies the printer cannot make, pages clip to 4..5,
    // giving 3,4,3,4.
    const int sends = printerMakesCopies ? 1 : qMax(1, copies);
    for (int copy = 0; copy < sends; ++copy)
        order << selection;
    return order;
}

} // namespace norva
