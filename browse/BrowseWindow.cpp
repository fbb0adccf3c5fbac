/*
 * A window that browses the phonebook's cards through a paging reader, with a search mode that
 * swaps the list for a results table. Key presses, wheel turns and thumb actions move the pager,
 * and each move ends in showPage. showPage pushes the page into the model, sets the current row
 * and the thumb, and updates the buttons. Insert, Change, Delete and Copy load the highlighted
 * card into the card file's buffer and call the card form; when the form returns, refreshAfter
 * re-reads the list or the results. Changes saved elsewhere arrive as card notices and go through
 * a quiet refresh.
 */
#include "BrowseWindow.h"

#include "shell/WindowDefinition.h"
#include "CardForm.h"
#include "data/ErrorReporter.h"
#include "data/ThreadFiles.h"
#include "shell/CardCommands.h"
#include "shell/CardNotices.h"
#include "shell/LogicalThread.h"
#include "shell/ProcedureRegistry.h"
#include "shell/SingleInstance.h"
#include "shell/ThreadRegistry.h"
#include "ui_BrowsePhonebook.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>

namespace norva {

// ---- window --------------------------------------------------------------------------------

void BrowseWindow::start(LogicalThread &thread)
{
    startSingleInstance(PhonebookBrowseThread, thread, [&thread] { return new BrowseWindow(thread); });
}

// The quiet refresh is given the thumb's pressed state and refreshRows as its work; releasing the
// thumb calls its tryNow.
BrowseWindow::BrowseWindow(LogicalThread &thread)
    : WindowProcedure(thread, QString::fromLatin1(procedures::BrowsePhonebook)),
      m_ui(std::make_unique<Ui::BrowsePhonebook>()), m_pager(thread.files().card(), thread.files().phone()),
      m_model(new BrowseModel(m_pager, this)),
      m_results(new SearchResults(thread.files().card(), thread.files().phone(), this)),
      m_refresh(new QuietRefresh(
          this, [this] { return m_ui->BROWSE_1_THUMB->isSliderDown(); }, [this] { refreshRows(); }))
{
    // setupUi creates every widget that the rest of the constructor and the refresh callbacks
    // reach through m_ui.
    m_ui->setupUi(this);
    applyDefinition();
    setResizable(true);
    useFiles(thread.files().cardRelations());

    QTableView *view = list();
    m_model->setHeaders({headerText(view, 0, tr("Name")), headerText(view, 1, tr("Contact")),
                         headerText(view, 2, tr("Phone")), headerText(view, 3, tr("Type"))});
    // setModel comes first, so the header has its four sections when the widths and resize modes
    // below are applied.
    view->setModel(m_model);
    applyColumnWidths(view);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Enter alone is Change too: Change is the browse's default button.
    m_listButtons = new ListButtons(view,
                                    {m_ui->INSERT_3,
                                     m_ui->CHANGE_3,
                                     m_ui->DELETE_3,
                                     {m_ui->COPY_3, m_ui->INSERT_3, m_ui->CHANGE_3, m_ui->DELETE_3}},
                                    QStringLiteral("BROWSE_1_MENU"), ListButtons::Enter::PressesChange);
    // Keys that ListButtons does not handle itself go to listKey, for paging and the locator.
    m_listButtons->setOtherKeys([this](QKeyEvent *event) { return listKey(event); });
    // A mouse press in the list drops any typed locator text.
    connect(m_listButtons, &ListButtons::mousePressed, this, &BrowseWindow::clearLocator);
    // Through this filter, eventFilter receives the list's paint, resize and wheel events.
    view->viewport()->installEventFilter(this);
    // The thumb works in pager steps, not rows; with a maximum of 2600, the page step is 100.
    m_ui->BROWSE_1_THUMB->setRange(0, m_pager.steps().maximum());
    m_ui->BROWSE_1_THUMB->setPageStep(m_pager.steps().maximum() / 26);
    // NoFocus keeps keyboard focus on the list, whose keys drive the pager.
    m_ui->BROWSE_1_THUMB->setFocusPolicy(Qt::NoFocus);

    // A click or view move sets the pager's current row and moves the thumb to match.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (m_syncing || !current.isValid())
            return;
        m_pager.setCurrent(current.row());
        m_ui->BROWSE_1_THUMB->setValue(m_pager.thumbPosition());
    });
    connect(m_ui->BROWSE_1_THUMB, &QScrollBar::actionTriggered, this, &BrowseWindow::thumbAction);
    // After a drag, the thumb snaps to the pager's position and the quiet refresh gets a chance to
    // run.
    connect(m_ui->BROWSE_1_THUMB, &QScrollBar::sliderReleased, this, [this] {
        m_ui->BROWSE_1_THUMB->setValue(m_pager.thumbPosition());
        m_refresh->tryNow();
    });
    // Switching tabs switches the sort order.
    connect(m_ui->CURRENTTAB, &QTabWidget::currentChanged, this, [this] { chooseOrder(); });
    connect(m_ui->INSERT_3, &QPushButton::clicked, this, &BrowseWindow::insertCard);
    connect(m_ui->CHANGE_3, &QPushButton::clicked, this, &BrowseWindow::changeCard);
    connect(m_ui->DELETE_3, &QPushButton::clicked, this, &BrowseWindow::deleteCard);
    connect(m_ui->COPY_3, &QPushButton::clicked, this, &BrowseWindow::copyCard);
    connect(m_ui->CLOSE, &QPushButton::clicked, this, &QWidget::close);

    // The search: an entry above the list, its results in a list of their own where the tabs were,
    // made ready at the first search (setUpResults).
    m_ui->SEARCH->installEventFilter(this);
    // runSearch reads the text when the timer fires, so keys typed during the 150 ms are included.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(150);
    connect(&m_searchTimer, &QTimer::timeout, this, &BrowseWindow::runSearch);
    connect(m_ui->SEARCH, &QLineEdit::textChanged, this, &BrowseWindow::searchTextChanged);
    // The platform's Find key opens the search while focus is anywhere inside this window.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &BrowseWindow::openSearch);
    // Other parts of the program ask for the search through the notices; takeFind consumes the
    // request.
    connect(&CardNotices::instance(), &CardNotices::findAsked, this, [this] {
        if (CardNotices::instance().takeFind() && isOpened())
            openSearch();
    });

    addCardCommands(m_listButtons);
    // Card changes from anywhere go to the quiet refresh rather than refreshing at once.
    connect(&CardNotices::instance(), &CardNotices::cardsChanged, m_refresh, &QuietRefresh::notice);
    updateButtons();
}

