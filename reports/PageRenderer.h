#pragma once

#include "Page.h"

#include <QList>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;

namespace norva {

class PageList;

// Draws a page on any painter whose coordinates are its device's pixels (a transform on the
// painter, such as a zoom, applies on top). highlights: rectangles in thousandths of an inch.
void drawPage(QPainter &painter, const Page &page, const QList<QRectF> &highlights = {});

// Sends pages of the list (0-based indexes, in the order given) to a printer or PDF writer,
// one page at a time: the device's page size is set to the report's paper. False with error.
bool paintPages(QPagedPaintDevice &device, const PageList &pages, const QList<int> &order,
                QSizeF paperInches, QString *error);

// A PDF of the pages, with vector text. False with error set.
bool writePdf(const PageList &pages, const QList<int> &order, QSizeF paperInches, const QString &title,
              const QString &path, QString *error);

} // namespace norva
