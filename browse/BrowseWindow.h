#pragma once

#include "BrowseModel.h"
#include "CardPager.h"
#include "QuietRefresh.h"
#include "SearchResults.h"
#include "data/ChangeWatch.h"
#include "shell/EnterKey.h"
#include "shell/ListButtons.h"
#include "shell/LocatorText.h"
#include "shell/WindowProcedure.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <QMenu>

#include <functional>
class QTableView;

namespace Ui {
class BrowsePhonebook;
}

namespace norva {

// The phone book browse (procedure BrowsePhonebook): every card listed by name or by contact with its first phone; cards are
// added, changed and deleted through the card form. One at a time in the process.
class BrowseWindow : public WindowProcedure {
    Q_OBJECT
public:
    static constexpr int LocatorCapacity = 39;

    // The procedure: a second start brings the open browse forward instead.
    static void start(LogicalThread &thread);

    explicit BrowseWindow(LogicalThread &thread);
    ~BrowseWindow() override;

    const CardPager &pager() const { return m_pager; }
    const SearchResults &results() const { return *m_results; }
    bool isSearching() const { return m_searching; }
    // The card highlighted in the list shown (the results while searching), 0 when none.
    qint32 highlightedCard() const;
    // Ctrl+F: the search entry above the list, its results in place of the tabs.
    void openSearch();
    // Esc or an empty entry: back to the tab that was current, the card highlighted there.
    void closeSearch();
    // The list's context menu, while it is open.
    QMenu *contextMenu() const { return m_listButtons->contextMenu(); }

protected:
    Level filesOpened() override;
    void windowOpened() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void windowClosing() override;

private:
    QTableView *list() const;
    bool filesOpen() const;
    void chooseOrder();
    void showPage();
    void updateButtons();
    void fitPageToList();
    void locatorChanged();
    void clearLocator();
    bool listKey(QKeyEvent *event);
    void thumbAction(int action);

    void searchTextChanged();
    void runSearch();
    bool searchKey(QKeyEvent *event);
    void showResults(qint32 highlight, int nearRow = 0);

    bool loadHighlighted();
    void insertCard();
    void changeCard();
    void deleteCard();
    void copyCard();
    void callCardForm(Request request, qint32 cardId);
    void setUpResults();
    // The card commands of the list's context menu (CardCommands.h).
    void addCardCommands(ListButtons *buttons);
    void refreshAfter(Request request, Response response, qint32 cardId);
    // Shows the rows as they are now: cards changed elsewhere in the program (an import) or on
    // another station (the watch on the thread's connection).
    void refreshRows();

    std::unique_ptr<Ui::BrowsePhonebook> m_ui;
    CardPager m_pager;
    BrowseModel *m_model;
    LocatorText m_locator{LocatorCapacity};
    ListButtons *m_listButtons;
    SearchResults *m_results;
    ListButtons *m_resultButtons = nullptr; // from the first search on
    QTimer m_searchTimer;                   // the results follow the typing at most this often
    bool m_searching = false;
    bool m_syncing = false;
    bool m_endAfterFirstPaint = !qEnvironmentVariableIsEmpty("NORVAPBK_EXIT_AFTER_FIRST_PAINT");
    QPointer<ChangeWatch> m_watch; // the thread's connection's, while the files are open
    QuietRefresh *m_refresh;
};

// Makes the browse startable by name (ProcedureRegistry).
void registerBrowseProcedures();

} // namespace norva