BrowseWindow::~BrowseWindow() = default;

QTableView *BrowseWindow::list() const
{
    return m_ui->BROWSE_1;
}

Level BrowseWindow::filesOpened()
{
    // Now that the files are open, chooseOrder also sets the pager's order and shows the page;
    // calls made earlier skip that part.
    chooseOrder();
    // Another station's saves reach every open list through the card notices.
    m_watch = &thread().files().connection().changeWatch();
    connect(m_watch, &ChangeWatch::changed, &CardNotices::instance(), &CardNotices::announceCardsChanged);
    m_watch->watch();
    return Level::Benign;
}

void BrowseWindow::windowClosing()
{
    // m_watch is set only once the files have opened, so a window closed before then has nothing
    // to unwatch.
    if (m_watch) {
        disconnect(m_watch, nullptr, &CardNotices::instance(), nullptr);
        m_watch->unwatch();
    }
    m_watch = nullptr;
}

bool BrowseWindow::filesOpen() const
{
    return hasOpen(thread().files().cardRelations());
}

void BrowseWindow::windowOpened()
{
    // The page size depends on the viewport's height, which is known only once the window is
    // shown.
    fitPageToList();
    list()->setFocus();
    // A find asked for before the window opened is honoured now.
    if (CardNotices::instance().takeFind())
        openSearch();
}

// ---- search --------------------------------------------------------------------------------

