/*
 * Shows a PageList as a vertical strip of pages in a scroll area. All geometry follows from the
 * zoom: pixelsPerThousandth sets the page size, pageStride the distance between page tops, and
 * scroll bar values map straight to pages. Painting reads only the pages in view, through a small
 * cache of recently drawn pages. Zoom and fit changes keep the current page in view by taking it
 * before the change and going back to it after.
 */
#include "PageView.h"

#include "PageList.h"
#include "PageRenderer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace norva {

namespace {
constexpr int Gap = 12; // pixels between pages and around them
// The number of pages kept in m_cache; the least recently drawn is dropped when a ninth is read.
constexpr int CachedPages = 8;
} // namespace

PageView::PageView(const PageList &pages, QSizeF paperThousandths, QWidget *parent)
    : QAbstractScrollArea(parent), m_pages(pages), m_paper(paperThousandths)
{
    setObjectName(QStringLiteral("PAGES"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    updateScrollBars();
    // m_lastReported starts at -1, so the first scroll reports even page 0; later scrolls emit
    // only when the page changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (currentPage() != m_lastReported) {
            m_lastReported = currentPage();
            emit currentPageChanged(m_lastReported);
        }
    });
}

int PageView::pageCount() const
{
    return m_pages.count();
}

double PageView::pixelsPerThousandth() const
{
    // At 96 dpi and 100 per cent this is 0.096, so a page 8500 thousandths wide is 816 pixels.
    return logicalDpiX() / 1000.0 * m_zoom / 100.0;
}

QSize PageView::pageSize() const
{
    const double k = pixelsPerThousandth();
    return QSize(qMax(1, qRound(m_paper.width() * k)), qMax(1, qRound(m_paper.height() * k)));
}

int PageView::pageStride() const
{
    return pageSize().height() + Gap;
}

void PageView::updateScrollBars()
{
    const QSize page = pageSize();
    const QSize view = viewport()->size();
    // Allows one gap above each page plus one below the last. The sum is 64-bit so a long list
    // cannot overflow before the range is clamped to INT_MAX.
    const qint64 total = qint64(pageStride()) * pageCount() + Gap;
    verticalScrollBar()->setRange(0, int(qMin<qint64>(INT_MAX, qMax<qint64>(0, total - view.height()))));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, qMax(0, page.width() + 2 * Gap - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

int PageView::currentPage() const
{
    if (pageCount() == 0)
        return 0;
    // The page that holds the top quarter of the view.
    const int y = verticalScrollBar()->value() + viewport()->height() / 4;
    // With a stride of 1068, a scroll value of 900 and an 800-pixel view, y is 1100 and the page
    // is 1.
    return qBound(0, y / pageStride(), pageCount() - 1);
}

void PageView::goToPage(int index)
{
    if (pageCount() == 0)
        return;
    index = qBound(0, index, pageCount() - 1);
    // A value of index × stride puts the gap above the page at the top of the view.
    verticalScrollBar()->setValue(index * pageStride());
    viewport()->update();
}

void PageView::toPageTop()
{
    goToPage(currentPage());
}

void PageView::toPageBottom()
{
    const int index = currentPage();
    // Lines the page's bottom edge up with the view's bottom; the scroll bar clamps any value past
    // its range.
    verticalScrollBar()->setValue(index * pageStride() + Gap + pageSize().height() - viewport()->height());
}

void PageView::setZoom(double percent)
{
    // Taken before the zoom changes, because the stride, and so the page under a given scroll
    // value, changes with it.
    const int index = currentPage();
    // A chosen zoom ends fitting, so later resizes keep it.
    m_fit = Fit::None;
    m_zoom = qBound(10.0, percent, 800.0);
    updateScrollBars();
    goToPage(index);
    emit zoomChanged(m_zoom);
}

void PageView::setFit(Fit fit)
{
    m_fit = fit;
    applyFit();
}

void PageView::applyFit()
{
    if (m_fit == Fit::None)
        return;
    const int index = currentPage();
    const double perCent = logicalDpiX() / 1000.0 / 100.0;
    const QSize view = viewport()->size();
    if (m_fit == Fit::Width)
        m_zoom = (view.width() - 2 * Gap - verticalScrollBar()->sizeHint().width()) / (m_paper.width() * perCent);
    else
        m_zoom = (view.height() - 2 * Gap) / (m_paper.height() * perCent);
    m_zoom = qBound(10.0, m_zoom, 800.0);
    updateScrollBars();
    goToPage(index);
    emit zoomChanged(m_zoom);
}

void PageView::setHighlights(const QHash<int, QList<QRectF>> &highlights)
{
    m_highlights = highlights;
    viewport()->update();
}

void PageView::showArea(int index, const QRectF &area)
{
    const double k = pixelsPerThousandth();
    const int top = index * pageStride() + Gap + int(area.top() * k);
    // Scrolls only when the area's top is above the view or its bottom is below it, and then puts
    // its top a third of the way down.
    if (top < verticalScrollBar()->value()
        || top + area.height() * k > verticalScrollBar()->value() + viewport()->height())
        verticalScrollBar()->setValue(top - viewport()->height() / 3);
    viewport()->update();
}

const Page *PageView::page(int index)
{
    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        if (m_cache.at(i).first == index) {
            // A hit moves to the end, so the front always holds the least recently used page.
            m_cache.move(i, m_cache.size() - 1);
            return &m_cache.last().second;
        }
    }
    Page read;
    if (!m_pages.read(index, &read)) {
        // A failed read is not cached, so the page is tried again on the next paint.
        emit pageUnreadable(m_pages.error());
        return nullptr;
    }
    ++m_pagesRead;
    if (m_cache.size() >= CachedPages)
        m_cache.removeFirst();
    m_cache.append({index, std::move(read)});
    // The pointer lives in m_cache and holds only until the cache next changes.
    return &m_cache.last().second;
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (pageCount() == 0)
        return;
    const QSize size = pageSize();
    const int stride = pageStride();
    const int top = verticalScrollBar()->value();
    // Centres the page when the view is wider than the page plus both gaps; otherwise the page
    // starts one gap in, less the horizontal scroll.
    const int left = Gap - horizontalScrollBar()->value() + qMax(0, (viewport()->width() - size.width() - 2 * Gap) / 2);
    const int first = qBound(0, top / stride, pageCount() - 1);
    // drawPage already maps thousandths to device pixels, so only the zoom is added here.
    const double scale = m_zoom / 100.0;
    for (int index = first; index < pageCount(); ++index) {
        const int y = index * stride + Gap - top;
        if (y > viewport()->height())
            break;
        const QRect paper(left, y, size.width(), size.height());
        painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 90));
        // The shadow and white paper are drawn even when the page cannot be read.
        painter.fillRect(paper, Qt::white);
        const Page *drawn = page(index);
        if (!drawn)
            continue;
        painter.save();
        painter.translate(paper.topLeft());
        painter.scale(scale, scale);
        drawPage(painter, *drawn, m_highlights.value(index));
        painter.restore();
    }
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A fit follows the new size, while a fixed zoom only needs new scroll ranges.
    if (m_fit != Fit::None)
        applyFit();
    else
        updateScrollBars();
}

void PageView::scrollContentsBy(int, int)
{
    // Repaints the whole viewport rather than shifting pixels, since paintEvent places everything
    // from the scroll bar values.
    viewport()->update();
}

} // namespace norva
