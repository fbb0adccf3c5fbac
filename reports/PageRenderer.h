#pragma once

#include "Page.h"

#include <QList>
#include <QPageLayout>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;

namespace norva {

class PageList;

// Draws a page on any painter whose coordinates are its device's pixels (a transform on the
// painter, such as a zoom, applies on top). highlights: rectangles in thousandths of an inch.
void drawPage(QPainter &painter, const Page &page, const QList<QRectF> &highlights = {});

// Sends pages of the list (0-based indexes, in the order given) to a printer or PDF writer,
// one page at a time, on the device's own paper and orientation: a report page (paperInches)
// that does not fit is made smaller, and each is centred. False with error.
bool paintPages(QPagedPaintDevice &device, const PageList &pages, const QList<int> &order, QSizeF paperInches,
                QString *error);

// The sheet a PDF's pages have, in points: the paper chosen, or the report's own when invalid.
QSizeF pdfPaper(QSizeF paperInches, const QPageLayout &paper);

// A PDF of the pages (PdfWriter), with their text as text, on this paper (the report's own when
// invalid); written beside the target and renamed over it at the end. False with error set.
bool writePdf(const PageList &pages, const QList<int> &order, QSizeF paperInches, const QString &title,
              const QString &path, QString *error, const QPageLayout &paper = {});

} // namespace norva
