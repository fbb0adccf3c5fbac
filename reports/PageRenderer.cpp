/*
 * Turns pages from a PageList into pixels or into a PDF. drawPage maps a page's items, kept in
 * thousandths of an inch, onto any painter's device. paintPages reads the pages named by order one
 * at a time, then scales and centres each on a paged device and draws it with drawPage. writePdf
 * instead hands each page to PdfWriter and writes through a QSaveFile. Pages are read one by one
 * and never all held, and any read or write failure stops the run with the error set.
 */
#include "PageRenderer.h"
#include "data/FileTarget.h"

#include "PageList.h"
#include "PdfWriter.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>

namespace norva {

void drawPage(QPainter &painter, const Page &page, const QList<QRectF> &highlights)
{
    // Device pixels per thousandth of an inch: at 96 dpi kx is 0.096, so an item at x = 1000 (one
    // inch) lands at pixel 96.
    const double kx = painter.device()->logicalDpiX() / 1000.0;
    const double ky = painter.device()->logicalDpiY() / 1000.0;
    auto toDevice = [&](const QRectF &r) { return QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky); };
    // Saved here and restored at the end, so the caller's pen, font, brush and render hints come
    // back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Highlights are painted before the items so the text stays on top; each is grown by 15
    // thousandths left and right and 10 above and below.
    for (const QRectF &highlight : highlights)
        painter.fillRect(toDevice(highlight.adjusted(-15, -10, 15, 10)), QColor(255, 236, 110));
    QList<QFont> fonts;
    for (const ReportFont &font : page.fonts)
        fonts.append(font.toQFont());
    for (const PageItem &item : page.items) {
        switch (item.kind) {
        case PageItem::Text:
            // QList::value gives a default QFont when the item's font index is out of range.
            painter.setFont(fonts.value(item.font));
            painter.setPen(QColor::fromRgb(item.color));
            painter.drawText(QPointF(item.rect.x() * kx, item.baseline * ky), item.text);
            break;
        case PageItem::Line:
            // Pen widths are in thousandths too, and are scaled by the vertical factor.
            painter.setPen(QPen(QColor::fromRgb(item.color), item.penWidth * ky, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(item.rect.left() * kx, item.rect.top() * ky),
                             QPointF(item.rect.right() * kx, item.rect.bottom() * ky));
            break;
        case PageItem::Box:
            if (item.penWidth > 0)
                painter.setPen(
                    QPen(QColor::fromRgb(item.color), item.penWidth * ky, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            else
                painter.setPen(Qt::NoPen);
            painter.setBrush(item.filled ? QBrush(QColor::fromRgb(item.fill)) : QBrush(Qt::NoBrush));
            painter.drawRect(toDevice(item.rect));
            // Leaves the painter with no brush after each box.
            painter.setBrush(Qt::NoBrush);
            break;
        }
    }
    painter.restore();
}

bool paintPages(QPagedPaintDevice &device, const PageList &pages, const QList<int> &order, QSizeF paperInches,
                QString *error)
{
    // The paper is the device's, as chosen; the report's page is placed on it and made smaller
    // where it would not fit (A4 is narrower than Letter), centred, never cut.
    QPainter painter;
    if (!painter.begin(&device)) {
        *error = QStringLiteral("the output could not be started");
        return false;
    }
    // The report's page in device pixels, so it can be compared with the device's own area.
    const QSizeF report(paperInches.width() * device.logicalDpiX(), paperInches.height() * device.logicalDpiY());
    const QSizeF room(device.width(), device.height());
    // The scale only ever shrinks. An 8.5 × 11 inch report in a room 8.27 inches wide gets about
    // 0.973, while a roomier device keeps 1.0. An empty report size skips the division.
    const double scale =
        report.isEmpty() ? 1.0 : qMin(1.0, qMin(room.width() / report.width(), room.height() / report.height()));
    const QPointF corner((room.width() - report.width() * scale) / 2, (room.height() - report.height() * scale) / 2);
    for (qsizetype i = 0; i < order.size(); ++i) {
        Page page;
        if (!pages.read(order.at(i), &page)) {
            *error = pages.error();
            // The painter is ended before returning, so the device is closed on every failure
            // path.
            painter.end();
            return false;
        }
        // The device starts on its first page, so a new page is begun only from the second page
        // on.
        if (i > 0 && !device.newPage()) {
            *error = QStringLiteral("page %1 could not be started").arg(i + 1);
            painter.end();
            return false;
        }
        painter.save();
        // Clamped to zero so the page never starts off the device.
        painter.translate(qMax(0.0, corner.x()), qMax(0.0, corner.y()));
        painter.scale(scale, scale);
        drawPage(painter, page);
        painter.restore();
    }
    if (!painter.end()) {
        *error = QStringLiteral("the output could not be finished");
        return false;
    }
    return true;
}

QSizeF pdfPaper(QSizeF paperInches, const QPageLayout &paper)
{
    // A PDF point is 1/72 inch, so an 8.5 × 11 inch report without a valid layout gives 612 × 792.
    return paper.isValid() ? paper.fullRect(QPageLayout::Point).size() : paperInches * 72;
}

bool writePdf(const PageList &pages, const QList<int> &order, QSizeF paperInches, const QString &title,
              const QString &path, QString *error, const QPageLayout &paper)
{
    // Refused before anything is written when the path names something other than a regular file.
    if (!isRegularOrAbsent(path)) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    // Written beside the target and renamed over it at the end: a run that is killed or finds
    // the disk full leaves the earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    PdfWriter writer(file, pdfPaper(paperInches, paper), paperInches, title);
    for (const int index : order) {
        Page page;
        if (!pages.read(index, &page)) {
            *error = QStringLiteral("%1: %2").arg(path, pages.error());
            // Returning before commit leaves the QSaveFile uncommitted, which discards the partial
            // output and keeps the earlier file.
            return false;
        }
        if (!writer.addPage(page)) {
            *error = QStringLiteral("%1: %2").arg(path, writer.error());
            return false;
        }
    }
    // finish gets the list's full page count, not the size of order. The file is committed only
    // after the writer finishes, and the writer's own error is reported in preference to the
    // file's.
    if (!writer.finish(pages.count()) || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, writer.error().isEmpty() ? file.errorString() : writer.error());
        return false;
    }
    return true;
}

} // namespace norva