qint32 BrowseWindow::highlightedCard() const
{
    // While searching, the highlight is the results table's current row; 0 stands for no card in
    // both modes.
    if (m_searching) {
        const FoundCard *card = m_results->at(m_ui->SEARCH_RESULTS->currentIndex().row());
        return card ? card->cardId : 0;
    }
    const BrowseRow *row = m_pager.currentRow();
    return row ? row->cardId : 0;
}

// Sets up the five-column results table like the list, with its own ListButtons over the same four
// buttons and its own context menu.
void BrowseWindow::setUpResults()
{
    QTableView *results = m_ui->SEARCH_RESULTS;
    m_results->setHeaders({headerText(results, 0, tr("Name")), headerText(results, 1, tr("Contact")),
                           headerText(results, 2, tr("Phone")), headerText(results, 3, tr("Type")),
                           headerText(results, 4, tr("Found In"))});
    results->setModel(m_results);
    applyColumnWidths(results);
    results->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    results->horizontalHeader()->setStretchLastSection(false);
    // The viewport filter lets eventFilter stretch the Name and Found In columns when the table is
    // resized.
    results->viewport()->installEventFilter(this);
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultButtons = new ListButtons(results,
                                      {m_ui->INSERT_3,
                                       m_ui->CHANGE_3,
                                       m_ui->DELETE_3,
                                       {m_ui->COPY_3, m_ui->INSERT_3, m_ui->CHANGE_3, m_ui->DELETE_3}},
                                      QStringLiteral("BROWSE_SEARCH_MENU"), ListButtons::Enter::PressesChange);
    m_resultButtons->setOtherKeys([this](QKeyEvent *event) { return searchKey(event); });
    // Whether Change and Delete are enabled depends on the current result, so the buttons are
    // updated on each move.
    connect(results->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updateButtons(); });
    addCardCommands(m_resultButtons);
}

void BrowseWindow::openSearch()
{
    if (!m_searching) {
        // Most starts never search: the results list is made ready the first time.
        if (!m_resultButtons)
            setUpResults();
        // Searching hides the tabs, the locator fields, the list and the thumb, and shows the
        // search bar and an empty results table.
        m_searching = true;
        clearLocator();
        m_ui->CURRENTTAB->tabBar()->setVisible(false);
        m_ui->CARD_NAME->setVisible(false);
        m_ui->CARD_CONTACT->setVisible(false);
        list()->setVisible(false);
        m_ui->BROWSE_1_THUMB->setVisible(false);
        m_ui->SEARCH_RESULTS->setVisible(true);
        m_ui->SEARCHBAR->setVisible(true);
        m_ui->SEARCH_STATUS->clear();
        m_results->clear();
        updateButtons();
    }
    // Focus and select-all run even when already searching, so asking for Find again lets new text
    // replace the old.
    m_ui->SEARCH->setFocus();
    m_ui->SEARCH->selectAll();
}

void BrowseWindow::closeSearch()
{
    if (!m_searching)
        return;
    // Read before the flag flips, because highlightedCard answers from m_searching.
    const qint32 card = highlightedCard();
    m_searching = false;
    // Stopped so that a pending search does not fire after the mode has closed.
    m_searchTimer.stop();
    {
        // Blocked so that clearing the text sends no textChanged to searchTextChanged.
        const QSignalBlocker quiet(m_ui->SEARCH);
        m_ui->SEARCH->clear();
    }
    m_results->clear();
    m_ui->SEARCHBAR->setVisible(false);
    m_ui->SEARCH_RESULTS->setVisible(false);
    m_ui->CURRENTTAB->tabBar()->setVisible(true);
    m_ui->CARD_NAME->setVisible(true);
    m_ui->CARD_CONTACT->setVisible(true);
    list()->setVisible(true);
    m_ui->BROWSE_1_THUMB->setVisible(true);
    if (filesOpen()) {
        // The list reopens at the card highlighted in the results; with no card, or one that
        // cannot be located, the pager re-reads its page.
        if (card == 0 || !m_pager.locateCard(card))
            m_pager.reread();
        showPage();
    }
    list()->setFocus();
}

