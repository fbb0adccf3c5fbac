/*
 * Builds the preview from two static command tables: each entry becomes a window action with a
 * shortcut and, for buttons, a toolbar button, and buildToolBar also puts the go-to and search
 * boxes in place. A PageView over the run's page list does the drawing, and its page and zoom
 * signals drive showPageInfo, which keeps the label and the go-to box in step. find reads each
 * page from the PageList and collects the rectangles of matching text items as hits and
 * highlights, and findNext cycles through them. Printing, PDF and text output all turn the same
 * page list into a page order before they paint or write it, and every failure reaches the user
 * through fail.
 */
#include "PreviewWindow.h"

#include "PageList.h"
#include "PageRenderer.h"
#include "PageText.h"
#include "PageView.h"
#include "PrintOrder.h"
#include "ReportGenerator.h"

#include "data/MessagePresenter.h"
#include "shell/DialogUnits.h"
#include "shell/FileDialogPresenter.h"
#include "shell/SharedPrinter.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace norva {

namespace {

// Must stay ascending: zoomIn takes the first entry above the current zoom and zoomOut the last
// entry below it.
const double ZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

// Divides the definition's page size by 1000, so a width of 8500 becomes 8.5.
QSizeF paperInches(const ReportDefinition &definition)
{
    return QSizeF(definition.pageWidth / 1000.0, definition.pageHeight / 1000.0);
}

// No ranges, one copy, and the flag printOn passes for a printer that makes its own copies: every
// page once, in order.
QList<int> allPages(int count)
{
    return printOrder(count, {}, 1, true);
}

} // namespace

// The preview's commands in toolbar order. A command with no button has its key only.
struct PreviewWindow::Command {
    // buildToolBar reads place first. Button and KeyOnly both make an action, and only Button also
    // adds it to the bar. The other three take no further fields, so those fields stay null.
    enum Place { Button, KeyOnly, Separator, GoToBox, SearchBox };
    Place place;
    const char *name = nullptr;
    const char *text = nullptr;
    const char *tip = nullptr;
    QKeyCombination key = {};
    // Run when the action triggers; makeAction connects it to QAction::triggered.
    void (PreviewWindow::*slot)() = nullptr;
};

// The first toolbar row. The GoToBox entry inserts m_goTo, so m_goTo must be created before this
// table is built.
const PreviewWindow::Command PreviewWindow::PagingTools[] = {
    {Command::Button, "FIRST", "First", "First page (Ctrl+Home)", Qt::CTRL | Qt::Key_Home, &PreviewWindow::firstPage},
    {Command::Button, "PREVIOUS", "Previous", "Previous page (PgUp)", Qt::Key_PageUp, &PreviewWindow::previousPage},
    {Command::Button, "NEXT", "Next", "Next page (PgDn)", Qt::Key_PageDown, &PreviewWindow::nextPage},
    {Command::Button, "LAST", "Last", "Last page (Ctrl+End)", Qt::CTRL | Qt::Key_End, &PreviewWindow::lastPage},
    {Command::KeyOnly, "PAGETOP", "Top of page", "Top of the page (Home)", Qt::Key_Home, &PreviewWindow::pageTop},
    {Command::KeyOnly, "PAGEBOTTOM", "Bottom of page", "Bottom of the page (End)", Qt::Key_End,
     &PreviewWindow::pageBottom},
    {Command::GoToBox},
    {Command::KeyOnly, "GOTO", "Go to page", "Go to page (Ctrl+G)", Qt::CTRL | Qt::Key_G, &PreviewWindow::goToPage},
    {Command::Separator},
    {Command::Button, "ZOOMOUT", "Zoom out", "Zoom out (Ctrl+-)", Qt::CTRL | Qt::Key_Minus, &PreviewWindow::zoomOut},
    {Command::Button, "ZOOMIN", "Zoom in", "Zoom in (Ctrl++)", Qt::CTRL | Qt::Key_Plus, &PreviewWindow::zoomIn},
    {Command::Button, "FITWIDTH", "Page width", "Fit the page width (Ctrl+1)", Qt::CTRL | Qt::Key_1,
     &PreviewWindow::fitWidth},
    {Command::Button, "FITPAGE", "Whole page", "Fit the whole page (Ctrl+2)", Qt::CTRL | Qt::Key_2,
     &PreviewWindow::fitPage},
};

