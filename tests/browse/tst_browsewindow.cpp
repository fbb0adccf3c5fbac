/*
 * GUI tests of the phonebook browse and its card and phone forms, driven by key presses and clicks
 * as a person would. Each test gets a fresh GUI fixture with a scripted presenter that answers and
 * records message boxes, and a Station that seeds and checks the data file behind the windows.
 * Cleanup ends every logical thread, runs the deferred deletes of closed windows and checks that
 * no browse thread is recorded before the station and fixture go.
 */
#include "BrowseDriver.h"
#include "Station.h"
#include "shell/CardCommands.h"
#include "shell/SettingsManager.h"
#include "GuiFixture.h"
#include "shell/DialogUnits.h"

#include <QHeaderView>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTabWidget>

using namespace norva;
using namespace norva::test;

class BrowseWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered once for the whole run: the card command added here shows in every later
        // test's context menus, as the last item after a separator.
        registerBrowseProcedures();
        // A feature's command on the highlighted card, in the context menu of either list.
        addCardCommand("&Note This Card", [this](LogicalThread &, qint32 card) { m_noted = card; });
    }

    void init()
    {
        m_gui = std::make_unique<GuiFixture>();
        // The presenter belongs to the fixture and is valid only while that fixture lives.
        m_presenter = &m_gui->presenter();
        m_station = std::make_unique<Station>();
    }

    void cleanup()
    {
        ThreadRegistry::instance().endAll();
        // Closed windows delete themselves through deferred deletes, which need the event loop;
        // sending them here takes the windows away before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // PhonebookBrowseThread holds the number of the thread that owns the browse, 0 when none
        // does.
        QCOMPARE(PhonebookBrowseThread, 0);
        // The station goes before the fixture, the reverse of their creation.
        m_station.reset();
        m_gui.reset();
    }

    // Insert in the browse, a name, a phone through the phone form, OK, OK.
    void typicalRequestEndToEnd()
    {
        m_station->addCard("Adams");
        BrowseWindow *browse = startBrowse();
        QVERIFY(browse);
        QTableView *list = listOf(browse, "BROWSE_1");
        // Insert on the list opens an empty card form called modally by the browse.
        QTest::keyClick(list, Qt::Key_Insert);

        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        QCOMPARE(card->windowTitle(), QString("Adding a Record"));
        // The browse may sit in a document-area frame, so either the window or its placement frame
        // being disabled counts as modal.
        QVERIFY(!browse->isEnabled() || !browse->placementWindow()->isEnabled()); // modal to the browse
        QVERIFY(shownRows(listOf(card, "BROWSE_2")).isEmpty());
        // A new card has no phones yet, so phone Change and Delete start disabled.
        QVERIFY(!button(card, "CHANGE_3")->isEnabled());
        QVERIFY(!button(card, "DELETE_3")->isEnabled());
        typeInto(card, "CARD_NAME", "Baker");
        // The phone form opens on a card not yet confirmed; as the cancel tests count, its phones
        // are written at once.
        click(card, "INSERT_3");

        auto *phone = openWindow<PhoneForm>();
        QVERIFY(phone);
        QCOMPARE(phone->windowTitle(), QString("Adding a Phone Record"));
        typeInto(phone, "PHN_PHONE", "555-1234");
        typeInto(phone, "PHN_PHONETYPE", "FAX");
        typeInto(phone, "PHN_PRIORITY", "1");
        click(phone, "OK");
        QVERIFY(!openWindow<PhoneForm>());
        // Rows of the card's phone list read number|type.
        QCOMPARE(shownRows(listOf(card, "BROWSE_2")), QStringList{"555-1234|FAX"});

        click(card, "OK");
        QVERIFY(!openWindow<CardForm>());
        // No message box was asked on the way.
        QCOMPARE(m_presenter->count(), 0);
        // Rows of the browse read name|contact|phone|type.
        QCOMPARE(shownRows(list), (QStringList{"Adams|||", "Baker||555-1234|FAX"}));
        QCOMPARE(highlightedRow(list), QString("Baker||555-1234|FAX"));
        // The focus is back on the list, whether the list reports it or the application's focus
        // widget is the list.
        QVERIFY(list->hasFocus() || QApplication::focusWidget() == list);
        // The id comes from the pager only when both rows show; otherwise 0 makes the station
        // checks below fail.
        const qint32 id = list->model()->rowCount() == 2 ? browse->pager().currentRow()->cardId : 0;
        QCOMPARE(m_station->card(id).name, QString("Baker"));
        QCOMPARE(m_station->phones(id), QStringList{"555-1234"});
    }

    // Ctrl+F, a search typed, Change on a result, the results read again, Esc back to the tab
    // with the card highlighted there; the search and the tabs keep one keyboard.
    void searchFindsChangesAndGoesBack()
    {
        m_station->addCard("Adams");
        const qint32 baker = m_station->addCard("Émile Baker");
        m_station->addPhone(baker, "(802) 555-0143");
        m_station->addCard("Cole");
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(browse->isSearching());
        QLineEdit *search = entry(browse, "SEARCH");
        QVERIFY(search->isVisible() && search->hasFocus());
        // One card matches both words: the accent is ignored for "emi", and "5550" matches the
        // number with its punctuation skipped.
        QTest::keyClicks(search, "emi 5550");
        // Down moves from the entry straight to the results.
        QTest::keyClick(search, Qt::Key_Down); // the results at once, and the focus on them
        QTableView *results = listOf(browse, "SEARCH_RESULTS");
        QVERIFY(results->hasFocus());
        // A result row has a fifth column naming what matched.
        QCOMPARE(shownRows(results), QStringList{"Émile Baker||(802) 555-0143||Name: Émile Baker"});
        // The results have the list's context menu, the features' card commands in it.
        QTest::keyClick(results, Qt::Key_Menu);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text();
        // The empty text is the separator between the list's commands and the features' card
        // commands.
        QCOMPARE(items, (QStringList{"C&opy", "&Insert", "&Change", "&Delete", "", "&Note This Card"}));
        // The last action is the test's card command; it records the highlighted result's card in
        // m_noted.
        menu->actions().constLast()->trigger();
        menu->close();
        QCOMPARE(m_noted, baker);

        // Return on a result opens the change form for that card.
        QTest::keyClick(results, Qt::Key_Return);
        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        typeInto(card, "CARD_NAME", "Emily Baker");
        click(card, "OK");
        // The results are read again after the form closes, so the new name shows at once.
        QCOMPARE(shownRows(results), QStringList{"Emily Baker||(802) 555-0143||Name: Emily Baker"});

        QTest::keyClick(results, Qt::Key_Escape);
        QVERIFY(!browse->isSearching());
        QVERIFY(!search->isVisible());
        // After Esc, the tab's list highlights the changed card; its row there has no match
        // column.
        QCOMPARE(highlightedRow(list), QString("Emily Baker||(802) 555-0143|"));

        // An empty entry goes back too; text that holds nothing to find says why.
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(search, "--");
        // Text with no letter or digit finds nothing; the status says why and no card is current,
        // so Change stays off.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(browse->findChild<QLabel *>("SEARCH_STATUS")->text(), QString("Type a word or a number to find."));
        QVERIFY(!button(browse, "CHANGE_3")->isEnabled());
        // Clearing the entry leaves search mode without Esc.
        search->clear();
        QVERIFY(!browse->isSearching());
        QCOMPARE(m_presenter->count(), 0);
    }

    void cancelledInsertWithTwoPhonesLeavesNothing()
    {
        BrowseWindow *browse = startBrowse();
        QTest::mouseClick(button(browse, "INSERT_3"), Qt::LeftButton);
        auto *card = openWindow<CardForm>();
        for (const char *number : {"111", "222"}) {
            QTest::keyClick(listOf(card, "BROWSE_2"), Qt::Key_Insert);
            auto *phone = openWindow<PhoneForm>();
            typeInto(phone, "PHN_PHONE", number);
            click(phone, "OK");
        }
        QCOMPARE(shownRows(listOf(card, "BROWSE_2")).size(), 2);
        QCOMPARE(m_station->phoneCount(), 2);
        click(card, "CANCEL");
        // The card was left blank, so closing asks no question.
        QCOMPARE(m_presenter->count(), 0); // nothing typed in the card: no question
        QVERIFY(!openWindow<CardForm>());
        // Cancel removes the primed card and both phones already written.
        QCOMPARE(m_station->cardCount(), 0);
        QCOMPARE(m_station->phoneCount(), 0);
        QVERIFY(shownRows(listOf(browse, "BROWSE_1")).isEmpty());
    }

    void cancelledInsertWithANameAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("formOpen");
        QTest::addColumn<QStringList>("rows");
        // The answer picks the Save Record button: 1 saves the card, 2 removes it, 3 keeps the
        // form open.
        QTest::newRow("yes saves") << 1 << false << QStringList{"Typed|||"};
        QTest::newRow("no removes") << 2 << false << QStringList{};
        QTest::newRow("cancel stays") << 3 << true << QStringList{};
    }
    void cancelledInsertWithANameAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, formOpen);
        QFETCH(QStringList, rows);
        BrowseWindow *browse = startBrowse();
        QTest::keyClick(listOf(browse, "BROWSE_1"), Qt::Key_Insert);
        auto *card = openWindow<CardForm>();
        typeInto(card, "CARD_NAME", "Typed");
        m_presenter->answerNext(answer);
        click(card, "CANCEL");
        QCOMPARE(m_presenter->titles(), QStringList{"Save Record"});
        // The default button is 3, so Enter on the question keeps the form open.
        QCOMPARE(m_presenter->last().defaultButton, 3);
        QCOMPARE(bool(openWindow<CardForm>()), formOpen);
        if (formOpen) {
            QCOMPARE(entry(card, "CARD_NAME")->text(), QString("Typed"));
            // While the form stays open the primed card remains in the file.
            QCOMPARE(m_station->cardCount(), 1); // still primed
            return;
        }
        QCOMPARE(shownRows(listOf(browse, "BROWSE_1")), rows);
        QCOMPARE(m_station->cardCount(), rows.size());
    }

    // s, m, i move to the first name at or after SMI; Backspace goes back to SM.
    void locatorFollowsTheTyping()
    {
        // The locator shows the typed letters in upper case and places the capitalised name before
        // the lower-case one, so its matching ignores case.
        for (const char *name : {"Adams", "Small", "smith", "Taylor"})
            m_station->addCard(name);
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        auto *display = browse->findChild<QLabel *>("CARD_NAME");
        QTest::keyClicks(list, "smi");
        QCOMPARE(display->text(), QString("SMI"));
        QCOMPARE(highlightedRow(list), QString("smith|||"));
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(display->text(), QString("SM"));
        QCOMPARE(highlightedRow(list), QString("Small|||"));
        // Forty letters overflow the locator; the display stops at LocatorCapacity characters.
        QTest::keyClicks(list, QString(40, QLatin1Char('x')));
        QCOMPARE(display->text().size(), BrowseWindow::LocatorCapacity);
    }

    void blankNamesAndContactsPerTab()
    {
        // A card with a blank name is left out of the Name tab, and one with a blank contact out
        // of the Contact tab.
        m_station->addCard("Ann", "");
        m_station->addCard("", "Bob");
        m_station->addCard("Cy", "Dee");
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QCOMPARE(shownRows(list), (QStringList{"Ann|||", "Cy|Dee||"}));
        // Alt+O is the mnemonic of the Contact tab, index 1.
        QTest::keyClick(browse, Qt::Key_O, Qt::AltModifier); // C&ontact
        QCOMPARE(browse->findChild<QTabWidget *>("CURRENTTAB")->currentIndex(), 1);
        QCOMPARE(shownRows(list), (QStringList{"|Bob||", "Cy|Dee||"}));
        // On the Contact tab the locator works on the contact and shows in CARD_CONTACT.
        QTest::keyClicks(list, "d");
        QCOMPARE(browse->findChild<QLabel *>("CARD_CONTACT")->text(), QString("D"));
        QCOMPARE(highlightedRow(list), QString("Cy|Dee||"));
    }

    void emptyFileEnablesOnlyWhatCanWork()
    {
        BrowseWindow *browse = startBrowse();
        for (const char *name : {"INSERT_3", "COPY_3", "CLOSE"})
            QVERIFY2(button(browse, name)->isEnabled(), name);
        for (const char *name : {"CHANGE_3", "DELETE_3"})
            QVERIFY2(!button(browse, name)->isEnabled(), name);
        QTableView *list = listOf(browse, "BROWSE_1");
        // With no card, Delete and Ctrl+Return do nothing: no question and no form.
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_presenter->count(), 0);
        QVERIFY(!openWindow<CardForm>());
        QTest::keyClick(list, Qt::Key_Menu);
        QMenu *menu = browse->contextMenu();
        QVERIFY(menu);
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text() + (action->isEnabled() ? "" : " (off)");
        QCOMPARE(items,
                 (QStringList{"C&opy", "&Insert", "&Change (off)", "&Delete (off)", "", "&Note This Card (off)"}));
        menu->close();
    }

    void contextMenuPressesItsButton()
    {
        m_station->addCard("Adams");
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        // A right click on the centre of the first row opens the context menu for that row.
        const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row);
        QMenu *menu = browse->contextMenu();
        QVERIFY(menu && menu->isVisible());
        // Index 2 is &Change, after C&opy and &Insert.
        menu->actions().at(2)->trigger(); // &Change
        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        QCOMPARE(card->windowTitle(), QString("Changing a Record"));
        QCOMPARE(entry(card, "CARD_NAME")->text(), QString("Adams"));
        click(card, "OK");
        QCOMPARE(highlightedRow(list), QString("Adams|||"));
    }

    // A file dialog that leaves another folder as the working directory does not move the
    // phone book: the browse opened afterwards shows the cards of the file the run started with.
    void browseAfterTheWorkingDirectoryMovedShowsTheSameFile()
    {
        m_station->addCard("Adams");
        QTemporaryDir elsewhere;
        // The working directory moves elsewhere before the browse starts, as a file dialog could
        // leave it.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        BrowseWindow *browse = startBrowse();
        QVERIFY(browse);
        QCOMPARE(shownRows(listOf(browse, "BROWSE_1")), QStringList{"Adams|||"});
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath("NorvaPBK.db")));
        // Back to the fixture's folder for the later tests and cleanup.
        QVERIFY(QDir::setCurrent(m_gui->work().path()));
    }

    void widerBrowseWidensNameAndContact()
    {
        BrowseWindow *browse = startBrowse();
        QVERIFY(browse);
        QTableView *list = listOf(browse, "BROWSE_1");
        QHeaderView *header = list->horizontalHeader();
        const DialogUnits units(browse);
        // The widths settle through layout events, so the check retries; the Phone column keeps
        // its designed 90 dialog units.
        QTRY_COMPARE(header->sectionSize(2), units.xToPixels(90));
        const int type = header->sectionSize(3); // at least its design, wide enough for ten characters
        // The Type column is at least its designed 40 dialog units and may be wider.
        QCOMPARE_GE(type, units.xToPixels(40));
        // At its designed size the list does not scroll sideways: Name and Contact give up the
        // width Type took beyond its design.
        QTRY_COMPARE(header->length(), list->viewport()->width());
        // Widening by 300 pixels gives the extra width to Name and Contact only.
        browse->placementWindow()->resize(browse->placementWindow()->size() + QSize(300, 0));
        QTRY_VERIFY(header->sectionSize(0) > units.xToPixels(130));
        QCOMPARE(header->sectionSize(2), units.xToPixels(90));
        QCOMPARE(header->sectionSize(3), type);
        const double nameGrew = header->sectionSize(0) - units.xToPixels(130);
        const double contactGrew = header->sectionSize(1) - units.xToPixels(110);
        // Name and Contact share the extra width in the ratio of their designed 130 and 110 units:
        // if Name grew 130 pixels, Contact grew about 110.
        QVERIFY(qAbs(nameGrew / contactGrew - 130.0 / 110.0) < 0.05);
    }

    void formEntriesShowTheStartOfALongName()
    {
        const QString name = QString("Northern Fjord Shipping and Ferry Lines");
        const QString contact = QString("Margarethe Oddny Haraldsdottir"); // its capacity, 30
        m_station->addCard(name, contact);
        BrowseWindow *browse = startBrowse();
        QVERIFY(browse);
        click(browse, "CHANGE_3");
        // The form the browse called is its thread's top window.
        CardForm *card = qobject_cast<CardForm *>(browse->thread().topWindow());
        QVERIFY(card);
        QCOMPARE(entry(card, "CARD_NAME")->text(), name);
        // The entry with the focus and the others alike.
        QCOMPARE(entry(card, "CARD_NAME")->cursorPosition(), 0);
        QCOMPARE(entry(card, "CARD_CONTACT")->text(), contact);
        QCOMPARE(entry(card, "CARD_CONTACT")->cursorPosition(), 0);
    }

    void secondStartBringsTheFirstForward()
    {
        BrowseWindow *browse = startBrowse();
        QVERIFY(browse);
        const int owner = browse->thread().number();
        // The record of the browse thread names the thread that opened it.
        QCOMPARE(PhonebookBrowseThread, owner);
        browse->showMinimized();
        // A second start is refused while a browse runs; the pending events it posts, sent next,
        // bring the minimised browse back.
        QVERIFY(!startBrowse());
        QCoreApplication::sendPostedEvents();
        QVERIFY(!browse->isMinimized());
        QCOMPARE(PhonebookBrowseThread, owner);
        int browses = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            browses += qobject_cast<BrowseWindow *>(widget) && widget->isVisible();
        QCOMPARE(browses, 1);
        click(browse, "CLOSE");
        // Closing the browse clears the record, so a later start may open it again.
        QCOMPARE(PhonebookBrowseThread, 0);
        QVERIFY(startBrowse()); // closed, it may open again
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("rows");
        // Yes deletes the card with both its phones; No leaves both.
        QTest::newRow("yes") << 1 << QStringList{"Cole|||"};
        QTest::newRow("no") << 2 << QStringList{"Baker||555|", "Cole|||"};
    }
    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        const qint32 baker = m_station->addCard("Baker");
        m_station->addPhone(baker, "555");
        m_station->addPhone(baker, "666");
        m_station->addCard("Cole");
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        m_presenter->answerNext(answer);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(m_presenter->titles(), QStringList{"Confirm Delete"});
        QVERIFY(!openWindow<CardForm>()); // no form shown
        QCOMPARE(shownRows(list), rows);
        QCOMPARE(m_station->phones(baker).size(), answer == 1 ? 0 : 2);
        QCOMPARE(m_station->card(baker).cardId, answer == 1 ? 0 : baker);
        // No form opened, so the browse stays enabled.
        QVERIFY(browse->placementWindow()->isEnabled());
    }

    // Copy: a new card with the highlighted card's values and copies of its phones.
    void copyMakesANewCard_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void copyMakesANewCard()
    {
        QFETCH(bool, keep);
        // Unused record.
        CardRecord original;
        const qint32 id = m_station->addCard("Baker", "Bea");
        m_station->files().card().buffer().address = "1 Main St";
        m_station->files().card().buffer().notes = "line\r\nnext";
        // The buffer still holds the card addCard inserted, so the address and notes are written
        // onto it.
        m_station->files().card().update();
        const qint32 first = m_station->addPhone(id, "555", "2", "FAX");
        m_station->addPhone(id, "777", "1", "Home");
        BrowseWindow *browse = startBrowse();
        click(browse, "COPY_3");
        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        QCOMPARE(card->windowTitle(), QString("Adding a Record"));
        QCOMPARE(entry(card, "CARD_NAME")->text(), QString("Baker"));
        QCOMPARE(entry(card, "CARD_ADDRESS")->text(), QString("1 Main St"));
        QCOMPARE(entry(card, "CARD_CONTACT")->text(), QString("Bea"));
        // Notes stored with CRLF show in the form with LF line breaks; the stored copy keeps CRLF,
        // as the check below shows.
        QCOMPARE(card->findChild<QPlainTextEdit *>("CARD_NOTES")->toPlainText(), QString("line\nnext"));
        // Phones are listed by priority, so the phone with priority 1 comes before the one with 2.
        QCOMPARE(shownRows(listOf(card, "BROWSE_2")), (QStringList{"777|Home", "555|FAX"}));
        click(card, keep ? "OK" : "CANCEL");
        QCOMPARE(m_presenter->count(), 0);
        QCOMPARE(m_station->cardCount(), keep ? 2 : 1);
        QCOMPARE(m_station->phoneCount(), keep ? 4 : 2);
        QCOMPARE(m_station->phones(id), (QStringList{"777", "555"})); // the original untouched
        const qint32 copy = browse->pager().currentRow()->cardId;
        // A kept copy gets the next card id; on Cancel the highlight stays on the original.
        QCOMPARE(copy, keep ? id + 1 : id);
        if (keep) {
            QCOMPARE(m_station->card(copy).notes, QString("line\r\nnext"));
            QCOMPARE(m_station->phones(copy), (QStringList{"777", "555"}));
            m_station->files().phone().setOrderAtCard(copy);
            m_station->files().phone().next();
            // The copy's first phone has an id above first + 1, so it is a new record rather than
            // an original phone.
            QVERIFY(m_station->files().phone().buffer().phoneId > first + 1); // new phone ids
        }
    }

    // A phone with a lower priority added in the card form shows in the row, OK or Cancel.
    void rowShowsThePhoneAddedInTheForm_data()
    {
        QTest::addColumn<QString>("closeWith");
        QTest::newRow("ok") << "OK";
        QTest::newRow("cancel") << "CANCEL";
    }
    void rowShowsThePhoneAddedInTheForm()
    {
        QFETCH(QString, closeWith);
        const qint32 id = m_station->addCard("Baker");
        // The new phone gets the default priority " ", which sorts before "1", so the row will
        // show it instead.
        m_station->addPhone(id, "111", "1");
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QCOMPARE(shownRows(list), QStringList{"Baker||111|"});
        // Ctrl+Return opens the change form on the highlighted card.
        QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
        auto *card = openWindow<CardForm>();
        QTest::keyClick(listOf(card, "BROWSE_2"), Qt::Key_Insert);
        auto *phone = openWindow<PhoneForm>();
        typeInto(phone, "PHN_PHONE", "000");
        click(phone, "OK");
        QCOMPARE(shownRows(listOf(card, "BROWSE_2")), (QStringList{"000|", "111|"}));
        click(card, closeWith.toLatin1().constData());
        QCOMPARE(m_presenter->count(), 0);
        // Cancel on a change does not remove a phone already written, so the row shows it in both
        // cases.
        QCOMPARE(shownRows(list), QStringList{"Baker||000|"});
        QCOMPARE(m_station->phones(id), (QStringList{"000", "111"}));
    }

    // The list's own keys and the mouse move through the file a page at a time.
    void keysAndMouseMoveThroughTheFile()
    {
        // Zero-padded numbers make text order the same as number order, Card 00 to Card 59.
        for (int i = 0; i < 60; ++i)
            m_station->addCard(QStringLiteral("Card %1").arg(i, 2, 10, QLatin1Char('0')));
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        const int rows = list->model()->rowCount();
        // Only a page of rows is read, not all 60 cards.
        QVERIFY(rows > 3 && rows < 60); // only what fits is read
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(highlightedRow(list), QString("Card 01|||"));
        QTest::keyClick(list, Qt::Key_PageDown);
        // PageDown moves a page further: with 20 rows, Card 01 goes to Card 21.
        QCOMPARE(highlightedRow(list), QStringLiteral("Card %1|||").arg(rows + 1, 2, 10, QLatin1Char('0')));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(highlightedRow(list), QString("Card 59|||"));
        // End shows the last page with the same number of rows.
        QCOMPARE(list->model()->rowCount(), rows);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(highlightedRow(list), QString("Card 58|||"));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(shownRows(list).first(), QString("Card 00|||"));
        for (int i = 0; i < rows; ++i)
            QTest::keyClick(list, Qt::Key_Down); // past the last line: the page scrolls
        QCOMPARE(highlightedRow(list), QStringLiteral("Card %1|||").arg(rows, 2, 10, QLatin1Char('0')));
        QCOMPARE(shownRows(list).first(), QString("Card 01|||"));

        const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        // After the scroll, row 1 holds Card 02; the click highlights it and the double click
        // opens its change form.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        QCOMPARE(entry(card, "CARD_NAME")->text(), QString("Card 02"));
        // Esc on an unchanged form closes it without a question.
        QTest::keyClick(entry(card, "CARD_NAME"), Qt::Key_Escape);
        QVERIFY(!openWindow<CardForm>());
        QCOMPARE(m_presenter->count(), 0);
        QCOMPARE(highlightedRow(list), QString("Card 02|||"));
    }

    // Dragging the scroll thumb to a letter jumps there; letting go leaves it at the row.
    void thumbDragJumpsToTheLetter()
    {
        // Three cards per letter, 78 in all, so every letter has a thumb step.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            for (int i = 0; i < 3; ++i)
                m_station->addCard(QStringLiteral("%1%2 card").arg(QLatin1Char(letter)).arg(i));
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        auto *thumb = browse->findChild<QScrollBar *>("BROWSE_1_THUMB");
        QCOMPARE(thumb->value(), 0);
        // The pager's steps give the thumb position that stands for the letter M.
        const int m = browse->pager().steps().positionOf("M");
        thumb->setSliderDown(true);
        // While the slider is held down, moving it highlights the first card at that letter.
        thumb->setSliderPosition(m);
        QCOMPARE(highlightedRow(list), QString("M0 card|||"));
        thumb->setSliderDown(false);
        // On release the thumb takes the position the pager computes for the highlighted row.
        QCOMPARE(thumb->value(), browse->pager().thumbPosition());
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(highlightedRow(list), QString("Z2 card|||"));
        QCOMPARE(thumb->value(), thumb->maximum());
        // A page step back from the last card moves the highlight to an earlier name.
        thumb->triggerAction(QAbstractSlider::SliderPageStepSub); // like a click above the thumb
        QVERIFY(highlightedRow(list) < QString("Z2 card"));
    }

    // Closing the frame cancels the forms, innermost first: a primed card and phone go again.
    void frameClosingCancelsOpenForms()
    {
        BrowseWindow *browse = startBrowse();
        QTest::keyClick(listOf(browse, "BROWSE_1"), Qt::Key_Insert);
        auto *card = openWindow<CardForm>();
        typeInto(card, "CARD_NAME", "Half done");
        QTest::keyClick(listOf(card, "BROWSE_2"), Qt::Key_Insert);
        QVERIFY(openWindow<PhoneForm>());
        QCOMPARE(m_station->cardCount(), 1);
        QCOMPARE(m_station->phoneCount(), 1);
        // cancelAll takes the cancel path as the frame's closing would, innermost form first.
        ThreadRegistry::instance().cancelAll();
        QCoreApplication::processEvents();
        QCOMPARE(m_presenter->count(), 0); // the cancel path asks nothing
        QVERIFY(!openWindow<CardForm>());
        QVERIFY(!openWindow<BrowseWindow>());
        QCOMPARE(m_station->cardCount(), 0);
        QCOMPARE(m_station->phoneCount(), 0);
        QCOMPARE(PhonebookBrowseThread, 0);
        // The browse's placement is saved even when it closes on the cancel path.
        QVERIFY(SettingsManager::instance()->loadPlacement("BrowsePhonebook").has_value());
    }

private:
    std::unique_ptr<GuiFixture> m_gui;
    ScriptedPresenter *m_presenter = nullptr;
    std::unique_ptr<Station> m_station;
    qint32 m_noted = 0; // the card &Note This Card was given
};

QTEST_MAIN(BrowseWindowTest)
#include "tst_browsewindow.moc"