void BrowseWindow::searchTextChanged()
{
    // Emptying the entry closes the search, as Escape does.
    if (m_ui->SEARCH->text().isEmpty()) {
        closeSearch();
        return;
    }
    // At most one search every interval while the user types; the last text always runs.
    if (!m_searchTimer.isActive())
        m_searchTimer.start();
}

void BrowseWindow::runSearch()
{
    if (!m_searching || !filesOpen())
        return;
    QString why;
    // For text it cannot use, parse returns no query and puts the reason in why, which is shown
    // instead of results.
    const std::optional<Search::Query> query = Search::parse(m_ui->SEARCH->text(), &why);
    if (!query) {
        m_results->clear();
        m_ui->SEARCH_STATUS->setText(why);
        updateButtons();
        return;
    }
    if (const DriverError error = m_results->search(*query))
        m_ui->SEARCH_STATUS->setText(tr("The search could not be done: %1").arg(error.errorText()));
    else
        m_ui->SEARCH_STATUS->setText(m_results->rowCount() == 0 ? tr("No card holds that.") : QString());
    // New results start with the first row current.
    showResults(0);
}

void BrowseWindow::showResults(qint32 highlight, int nearRow)
{
    QTableView *results = m_ui->SEARCH_RESULTS;
    // The row of the card to keep highlighted, when reach finds it; otherwise the old row, clamped
    // to the last. With 3 results and nearRow 5, row 2 is chosen; with no results, row stays -1
    // and nothing is selected.
    int row = highlight ? m_results->reach(highlight) : -1;
    if (row < 0)
        row = qMin(nearRow, m_results->rowCount() - 1);
    if (row >= 0)
        results->setCurrentIndex(m_results->index(row, 0));
    updateButtons();
}

bool BrowseWindow::searchKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeSearch();
        return true;
    }
    return false; // the list moves itself
}

void BrowseWindow::chooseOrder()
{
    // Sort order 1 (contact) on the second tab, order 2 (name) otherwise.
    const bool contact = m_ui->CURRENTTAB->currentIndex() == 1;
    QWidget *page = contact ? m_ui->TAB_CONTACT : m_ui->TAB_NAME;
    // One list on the sheet, whichever tab is current.
    if (m_ui->BROWSE_1_FRAME->parentWidget() != page)
        page->layout()->addWidget(m_ui->BROWSE_1_FRAME);
    // Typed locator text belongs to the old order, so it is dropped.
    clearLocator();
    if (filesOpen()) {
        m_pager.setOrder(contact ? CardPager::Order::Contact : CardPager::Order::Name);
        showPage();
    }
    // Before the window opens, focus is left to windowOpened.
    if (isOpened())
        list()->setFocus();
}

void BrowseWindow::fitPageToList()
{
    // Both values are at least 1, so a collapsed viewport gives a one-row page and no division by
    // zero; a 300-pixel viewport with 30-pixel rows gives a page of 10.
    const int rowHeight = qMax(1, list()->verticalHeader()->defaultSectionSize());
    const int visible = qMax(1, list()->viewport()->height() / rowHeight);
    // The page is re-read only when its size changes.
    if (visible != m_pager.pageSize() && filesOpen()) {
        m_pager.setPageSize(visible);
        showPage();
    }
}

void BrowseWindow::showPage()
{
    // While set, the currentRowChanged handler ignores the view's row change, so setting the row
    // from the pager does not echo back into it.
    m_syncing = true;
    m_model->pageChanged();
    if (m_pager.current() >= 0)
        list()->setCurrentIndex(m_model->index(m_pager.current(), 0));
    // While the thumb is held, it stays with the mouse rather than jumping to the pager's
    // position.
    if (!m_ui->BROWSE_1_THUMB->isSliderDown())
        m_ui->BROWSE_1_THUMB->setValue(m_pager.thumbPosition());
    m_syncing = false;
    updateButtons();
}