// The second row. The SearchBox entry inserts m_search, which must already exist.
const PreviewWindow::Command PreviewWindow::OutputTools[] = {
    {Command::SearchBox},
    {Command::KeyOnly, "FIND", "Find", "Find text (Ctrl+F)", Qt::CTRL | Qt::Key_F, &PreviewWindow::focusSearch},
    {Command::Button, "FINDNEXT", "Find next", "Find the next hit (F3)", Qt::Key_F3, &PreviewWindow::findNext},
    {Command::Separator},
    {Command::Button, "PRINT", "Print...", "Print the report (Ctrl+P)", Qt::CTRL | Qt::Key_P, &PreviewWindow::print},
    {Command::Button, "SAVETEXT", "Save text...", "Save the pages as text (Ctrl+T)", Qt::CTRL | Qt::Key_T,
     &PreviewWindow::saveTextAs},
    {Command::Button, "SAVEPDF", "Save PDF...", "Save the pages as PDF (Ctrl+S)", Qt::CTRL | Qt::Key_S,
     &PreviewWindow::savePdfAs},
    {Command::Button, "CLOSE", "Close", "Close the preview (Esc)", Qt::Key_Escape, &PreviewWindow::closePreview},
};

PreviewWindow::PreviewWindow(LogicalThread &thread, std::unique_ptr<ReportGenerator> run, const DisplayStrings &strings,
                             bool fitPageHeight)
    : WindowProcedure(thread, QString::fromLatin1(ProcedureName)), m_run(std::move(run)), m_strings(strings),
      m_fitPageHeight(fitPageHeight)
{
    setFont(DialogUnits::systemFont());
    // Its least size: it opens maximised in the document area, which at the frame's first start
    // is not much larger.
    setDesignedSize(QSize(240, 150));
    setResizable(true);
    // Its placement is the previewer's own, in CPCSRPTS.INI.
    setKeepsPlacement(false);
    setWindowTitle(m_strings.previewTitle);
    setHelpId(QStringLiteral("~Printing"));

    const ReportDefinition &definition = m_run->report()->definition();
    // The view draws straight from the run's page list, so m_run must outlive any reading the view
    // does.
    m_view = new PageView(m_run->pages(), QSizeF(definition.pageWidth, definition.pageHeight), this);
    // Paging and zooming both refresh the label and the go-to box.
    connect(m_view, &PageView::currentPageChanged, this, &PreviewWindow::showPageInfo);
    connect(m_view, &PageView::zoomChanged, this, &PreviewWindow::showPageInfo);
    connect(m_view, &PageView::pageUnreadable, this,
            [this](const QString &error) { fail(QStringLiteral("show a page"), error); });

    m_goTo = new QSpinBox(this);
    m_goTo->setObjectName(QStringLiteral("GOTOPAGE"));
    // The lower bound of 1 keeps the range valid for a run with no pages.
    m_goTo->setRange(1, qMax(1, m_view->pageCount()));
    m_goTo->setToolTip(QStringLiteral("Go to page (Ctrl+G)"));
    // The box takes its value only when editing finishes, and that is the moment goToPage reads
    // it.
    m_goTo->setKeyboardTracking(false);
    connect(m_goTo, &QSpinBox::editingFinished, this, &PreviewWindow::goToPage);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SEARCHTEXT"));
    m_search->setPlaceholderText(QStringLiteral("Find"));
    m_search->setToolTip(QStringLiteral("Text to find (Ctrl+F)"));
    m_search->setMaximumWidth(160);
    // Enter starts a new search when the text has changed, or else moves to the next hit.
    connect(m_search, &QLineEdit::returnPressed, this, &PreviewWindow::findNext);
    // The finding, printing and saving on a second row: in one the controls would not all show
    // in a preview the size of the frame's first start.
    QToolBar *tools = buildToolBar(QStringLiteral("TOOLBAR"), PagingTools);
    // Both boxes already exist here, as the tables require.
    QToolBar *moreTools = buildToolBar(QStringLiteral("TOOLBAR2"), OutputTools);

    m_pageInfo = new QLabel(this);
    m_pageInfo->setObjectName(QStringLiteral("PAGEINFO"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(moreTools);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pageInfo);
    // Fills the label before the window shows; beforeEventLoop refreshes it again once the fit is
    // set.
    showPageInfo();
}

PreviewWindow::~PreviewWindow() = default;

// Each Button and KeyOnly entry becomes an action added to the window itself, so a key-only
// command's shortcut works even though it has no button.
QToolBar *PreviewWindow::buildToolBar(const QString &name, std::span<const Command> commands)
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(name);
    for (const Command &command : commands) {
        switch (command.place) {
        case Command::Separator: bar->addSeparator(); break;
        // Each box appears in exactly one table, so each is added to only one bar.
        case Command::GoToBox: bar->addWidget(m_goTo); break;
        case Command::SearchBox: bar->addWidget(m_search); break;
        case Command::Button:
        case Command::KeyOnly: {
            QAction *made = makeAction(QString::fromLatin1(command.name), QString::fromLatin1(command.text),
                                       QString::fromLatin1(command.tip), QKeySequence(command.key), command.slot);
            if (command.place == Command::Button)
                bar->addAction(made);
            break;
        }
        }
    }
    return bar;
}

