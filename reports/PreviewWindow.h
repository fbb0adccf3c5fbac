#pragma once

#include "DisplayStrings.h"

#include "shell/WindowProcedure.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <memory>
#include <span>

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QSpinBox;
class QToolBar;

namespace norva {

class PageList;
class PageView;
class ReportGenerator;

// The report previewer: a window of the run's thread over the run's page files. It shows the
// pages in view, zooms, moves between pages, searches, writes the pages as text or PDF, and
// prints them on the program's printer. The pages go when it closes.
class PreviewWindow : public WindowProcedure {
    Q_OBJECT
public:
    static constexpr const char *ProcedureName = "ReportPreview";

    PreviewWindow(LogicalThread &thread, std::unique_ptr<ReportGenerator> run, const DisplayStrings &strings,
                  bool fitPageHeight);
    ~PreviewWindow() override;

    PageView *view() const { return m_view; }
    const PageList &pages() const;
    QAction *action(const QString &name) const;

    // Finds text on every page; answers the number of hits and shows the first after the
    // current page.
    int find(const QString &text);
    // Prints the pages on the printer as it is set (pages, copies); true when all were sent.
    bool printOn(QPrinter &printer);
    bool saveText(const QString &path);
    bool savePdf(const QString &path);

protected:
    void beforeEventLoop() override;

private:
    struct Command;
    static const Command PagingTools[];
    static const Command OutputTools[];
    QToolBar *buildToolBar(const QString &name, std::span<const Command> commands);
    QAction *makeAction(const QString &name, const QString &text, const QString &tip, const QKeySequence &key,
                        void (PreviewWindow::*slot)());
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void pageTop();
    void pageBottom();
    void goToPage();
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    void focusSearch();
    void findNext();
    void print();
    void saveTextAs();
    void savePdfAs();
    void closePreview() { close(); }
    void showPageInfo();
    void fail(const QString &what, const QString &error);

    std::unique_ptr<ReportGenerator> m_run;
    DisplayStrings m_strings;
    bool m_fitPageHeight;
    PageView *m_view = nullptr;
    QLabel *m_pageInfo = nullptr;
    QSpinBox *m_goTo = nullptr;
    QLineEdit *m_search = nullptr;
    QString m_searched;
    QList<QPair<int, QRectF>> m_hits;
    int m_hit = -1;
};

} // namespace norva