void BrowseWindow::updateButtons()
{
    // Change and Delete need a card: a current result while searching, or a non-empty page
    // otherwise.
    const bool rows = m_searching ? highlightedCard() != 0 : !m_pager.isEmpty();
    m_ui->CHANGE_3->setEnabled(rows);
    m_ui->DELETE_3->setEnabled(rows);
    m_ui->INSERT_3->setEnabled(true);
    m_ui->COPY_3->setEnabled(true);
    m_ui->CLOSE->setEnabled(true);
}

void BrowseWindow::clearLocator()
{
    m_locator.clear();
    m_ui->CARD_NAME->clear();
    m_ui->CARD_CONTACT->clear();
}

void BrowseWindow::locatorChanged()
{
    // The locator is matched and shown in upper case, in the field of the current order.
    const QString shown = m_locator.text().toUpper();
    (m_pager.order() == CardPager::Order::Contact ? m_ui->CARD_CONTACT : m_ui->CARD_NAME)->setText(shown);
    m_pager.locate(shown);
    showPage();
}

bool BrowseWindow::listKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Every move key drops the locator first, so the next typed text starts fresh from the new
        // row.
        clearLocator();
        m_pager.move(event->key() == Qt::Key_Up ? -1 : 1);
        showPage();
        return true;
    case Qt::Key_PageUp:
        clearLocator();
        m_pager.pageUp();
        showPage();
        return true;
    case Qt::Key_PageDown:
        clearLocator();
        m_pager.pageDown();
        showPage();
        return true;
    case Qt::Key_Home:
        clearLocator();
        m_pager.first();
        showPage();
        return true;
    case Qt::Key_End:
        clearLocator();
        m_pager.last();
        showPage();
        return true;
    default: break;
    }
    // Ctrl chords are left for shortcuts and are never taken as locator text.
    if (ctrl)
        return false;
    // False leaves the key to the caller's own handling.
    switch (m_locator.take(event)) {
    case LocatorText::Outcome::Changed: locatorChanged(); return true;
    case LocatorText::Outcome::Unchanged: return true;
    case LocatorText::Outcome::NotMine: return false;
    }
    return false;
}

bool BrowseWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Down, Page Down and Enter in the entry move focus into the results, first running any search
    // the timer still holds, so the results match the text.
    if (watched == m_ui->SEARCH && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape: closeSearch(); return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_searchTimer.isActive()) {
                m_searchTimer.stop();
                runSearch();
            }
            m_ui->SEARCH_RESULTS->setFocus();
            // With nothing current, the first result is selected so the keys have a row to act on.
            if (!m_ui->SEARCH_RESULTS->currentIndex().isValid() && m_results->rowCount() > 0)
                m_ui->SEARCH_RESULTS->setCurrentIndex(m_results->index(0, 0));
            return true;
        default: break;
        }
    }
    if (watched == m_ui->SEARCH_RESULTS->viewport() && event->type() == QEvent::Resize)
        stretchColumns(m_ui->SEARCH_RESULTS, {0, 4}); // Name and Found In take the extra width
    QTableView *view = list();
    if (watched != view->viewport())
        return WindowProcedure::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // Measuring the start: the program ends once the first page has been painted.
        if (m_endAfterFirstPaint && filesOpen()) {
            // Cleared first so later paints queue no second exit; queued so that the exit runs
            // after this paint has finished.
            m_endAfterFirstPaint = false;
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        break;
    case QEvent::Resize:
        // Later: the viewport's new height is final once the layout has run.
        QMetaObject::invokeMethod(
            this, [this] { fitPageToList(); }, Qt::QueuedConnection);
        // Name and Contact take the extra width; Phone and Type keep theirs.
        stretchColumns(view, {0, 1});
        break;
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Two notches of 120 give steps 2 and a scroll of -6; a delta under one notch gives 0 and
        // is swallowed without moving.
        const int steps = wheel->angleDelta().y() / 120;
        if (steps != 0) {
            clearLocator();
            const int line = m_pager.current();
            m_pager.scroll(-steps * 3);
            // The highlight keeps its place on screen: the same row index is made current again
            // after the scroll.
            m_pager.setCurrent(line);
            showPage();
        }
        // Returned true so that the view does not scroll itself as well.
        return true;
    }
    default: break;
    }
    return WindowProcedure::eventFilter(watched, event);
}