QAction *PreviewWindow::makeAction(const QString &name, const QString &text, const QString &tip,
                                   const QKeySequence &key, void (PreviewWindow::*slot)())
{
    auto *made = new QAction(text, this);
    made->setObjectName(name);
    made->setToolTip(tip);
    made->setShortcut(key);
    // The shortcut works while focus is in the preview or any of its children, such as the page
    // view, and not in other windows.
    made->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(made, &QAction::triggered, this, slot);
    QWidget::addAction(made);
    return made;
}

const PageList &PreviewWindow::pages() const
{
    return m_run->pages();
}

// Looks the action up by its command name, for example "PRINT". Gives null when no action has that
// name.
QAction *PreviewWindow::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

void PreviewWindow::beforeEventLoop()
{
    // A stored placement that is active sets the position and size. Without one, the frame window
    // is maximised, but only when placementWindow is not the preview itself.
    const PreviewPlacement placement = PreviewPlacement::load();
    if (placement.activate) {
        placementWindow()->move(placement.x, placement.y);
        placementWindow()->resize(placement.width, placement.height);
    } else if (placementWindow() != this) {
        placementWindow()->showMaximized(); // pages read best on the whole document area
    }
    if (m_fitPageHeight)
        m_view->setFit(PageView::Fit::PageHeight);
    m_view->setFocus();
    showPageInfo();
}

void PreviewWindow::showPageInfo()
{
    // The page number is shown one-based and the zoom is rounded to a whole percent, for example
    // "Page 3 of 10    Zoom 125%".
    m_pageInfo->setText(QStringLiteral("  Page %1 of %2    Zoom %3%")
                            .arg(m_view->currentPage() + 1)
                            .arg(m_view->pageCount())
                            .arg(qRound(m_view->zoom())));
    // Blocks the box's signals so that this update from code is not heard as a user edit.
    m_goTo->blockSignals(true);
    m_goTo->setValue(m_view->currentPage() + 1);
    m_goTo->blockSignals(false);
}

void PreviewWindow::firstPage()
{
    m_view->goToPage(0);
}
void PreviewWindow::previousPage()
{
    // Passes -1 when on the first page, and nextPage can pass pageCount. Any clamping is left to
    // PageView::goToPage.
    m_view->goToPage(m_view->currentPage() - 1);
}
void PreviewWindow::nextPage()
{
    m_view->goToPage(m_view->currentPage() + 1);
}
void PreviewWindow::lastPage()
{
    m_view->goToPage(m_view->pageCount() - 1);
}
void PreviewWindow::pageTop()
{
    m_view->toPageTop();
}
void PreviewWindow::pageBottom()
{
    m_view->toPageBottom();
}

