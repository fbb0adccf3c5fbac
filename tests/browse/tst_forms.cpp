#include "BrowseDriver.h"
#include "Station.h"
#include "data/TextRule.h"
#include "data/ThreadFiles.h"
#include "shell/DialogUnits.h"
#include "shell/ProcedureRegistry.h"
#include "shell/SettingsManager.h"
#include "shell/TerminationSignals.h"
#include "GuiFixture.h"
#include "shell/Frame.h"
#include "RawSql.h"

#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <csignal>

using namespace norva;
using namespace norva::test;

using Placements = QList<QPair<QString, QRect>>; // control, x,y w x h in dialog units

namespace {

// The card form on a thread of its own, changing one card, as a second window would.
qint32 g_cardToChange = 0;

void startCardFormOnItsOwnThread(LogicalThread &thread)
{
    thread.files().cardRelations().open();
    thread.files().card().buffer().cardId = g_cardToChange;
    thread.files().card().refetch();
    thread.setPendingRequest(Request::Change);
    (new CardForm(thread))->open();
    thread.files().cardRelations().close();
}

CardForm *formOf(LogicalThread *thread)
{
    QCoreApplication::processEvents();
    return thread ? qobject_cast<CardForm *>(thread->topWindow()) : nullptr;
}

void sendDitto(QWidget *window, const char *field)
{
    QWidget *target = window->findChild<QWidget *>(QLatin1String(field));
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Apostrophe, Qt::ControlModifier);
}

} // namespace

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerBrowseProcedures();
        ProcedureRegistry::instance().add("CardForm", startCardFormOnItsOwnThread);
    }

    void init()
    {
        m_gui = std::make_unique<GuiFixture>();
        m_presenter = &m_gui->presenter();
        m_station = std::make_unique<Station>();
    }

    void cleanup()
    {
        m_station.reset();
        m_gui.reset();
    }

    // Exit (or the frame's close box) with a card form open runs the form's own close path.
    void exitWithAnOpenCardForm_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("typed"); // into the name; empty for nothing
        QTest::addColumn<int>("answer");    // to Save Record: 1 Yes, 2 No, 3 Cancel
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("frameCloses");
        QTest::addColumn<QStringList>("stored");
        // clang-format off
        QTest::newRow("changed, Yes saves") << false << "Bakers" << 1 << true << true << QStringList{"Bakers"};
        QTest::newRow("changed, No discards") << false << "Bakers" << 2 << true << true << QStringList{"Adams"};
        QTest::newRow("changed, Cancel keeps the frame") << false << "Bakers" << 3 << true << false
                                                         << QStringList{"Adams"};
        QTest::newRow("unchanged closes without asking") << false << "" << 0 << false << true << QStringList{"Adams"};
        QTest::newRow("new, Yes adds the card") << true << "Clark" << 1 << true << true
                                                << QStringList{"Adams", "Clark"};
        QTest::newRow("new, No removes the primed card") << true << "Clark" << 2 << true << true
                                                         << QStringList{"Adams"};
        // clang-format on
    }
    void exitWithAnOpenCardForm()
    {
        QFETCH(bool, insert);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, frameCloses);
        QFETCH(QStringList, stored);
        const qint32 adams = m_station->addCard("Adams");
        Frame *frame = m_gui->openFrame();
        QVERIFY(frame);
        QTRY_VERIFY(PhonebookBrowseThread != 0);
        LogicalThread *thread = ThreadRegistry::instance().thread(PhonebookBrowseThread);
        QVERIFY(thread && thread->mainWindow());
        click(thread->mainWindow(), insert ? "INSERT_3" : "CHANGE_3");
        QPointer<CardForm> card = qobject_cast<CardForm *>(thread->topWindow());
        QVERIFY(card);
        if (!typed.isEmpty())
            typeInto(card, "CARD_NAME", typed);
        if (answer)
            m_presenter->answerNext(answer);

        frame->findChild<QAction *>("EXIT")->trigger();
        QCOMPARE(m_presenter->titles().contains("Save Record"), asked);
        QCOMPARE(frame->pattern().isFinished(), frameCloses);
        QCOMPARE(card.isNull() || card->isFinished(), frameCloses);
        QStringList names;
        for (qint32 id = adams; id <= adams + 1; ++id)
            if (const CardRecord found = m_station->card(id); found.cardId)
                names << found.name;
        QCOMPARE(names, stored);
    }

    // SIGTERM, SIGINT or SIGHUP closes as Exit does without asking: a new card goes, typed
    // changes are not saved.
    void terminationSignalClosesWithoutAsking_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("insert");
        QTest::newRow("SIGTERM, new card") << SIGTERM << true;
        QTest::newRow("SIGHUP, changed card") << SIGHUP << false;
        QTest::newRow("SIGINT, new card") << SIGINT << true;
    }
    void terminationSignalClosesWithoutAsking()
    {
        QFETCH(int, signal);
        QFETCH(bool, insert);
        const qint32 adams = m_station->addCard("Adams");
        Frame *frame = m_gui->openFrame();
        QVERIFY(frame);
        closeOnTerminationSignals(frame->pattern());
        QTRY_VERIFY(PhonebookBrowseThread != 0);
        LogicalThread *thread = ThreadRegistry::instance().thread(PhonebookBrowseThread);
        click(thread->mainWindow(), insert ? "INSERT_3" : "CHANGE_3");
        QPointer<CardForm> card = qobject_cast<CardForm *>(thread->topWindow());
        QVERIFY(card);
        typeInto(card, "CARD_NAME", "Clark");

        ::raise(signal);
        QTRY_VERIFY(frame->pattern().isFinished());
        QVERIFY(card.isNull() || card->isFinished());
        QCOMPARE(m_presenter->titles(), QStringList());
        QCOMPARE(m_station->cardCount(), 1);
        QCOMPARE(m_station->card(adams).name, QString("Adams"));
    }

    // Two threads change the same card: the second to save is told, sees the first one's
    // values, and recalls its own with Ctrl+'.
    void conflictBetweenTwoThreads()
    {
        g_cardToChange = m_station->addCard("Original", "Ann");
        CardForm *first = formOf(ThreadRegistry::instance().startNow("CardForm"));
        CardForm *second = formOf(ThreadRegistry::instance().startNow("CardForm"));
        QVERIFY(first && second && first != second);
        typeInto(first, "CARD_NAME", "First");
        typeInto(second, "CARD_NAME", "Second");
        typeInto(second, "CARD_CONTACT", "Sue");
        click(first, "OK");
        QCOMPARE(m_station->card(g_cardToChange).name, QString("First"));

        click(second, "OK");
        QCOMPARE(m_presenter->titles(), QStringList{"Record Was Not Updated"});
        QVERIFY(m_presenter->last().text.startsWith("This record was changed by another station."));
        QVERIFY(!second->isFinished());
        QCOMPARE(entry(second, "CARD_NAME")->text(), QString("First"));
        QCOMPARE(entry(second, "CARD_CONTACT")->text(), QString("Ann"));
        QCOMPARE(QApplication::focusWidget(), entry(second, "CARD_NAME"));
        sendDitto(second, "CARD_NAME");
        QCOMPARE(entry(second, "CARD_NAME")->text(), QString("Second"));
        const auto closing = watchClosing(second);
        click(second, "OK");
        QVERIFY(closing->finished);
        QCOMPARE(closing->response, Response::Completed);
        QCOMPARE(m_station->card(g_cardToChange).name, QString("Second"));
        QCOMPARE(m_station->card(g_cardToChange).contact, QString("Ann")); // only what was recalled
    }

    // A read on the form's thread that refreshes the card buffer meanwhile must not make the
    // other station's change look like the one the form opened with.
    void aRereadBufferStillDetectsTheConflict()
    {
        g_cardToChange = m_station->addCard("Original", "Ann");
        CardForm *first = formOf(ThreadRegistry::instance().startNow("CardForm"));
        CardForm *second = formOf(ThreadRegistry::instance().startNow("CardForm"));
        typeInto(first, "CARD_NAME", "First");
        typeInto(second, "CARD_NAME", "Second");
        click(first, "OK");

        CardFile &card = second->thread().files().card();
        card.buffer().cardId = g_cardToChange;
        QVERIFY(card.refetch().ok());
        click(second, "OK");
        QCOMPARE(m_presenter->titles(), QStringList{"Record Was Not Updated"});
        QCOMPARE(m_station->card(g_cardToChange).name, QString("First"));
    }

    // Ctrl+' recalls the last OK on the same thread; a new browse thread starts blank.
    void dittoIsPerThread()
    {
        BrowseWindow *browse = startBrowse();
        QTableView *list = listOf(browse, "BROWSE_1");
        QTest::keyClick(list, Qt::Key_Insert);
        auto *card = openWindow<CardForm>();
        typeInto(card, "CARD_NAME", "Previous");
        typeInto(card, "CARD_ADDRESS3", "Town");
        card->findChild<QPlainTextEdit *>("CARD_NOTES")->setPlainText("a\nb");
        click(card, "OK");

        QTest::keyClick(list, Qt::Key_Insert);
        card = openWindow<CardForm>();
        for (const char *field : {"CARD_NAME", "CARD_ADDRESS3", "CARD_NOTES"})
            sendDitto(card, field);
        QCOMPARE(entry(card, "CARD_NAME")->text(), QString("Previous"));
        QCOMPARE(entry(card, "CARD_ADDRESS3")->text(), QString("Town"));
        QCOMPARE(entry(card, "CARD_ADDRESS")->text(), QString()); // one field at a time
        QCOMPARE(card->findChild<QPlainTextEdit *>("CARD_NOTES")->toPlainText(), QString("a\nb"));
        m_presenter->answerNext(2); // Save Record: No
        click(card, "CANCEL");
        click(browse, "CLOSE");
        QCoreApplication::processEvents();

        browse = startBrowse();
        QVERIFY(browse);
        QTest::keyClick(listOf(browse, "BROWSE_1"), Qt::Key_Insert);
        card = openWindow<CardForm>();
        sendDitto(card, "CARD_NAME");
        QCOMPARE(entry(card, "CARD_NAME")->text(), QString());
    }

    void changeWithoutChangesCompletes()
    {
        const qint32 id = m_station->addCard("Same");
        g_cardToChange = id;
        CardForm *form = formOf(ThreadRegistry::instance().startNow("CardForm"));
        QCOMPARE(form->windowTitle(), QString("Changing a Record"));
        QCOMPARE(QApplication::focusWidget(), entry(form, "CARD_NAME"));
        const qint64 version = m_station->card(id).rowVersion;
        const auto closing = watchClosing(form);
        QTest::keyClick(entry(form, "CARD_NAME"), Qt::Key_Return); // the default button
        QVERIFY(closing->finished);
        QCOMPARE(closing->response, Response::Completed);
        QCOMPARE(m_presenter->count(), 0);
        QCOMPARE(m_station->card(id).rowVersion, version); // nothing written
    }

    // What a person types or pastes into an entry: no control characters (a run of tabs and
    // line breaks becomes one space), and the capacity in characters, an emoji taking one
    // place and never split; what OK saves is what was shown.
    void entryHoldsToTheTextRule_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        const QString smile = QString::fromUtf8("😀");
        // clang-format off
        QTest::newRow("controls") << QString("Ann\r\nLee") + QChar(0x1b) + QChar(0x01) + QChar(0x202E) + "é"
                                  << "Ann Leeé";
        QTest::newRow("tabs and line breaks part words") << "Line1\tTabbed\r\nLine2\n\n\tend" << "Line1 Tabbed Line2 end";
        QTest::newRow("forty emoji") << smile.repeated(40) << smile.repeated(40);
        QTest::newRow("one too many") << QString(39, 'a') + smile + smile << QString(39, 'a') + smile;
        // clang-format on
    }
    void entryHoldsToTheTextRule()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        g_cardToChange = m_station->addCard("Before");
        CardForm *form = formOf(ThreadRegistry::instance().startNow("CardForm"));
        QLineEdit *name = entry(form, "CARD_NAME");
        name->selectAll();
        name->insert(pasted); // as a paste does
        QCOMPARE(name->text(), shown);
        QTest::keyClicks(name, "z"); // full or not, typing goes through the same rule
        if (characterCount(shown) < CardRecord::NameCapacity)
            shown += "z";
        QCOMPARE(name->text(), shown);
        click(form, "OK");
        QCOMPARE(m_station->card(g_cardToChange).name, shown);
    }

    // The notes take no more than the memo holds (a line end stored as CR LF): what goes in
    // beyond it is cut where it went in, so what OK saves is what the form showed.
    void notesStopAtTheMemoCapacity_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed"); // keys; "|" is Enter
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        const QString full(4094, QLatin1Char('a'));
        QTest::newRow("typing at the end") << full << 4094 << "|bc" << QString() << full + "\n";
        QTest::newRow("paste in the middle") << QString(4090, 'a') << 2 << QString() << "123456789"
                                             << "aa123456" + QString(4088, 'a');
        QTest::newRow("room left") << "x" << 1 << "|y" << QString() << "x\ny";
    }
    void notesStopAtTheMemoCapacity()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        g_cardToChange = m_station->addCard("Notes");
        CardForm *form = formOf(ThreadRegistry::instance().startNow("CardForm"));
        auto *notes = form->findChild<QPlainTextEdit *>("CARD_NOTES");
        notes->setPlainText(before);
        notes->setFocus();
        QTextCursor at = notes->textCursor();
        at.setPosition(cursor);
        notes->setTextCursor(at);
        for (const QChar c : std::as_const(typed)) {
            if (c == QLatin1Char('|'))
                QTest::keyClick(notes, Qt::Key_Return);
            else
                QTest::keyClicks(notes, QString(c));
        }
        if (!pasted.isEmpty())
            notes->insertPlainText(pasted);
        QCOMPARE(notes->toPlainText(), shown);
        const auto closing = watchClosing(form);
        click(form, "OK");
        QVERIFY(closing->finished);
        QString stored = shown;
        stored.replace("\n", "\r\n");
        QCOMPARE(m_station->card(g_cardToChange).notes, stored);
    }

    // Enter goes to the button that has the focus, else to the default button (Change in the
    // browse, OK in the form).
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<bool>("inForm");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("opened");  // the title of the window in front afterwards
        QTest::addColumn<Response>("answer"); // the card form's, once closed
        // clang-format off
        QTest::newRow("browse, tab bar") << false << "CURRENTTAB" << "Changing a Record" << Response::None;
        QTest::newRow("browse, Insert") << false << "INSERT_3" << "Adding a Record" << Response::None;
        QTest::newRow("form, Cancel") << true << "CANCEL" << "Browse Phonebook" << Response::Cancelled;
        QTest::newRow("form, phone Insert") << true << "INSERT_3" << "Adding a Phone Record" << Response::None;
        QTest::newRow("form, entry") << true << "CARD_ADDRESS" << "Browse Phonebook" << Response::Completed;
        // clang-format on
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(bool, inForm);
        QFETCH(QString, focused);
        QFETCH(QString, opened);
        QFETCH(Response, answer);
        const qint32 id = m_station->addCard("Adams");
        BrowseWindow *browse = startBrowse();
        QWidget *window = browse;
        if (inForm) {
            QTest::keyClick(listOf(browse, "BROWSE_1"), Qt::Key_Return);
            window = openWindow<CardForm>();
            QVERIFY(window);
        }
        QWidget *target = window->findChild<QWidget *>(focused);
        if (auto *sheet = qobject_cast<QTabWidget *>(target))
            target = sheet->tabBar();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QCoreApplication::processEvents();
        LogicalThread *thread = ThreadRegistry::instance().thread(PhonebookBrowseThread);
        QWidget *front = thread->topWindow();
        QCOMPARE(front->windowTitle(), opened);
        if (inForm && answer != Response::None)
            QCOMPARE(thread->lastResponse(), answer);
        QCOMPARE(m_station->card(id).name, QString("Adams"));
    }

    // A write that fails for an ordinary reason asks whether to try again.
    void recordUpdateError_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("questions");
        // Each failed write first shows the data layer's "Record was not updated", then asks.
        QTest::newRow("cancel stays") << QList<int>{1, 3} << true << 1;
        QTest::newRow("no closes unsaved") << QList<int>{1, 2} << false << 1;
        QTest::newRow("yes tries again") << QList<int>{1, 1, 1, 2} << false << 2;
    }
    void recordUpdateError()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, open);
        QFETCH(int, questions);
        g_cardToChange = m_station->addCard("Kept");
        CardForm *form = formOf(ThreadRegistry::instance().startNow("CardForm"));
        // Added once the form's file is open: a file that holds it is refused at opening.
        QVERIFY(RawSql().exec("CREATE TRIGGER refuse BEFORE UPDATE ON Name WHEN NEW.NAME = 'Refused' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        typeInto(form, "CARD_NAME", "Refused");
        m_presenter->script(answers);
        const auto closing = watchClosing(form);
        click(form, "OK");
        QCOMPARE(m_presenter->titles().count("Record was not updated"), questions);
        QCOMPARE(m_presenter->titles().count("Record Update Error"), questions);
        const MessageRequest &question = m_presenter->last();
        QCOMPARE(question.buttons, QString("&Yes|&No|&Cancel"));
        QCOMPARE(question.defaultButton, 3);
        QCOMPARE(closing->finished, !open);
        if (!open)
            QCOMPARE(closing->response, Response::Cancelled);
        QCOMPARE(m_station->card(g_cardToChange).name, QString("Kept"));
    }

    void phoneFormChangeCancelledKeepsTheNumber_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no") << 2 << "111";
        QTest::newRow("yes") << 1 << "999";
    }
    void phoneFormChangeCancelledKeepsTheNumber()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        g_cardToChange = m_station->addCard("Card");
        m_station->addPhone(g_cardToChange, "111", "1", "Home");
        CardForm *card = formOf(ThreadRegistry::instance().startNow("CardForm"));
        // A double click: the first click, then the second arriving as a double click.
        QTableView *phones = listOf(card, "BROWSE_2");
        const QPoint row = phones->visualRect(phones->model()->index(0, 0)).center();
        QTest::mouseClick(phones->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(phones->viewport(), Qt::LeftButton, {}, row);
        auto *phone = openWindow<PhoneForm>();
        QVERIFY(phone);
        QCOMPARE(phone->windowTitle(), QString("Changing a Phone Record"));
        QCOMPARE(entry(phone, "PHN_PRIORITY")->text(), QString("1"));
        typeInto(phone, "PHN_PHONE", "999");
        m_presenter->answerNext(answer);
        const auto closing = watchClosing(phone);
        QTest::keyClick(entry(phone, "PHN_PHONE"), Qt::Key_Escape);
        QCOMPARE(m_presenter->titles(), QStringList{"Save Record"});
        QVERIFY(closing->finished);
        QCOMPARE(m_station->phones(g_cardToChange), QStringList{stored});
        QCOMPARE(shownRows(listOf(card, "BROWSE_2")), QStringList{stored + "|Home"});
    }

    void phoneDeleteAsksWithoutAWindow_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("yes") << 1 << QStringList{"222"};
        QTest::newRow("no") << 2 << QStringList{"111", "222"};
    }
    void phoneDeleteAsksWithoutAWindow()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        g_cardToChange = m_station->addCard("Card");
        m_station->addPhone(g_cardToChange, "111", "1");
        m_station->addPhone(g_cardToChange, "222", "2");
        CardForm *card = formOf(ThreadRegistry::instance().startNow("CardForm"));
        QTableView *phones = listOf(card, "BROWSE_2");
        m_presenter->answerNext(answer);
        QTest::keyClick(phones, Qt::Key_Delete);
        QCOMPARE(m_presenter->titles(), QStringList{"Confirm Delete"});
        QVERIFY(!openWindow<PhoneForm>());
        QCOMPARE(m_station->phones(g_cardToChange), left);
        QCOMPARE(shownRows(phones).size(), left.size());
        QVERIFY(phones->currentIndex().isValid());
    }

    // The phone list's locator: the first phone whose priority is at or after the first letter.
    void phoneListLocatorOnPriority()
    {
        g_cardToChange = m_station->addCard("Card");
        m_station->addPhone(g_cardToChange, "blank", " ");
        m_station->addPhone(g_cardToChange, "one", "1");
        m_station->addPhone(g_cardToChange, "bee", "b");
        CardForm *card = formOf(ThreadRegistry::instance().startNow("CardForm"));
        QTableView *phones = listOf(card, "BROWSE_2");
        QTest::keyClicks(phones, "B");
        QCOMPARE(highlightedRow(phones), QString("bee|"));
        QTest::keyClick(phones, Qt::Key_Backspace);
        QTest::keyClicks(phones, "0x");
        QCOMPARE(highlightedRow(phones), QString("one|"));
    }

    void phoneDittoAndCancelledInsert()
    {
        g_cardToChange = m_station->addCard("Card");
        CardForm *card = formOf(ThreadRegistry::instance().startNow("CardForm"));
        QTableView *phones = listOf(card, "BROWSE_2");
        QTest::keyClick(phones, Qt::Key_Insert);
        auto *phone = openWindow<PhoneForm>();
        typeInto(phone, "PHN_PHONE", "123");
        typeInto(phone, "PHN_PHONETYPE", "Mobile");
        click(phone, "OK");

        QTest::keyClick(phones, Qt::Key_Insert);
        phone = openWindow<PhoneForm>();
        sendDitto(phone, "PHN_PHONETYPE");
        QCOMPARE(entry(phone, "PHN_PHONETYPE")->text(), QString("Mobile"));
        QCOMPARE(entry(phone, "PHN_PHONE")->text(), QString());
        m_presenter->answerNext(2);
        click(phone, "CANCEL"); // the primed phone goes again
        QCOMPARE(m_station->phones(g_cardToChange), QStringList{"123"});
        QCOMPARE(m_station->phoneCount(), 1);
        QCOMPARE(shownRows(phones), QStringList{"123|Mobile"});
    }

    // The three windows open at their designed size with every control where the design puts
    // it (dialog units from the window's corner, within the layout's rounding to whole pixels).
    // Phone types of ten characters show whole in the browse's and the card form's Type columns
    // and in the phone form's entry, whatever the font makes of the designed widths.
    void phoneTypesOfTenCharactersShowWhole_data()
    {
        QTest::addColumn<QString>("type");
        // A type holds ten characters; capitals and wide letters make ten of them wider than ten
        // average ones ("Home Phone" is nearly eleven).
        QTest::newRow("Work Phone") << "Work Phone";
        QTest::newRow("Home Phone") << "Home Phone";
        QTest::newRow("capitals") << "HOME PHONE";
        QTest::newRow("Home email") << "Home email";
        QTest::newRow("Cell phone") << "Cell phone";
    }
    void phoneTypesOfTenCharactersShowWhole()
    {
        QFETCH(QString, type);
        m_station->addPhone(m_station->addCard("Adams", "Ann"), "555", " ", type);
        BrowseWindow *browse = startBrowse();
        QTableView *rows = listOf(browse, "BROWSE_1");
        QTRY_COMPARE(shownRows(rows).value(0).split(QLatin1Char('|')).value(3), type);
        // The width the list's own cells ask for to show the text without eliding it.
        QCOMPARE_GE(rows->horizontalHeader()->sectionSize(3),
                    static_cast<QAbstractItemView *>(rows)->sizeHintForColumn(3));

        QTest::keyClick(rows, Qt::Key_Return);
        auto *card = openWindow<CardForm>();
        QVERIFY(card);
        QTableView *phones = listOf(card, "BROWSE_2");
        QTRY_COMPARE(shownRows(phones).value(0).split(QLatin1Char('|')).value(1), type);
        QCOMPARE_GE(phones->horizontalHeader()->sectionSize(1),
                    static_cast<QAbstractItemView *>(phones)->sizeHintForColumn(1));

        click(card, "CHANGE_3");
        auto *phone = openWindow<PhoneForm>();
        QVERIFY(phone && QTest::qWaitForWindowExposed(phone));
        QLineEdit *entry = norva::test::entry(phone, "PHN_PHONETYPE");
        QCOMPARE(entry->text(), type);
        // The cursor after the last character stands the text's whole width from where it stands
        // before the first: the entry did not scroll its start away.
        const auto cursorAt = [entry](int position) {
            entry->setCursorPosition(position);
            entry->repaint(); // the entry scrolls as it paints
            return entry->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        };
        const int start = cursorAt(0);
        QCOMPARE(cursorAt(int(type.size())) - start, entry->fontMetrics().horizontalAdvance(type));
    }

    void controlsSitWhereDesigned_data()
    {
        QTest::addColumn<int>("depth"); // 0 browse, 1 card form, 2 phone form
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Placements>("controls");
        // clang-format off
        QTest::newRow("browse") << 0 << QSize(410, 220)
                                << Placements{{"BROWSE_1", {12, 34, 383, 150}}, {"INSERT_3", {61, 0, 45, 14}},
                                              {"CHANGE_3", {109, 0, 45, 14}}, {"CLOSE", {253, 0, 45, 14}}};
        QTest::newRow("card form") << 1 << QSize(361, 210)
                                   << Placements{{"CARD_NAME", {51, 21, 164, 10}},
                                                 {"CARD_ADDRESS3", {51, 63, 135, 10}},
                                                 {"CARD_CONTACT", {51, 77, 135, 10}},
                                                 {"BROWSE_2", {200, 34, 147, 71}},
                                                 {"INSERT_3", {200, 109, 45, 14}},
                                                 {"DELETE_3", {298, 109, 45, 14}},
                                                 {"CARD_NOTES", {45, 127, 269, 55}},
                                                 {"OK", {103, 192, 45, 14}},
                                                 {"CANCEL", {152, 192, 45, 14}}};
        QTest::newRow("phone form") << 2 << QSize(214, 84)
                                    << Placements{{"PHN_PHONE_PROMPT", {7, 20, 0, 0}},
                                                  {"PHN_PHONE", {61, 20, 124, 10}},
                                                  // wider than its designed 44: ten capitals show whole
                                                  {"PHN_PHONETYPE", {61, 34, 0, 0}},
                                                  {"PHN_PRIORITY", {61, 48, 40, 10}},
                                                  {"OK", {35, 66, 45, 14}},
                                                  {"CANCEL", {85, 66, 45, 14}}};
        // clang-format on
    }
    void controlsSitWhereDesigned()
    {
        QFETCH(int, depth);
        QFETCH(QSize, size);
        QFETCH(Placements, controls);
        const qint32 id = m_station->addCard("Adams", "Ann");
        m_station->addPhone(id, "555");
        QWidget *window = startBrowse();
        if (depth >= 1) {
            QTest::keyClick(listOf(window, "BROWSE_1"), Qt::Key_Return);
            window = openWindow<CardForm>();
        }
        if (depth >= 2) {
            click(window, "CHANGE_3");
            window = openWindow<PhoneForm>();
        }
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        const DialogUnits units(window);
        QCOMPARE(units.fromPixels(window->size()), size);
        // The layout's minimum fits the design: the window is not forced beyond its size.
        QVERIFY(units.fromPixels(window->minimumSizeHint()).height() <= size.height());
        constexpr int slack = 10; // dialog units; the layout rounds margins to whole pixels
        for (const auto &[name, designed] : controls) {
            auto *control = window->findChild<QWidget *>(name);
            QVERIFY2(control && control->isVisible(), qPrintable(name));
            const QRect at(units.fromPixels(control->mapTo(window, QPoint(0, 0))), units.fromPixels(control->size()));
            const QString where =
                QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
            QVERIFY2(qAbs(at.x() - designed.x()) <= slack / 2, qPrintable(where));
            if (designed.y() > 0)
                QVERIFY2(qAbs(at.y() - designed.y()) <= slack / 2, qPrintable(where));
            if (designed.width() > 0)
                QVERIFY2(qAbs(at.width() - designed.width()) <= slack && qAbs(at.height() - designed.height()) <= slack,
                         qPrintable(where));
        }
    }

private:
    std::unique_ptr<GuiFixture> m_gui;
    ScriptedPresenter *m_presenter = nullptr;
    std::unique_ptr<Station> m_station;
};

QTEST_MAIN(FormsTest)
#include "tst_forms.moc"