void BrowseWindow::keyPressEvent(QKeyEvent *event)
{
    // What the tabs and buttons leave: Enter presses the focused button or Change, the default.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pressForEnter(this, m_ui->CHANGE_3);
        return;
    }
    WindowProcedure::keyPressEvent(event);
}

void BrowseWindow::thumbAction(int action)
{
    QScrollBar *thumb = m_ui->BROWSE_1_THUMB;
    clearLocator();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: m_pager.move(1); break;
    case QAbstractSlider::SliderSingleStepSub: m_pager.move(-1); break;
    case QAbstractSlider::SliderPageStepAdd: m_pager.pageDown(); break;
    case QAbstractSlider::SliderPageStepSub: m_pager.pageUp(); break;
    case QAbstractSlider::SliderToMinimum: m_pager.first(); break;
    case QAbstractSlider::SliderToMaximum: m_pager.last(); break;
    case QAbstractSlider::SliderMove:
        // Dragging: the list follows the letter under the thumb, the thumb stays with the mouse.
        m_pager.dragThumb(thumb->sliderPosition());
        showPage();
        return;
    // Other actions change nothing.
    default: return;
    }
    showPage();
    // The action is applied after this signal; the thumb goes where the list now is.
    thumb->setSliderPosition(m_pager.thumbPosition());
}

// ---- updates -------------------------------------------------------------------------------

bool BrowseWindow::loadHighlighted()
{
    // Fills the card file's buffer with the highlighted card, by its id; false when nothing is
    // highlighted or the card no longer reads.
    const qint32 cardId = highlightedCard();
    if (cardId == 0)
        return false;
    CardFile &cards = thread().files().card();
    cards.clearBuffer();
    cards.buffer().cardId = cardId;
    if (cards.refetch().ok())
        return true;
    // Gone since the page was read, deleted on another thread or station.
    ErrorReporter::instance().report(MessageId::RecordRetrievalChanged, MessageArgs{cards.displayName(), {}, {}, {}});
    // The stale row is dropped from view: the results are re-read in search mode, and the page
    // otherwise.
    if (m_searching) {
        refreshRows();
        return false;
    }
    m_pager.reread();
    showPage();
    return false;
}

void BrowseWindow::insertCard()
{
    CardFile &cards = thread().files().card();
    cards.clearBuffer();
    // primeAutoInc gives the new card its id before the form opens; on failure, the list is
    // refreshed as for a cancelled insert.
    if (cards.primeAutoInc() != Level::Benign) {
        refreshAfter(Request::Insert, Response::Cancelled, 0);
        return;
    }
    callCardForm(Request::Insert, cards.buffer().cardId);
}

void BrowseWindow::changeCard()
{
    if (loadHighlighted())
        callCardForm(Request::Change, thread().files().card().buffer().cardId);
}

void BrowseWindow::deleteCard()
{
    if (loadHighlighted())
        callCardForm(Request::Delete, thread().files().card().buffer().cardId);
}

void BrowseWindow::copyCard()
{
    ThreadFiles &files = thread().files();
    CardRecord source;
    QList<PhoneRecord> phones;
    // With nothing highlighted, the copy starts from an empty record, just as Insert does.
    if (highlightedCard() != 0) {
        if (!loadHighlighted())
            return;
        // Copied out because the buffer is cleared and re-primed below.
        source = files.card().buffer();
        // Phones are read in card order from this card's first one, until the card id changes or
        // reading stops.
        files.phone().setOrderAtCard(source.cardId);
        while (files.phone().next() == Level::Benign && files.phone().buffer().cardId == source.cardId)
            phones.append(files.phone().buffer());
    }
    // Primed as for Insert, but with the highlighted card's values and copies of its phones.
    CardRecord &card = files.card().buffer();
    card.clear();
    card.name = source.name;
    card.address = source.address;
    card.address2 = source.address2;
    card.address3 = source.address3;
    card.contact = source.contact;
    card.notes = source.notes;
    if (files.card().primeAutoInc() != Level::Benign) {
        refreshAfter(Request::Insert, Response::Cancelled, 0);
        return;
    }
    // The new id is held apart and written back into the card buffer before the delete and the
    // refetch.
    const qint32 copyId = card.cardId;
    for (const PhoneRecord &original : std::as_const(phones)) {
        PhoneRecord &phone = files.phone().buffer();
        phone.clear();
        phone.cardId = copyId;
        phone.phone = original.phone;
        phone.phoneType = original.phoneType;
        phone.priority = original.priority;
        if (files.phone().insert() != Level::Benign) {
            // Half a copy is no copy: take the card back with the phones it has so far.
            files.card().buffer().cardId = copyId;
            files.cardRelations().deleteRecord(false);
            refreshAfter(Request::Insert, Response::Cancelled, 0);
            return;
        }
    }
    // Re-read by id so that the form opens on the stored card.
    files.card().buffer().cardId = copyId;
    files.card().refetch();
    callCardForm(Request::Insert, copyId);
}