// Two routes lead here: Ctrl+G and the box's editingFinished. The first Ctrl+G only moves focus
// into the box and selects its text. The second call, whether from finishing the edit or from
// Ctrl+G while the box has focus, jumps to the page.
void PreviewWindow::goToPage()
{
    if (sender() != m_goTo && !m_goTo->hasFocus()) {
        m_goTo->setFocus();
        m_goTo->selectAll();
        return;
    }
    // The box is one-based: entering 5 shows page index 4. Focus then goes back to the view so
    // paging keys work again.
    m_view->goToPage(m_goTo->value() - 1);
    m_view->setFocus();
}

void PreviewWindow::zoomIn()
{
    // The 0.5 margin stops a zoom a hair above a step from landing on that same step. At 100.3,
    // 100 is not above 100.8 but 125 is, so the zoom becomes 125. At 400 or above nothing changes.
    for (double step : ZoomSteps)
        if (step > m_view->zoom() + 0.5) {
            m_view->setZoom(step);
            return;
        }
}

void PreviewWindow::zoomOut()
{
    // The mirror of zoomIn: from 100 it goes to 75, and at 25 or below nothing changes.
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it)
        if (*it < m_view->zoom() - 0.5) {
            m_view->setZoom(*it);
            return;
        }
}

void PreviewWindow::fitWidth()
{
    m_view->setFit(PageView::Fit::Width);
}
void PreviewWindow::fitPage()
{
    m_view->setFit(PageView::Fit::PageHeight);
}

void PreviewWindow::focusSearch()
{
    m_search->setFocus();
    m_search->selectAll();
}

int PreviewWindow::find(const QString &text)
{
    // The searched text is recorded even when it is empty or finds nothing, so findNext does not
    // search the same text again.
    m_searched = text;
    m_hits.clear();
    m_hit = -1;
    QHash<int, QList<QRectF>> highlights;
    const PageList &pages = m_run->pages();
    // Empty text skips the scan, which clears every highlight and returns 0.
    for (int i = 0; i < pages.count() && !text.isEmpty(); ++i) {
        Page page;
        if (!pages.read(i, &page)) {
            // A page that cannot be read ends the scan. The hits found so far are kept.
            fail(QStringLiteral("search the pages"), pages.error());
            break;
        }
        for (const PageItem &item : std::as_const(page.items)) {
            // Matches ignore case and count once per text item, however often the text appears in
            // it.
            if (item.kind == PageItem::Text && item.text.contains(text, Qt::CaseInsensitive)) {
                m_hits.append({i, item.rect});
                highlights[i].append(item.rect);
            }
        }
    }
    m_view->setHighlights(highlights);
    const int current = m_view->currentPage();
    // Takes the first hit on or after the current page and wraps to the first hit otherwise. With
    // hits on pages 1 and 5, current page 3 picks page 5, and current page 7 picks page 1.
    for (qsizetype i = 0; i < m_hits.size() && m_hit < 0; ++i)
        if (m_hits.at(i).first >= current)
            m_hit = int(i);
    if (m_hit < 0 && !m_hits.isEmpty())
        m_hit = 0;
    if (m_hit >= 0)
        m_view->showArea(m_hits.at(m_hit).first, m_hits.at(m_hit).second);
    return int(m_hits.size());
}

void PreviewWindow::findNext()
{
    const QString text = m_search->text();
    if (text.isEmpty())
        return;
    // Changed text starts a fresh search, which shows its first hit. Only a search that finds
    // nothing gets the message.
    if (text != m_searched) {
        if (find(text) == 0)
            presentMessage({m_strings.previewTitle, QStringLiteral("\"%1\" was not found.").arg(text),
                            MessageIcon::Information, QStringLiteral("&OK"), 1});
        return;
    }
    if (m_hits.isEmpty())
        return;
    // Wraps around: with 3 hits, the hit after index 2 is index 0.
    m_hit = (m_hit + 1) % int(m_hits.size());
    m_view->showArea(m_hits.at(m_hit).first, m_hits.at(m_hit).second);
}

