#pragma once

#include "Page.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QRectF>

namespace norva {

class PageList;

// The pages of a page list one under the other, drawn from their page files: only the pages
// in view are read and drawn, so a list of any length opens at once.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { None, Width, PageHeight };

    PageView(const PageList &pages, QSizeF paperThousandths, QWidget *parent = nullptr);

    int pageCount() const;
    // The page (0-based) at the top of the view.
    int currentPage() const;
    void goToPage(int index);
    // Scrolls within the current page: to its top, or its bottom.
    void toPageTop();
    void toPageBottom();

    // Per cent of the paper's real size on the screen.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    Fit fit() const { return m_fit; }
    void setFit(Fit fit);

    // Hits to highlight: page index and rectangles in thousandths of an inch.
    void setHighlights(const QHash<int, QList<QRectF>> &highlights);
    // Brings a rectangle of a page into view.
    void showArea(int index, const QRectF &area);

    // Pages read from their files so far (the view keeps a few).
    int pagesRead() const { return m_pagesRead; }

signals:
    void currentPageChanged(int index);
    void zoomChanged(double percent);
    void pageUnreadable(const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double pixelsPerThousandth() const;
    QSize pageSize() const;
    int pageStride() const;
    void updateScrollBars();
    void applyFit();
    const Page *page(int index);

    const PageList &m_pages;
    QSizeF m_paper;
    double m_zoom = 100;
    Fit m_fit = Fit::None;
    int m_lastReported = -1;
    int m_pagesRead = 0;
    QHash<int, QList<QRectF>> m_highlights;
    // The last pages drawn, most recent last.
    QList<QPair<int, Page>> m_cache;
};

} // namespace norva