void BrowseWindow::callCardForm(Request request, qint32 cardId)
{
    thread().setPendingRequest(request);
    auto *form = new CardForm(thread());
    // When the form returns, refreshAfter gets the request, the form's response and the card id
    // the form was called for.
    callForm(form, [this, request, cardId](Response response) { refreshAfter(request, response, cardId); });
}

void BrowseWindow::refreshRows()
{
    // A refresh that arrives after the window has finished, while it cancels, or with the files
    // closed is ignored.
    if (isFinished() || isCancelling() || !filesOpen())
        return;
    if (m_searching) {
        // The results as the file is now, the highlighted card kept when it is still found.
        const qint32 card = highlightedCard();
        const int row = m_ui->SEARCH_RESULTS->currentIndex().row();
        m_results->reread();
        showResults(card, qMax(0, row));
        return;
    }
    // Typed text keeps the list where it puts it; otherwise the highlighted card stays put.
    const QString located = m_locator.text().isEmpty() ? QString() : m_locator.text().toUpper();
    // showPage runs only when refresh returns true.
    if (m_pager.refresh(located))
        showPage();
}

void BrowseWindow::refreshAfter(Request request, Response response, qint32 cardId)
{
    if (isFinished() || isCancelling())
        return;
    if (m_searching) {
        // The results as the file is now: a card the form saved stays highlighted when it still matches.
        const int row = m_ui->SEARCH_RESULTS->currentIndex().row();
        m_results->reread();
        // A completed Insert or Change keeps its card highlighted; after a Delete or a cancel, the
        // old highlight is tried first and then the old row.
        showResults(response == Response::Completed && request != Request::Delete ? cardId : highlightedCard(),
                    qMax(0, row));
        m_ui->SEARCH_RESULTS->setFocus();
        return;
    }
    clearLocator();
    // A completed Insert or Change moves the list to the saved card.
    if (response == Response::Completed && (request == Request::Insert || request == Request::Change))
        m_pager.locateCard(cardId);
    else
        m_pager.reread(); // a deleted row is gone; a cancelled call shows the rows as they are now
    showPage();
    list()->setFocus();
}

void BrowseWindow::addCardCommands(ListButtons *buttons)
{
    // The context menu is made each time it opens; these items go into every one.
    for (const CardCommandEntry &entry : cardCommands()) {
        // Each call adds a fresh set of actions owned by the window.
        auto *action = new QAction(entry.text, this);
        connect(action, &QAction::triggered, this, [this, command = entry.command] {
            // The command runs for whichever card is highlighted when it is chosen, in either
            // mode.
            if (const qint32 card = highlightedCard())
                command(thread(), card);
        });
        // Only over a card.
        connect(buttons, &ListButtons::menuAboutToShow, action,
                [this, action] { action->setEnabled(highlightedCard() != 0); });
        buttons->addMenuAction(action);
    }
}

void registerBrowseProcedures()
{
    // Registers the browse under its procedure name, so that it can be started by that name.
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::BrowsePhonebook),
                                      [](LogicalThread &thread) { BrowseWindow::start(thread); });
}

} // namespace norva