bool PreviewWindow::printOn(QPrinter &printer)
{
    const PageList &pages = m_run->pages();
    QList<QPair<int, int>> ranges;
    // Page ranges and the current page become one-based (from, to) pairs. All pages leaves the
    // list empty, which is how allPages asks printOrder for the whole document.
    if (printer.printRange() == QPrinter::PageRange) {
        for (const QPageRanges::Range &range : printer.pageRanges().toRangeList())
            ranges.append({range.from, range.to});
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        ranges.append({m_view->currentPage() + 1, m_view->currentPage() + 1});
    }
    const int copies = printer.copyCount();
    // If the printer cannot make copies, printOrder repeats the pages itself. The printer's count
    // is then held at 1 while painting and restored afterwards, so callers still see the chosen
    // count.
    const bool printerCopies = printer.supportsMultipleCopies();
    const QList<int> order = printOrder(pages.count(), ranges, copies, printerCopies);
    printer.setDocName(m_run->report()->jobName());
    if (!printerCopies)
        printer.setCopyCount(1);
    QString error;
    const bool printed = paintPages(printer, pages, order, paperInches(m_run->report()->definition()), &error);
    printer.setCopyCount(copies);
    if (!printed)
        fail(QStringLiteral("print"), error);
    return printed;
}

void PreviewWindow::print()
{
    QPrinter &printer = sharedPrinter();
    // The shared printer is used across the program, so its copy count is saved here and restored
    // at the end.
    const int remembered = printer.copyCount();
    printer.setCopyCount(m_run->report()->copies());
    QPrintDialog dialog(&printer, this);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage
                      | QAbstractPrintDialog::PrintToFile);
    dialog.setMinMax(1, m_view->pageCount());
    if (dialog.exec() == QDialog::Accepted) {
        // The accepted copy count is stored back into the report.
        m_run->report()->setCopies(printer.copyCount());
        // Printing ends the run as completed.
        if (printOn(printer))
            setResponse(Response::Completed);
    }
    printer.setCopyCount(remembered);
    // Resets the range so the next user of the shared printer does not inherit this page range or
    // current-page choice.
    printer.setPrintRange(QPrinter::AllPages);
}

bool PreviewWindow::saveText(const QString &path)
{
    QString error;
    // Writes every page in order, whatever range was last used for printing.
    if (!writePagesText(m_run->pages(), allPages(m_run->pages().count()), path, &error)) {
        fail(QStringLiteral("save the text"), error);
        return false;
    }
    return true;
}

bool PreviewWindow::savePdf(const QString &path)
{
    QString error;
    // The paper chosen in Print Setup.
    const QPageLayout chosen = sharedPrinter().pageLayout();
    if (!writePdf(m_run->pages(), allPages(m_run->pages().count()), paperInches(m_run->report()->definition()),
                  m_run->report()->jobName(), path, &error,
                  QPageLayout(chosen.pageSize(), chosen.orientation(), QMarginsF()))) {
        fail(QStringLiteral("save the PDF"), error);
        return false;
    }
    return true;
}

void PreviewWindow::saveTextAs()
{
    const QString path = askFileName({FileDialogRequest::Mode::Save, QStringLiteral("Save to what Filename?"),
                                      QString(), QStringLiteral("Text (*.TXT);;All Files (*)")});
    // An empty path writes nothing.
    if (!path.isEmpty())
        saveText(path);
}

void PreviewWindow::savePdfAs()
{
    const QString path = askFileName({FileDialogRequest::Mode::Save, QStringLiteral("Save as PDF"), QString(),
                                      QStringLiteral("PDF (*.pdf);;All Files (*)")});
    // An empty path writes nothing.
    if (!path.isEmpty())
        savePdf(path);
}

// Every failure message names the action that failed, such as "print" or "save the PDF", followed
// by the error, with a single OK button.
void PreviewWindow::fail(const QString &what, const QString &error)
{
    presentMessage({m_strings.previewTitle, QStringLiteral("Could not %1:|%2").arg(what, error),
                    MessageIcon::Exclamation, QStringLiteral("&OK"), 1});
}

} // namespace norva
