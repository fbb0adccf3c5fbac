/*
 * Edits one card through the thread's card buffer: the form's entries are filled from it and
 * written back to it, while the card's id is kept in m_cardId so other reads into that buffer
 * cannot change which card is saved. Below the entries, a CardPhonesModel lists the phone file's
 * records for m_cardId, and the list's buttons open a PhoneForm as a child form; the list is
 * reloaded when that form answers. A QuietRefresh fed by CardNotices::cardsChanged reloads the
 * phones after changes made elsewhere, leaving the card's entries as typed.
 */
#include "CardForm.h"

#include "shell/WindowDefinition.h"
#include "PhoneForm.h"
#include "data/SortKey.h"
#include "data/ErrorReporter.h"
#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"
#include "shell/CardNotices.h"
#include "shell/LogicalThread.h"
#include "ui_UpdatePhonebook.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <algorithm>

namespace norva {

// ---- form ----------------------------------------------------------------------------------

CardForm::CardForm(LogicalThread &thread)
    : RecordFormOf(thread, QStringLiteral("UpdatePhonebook")), m_ui(std::make_unique<Ui::UpdatePhonebook>()),
      m_phones(new CardPhonesModel(this)), m_refresh(new QuietRefresh(this, {}, [this] { refreshPhones(); }))
{
    // setupUi must come first: none of the m_ui widgets used below exist until it has created
    // them.
    m_ui->setupUi(this);
    setUpForm({m_ui->CARD_NAME, m_ui->CARD_ADDRESS, m_ui->CARD_ADDRESS2, m_ui->CARD_ADDRESS3, m_ui->CARD_CONTACT,
               m_ui->CARD_NOTES},
              m_ui->OK, m_ui->CANCEL);
    setTitles(tr("Adding a Record"), tr("Changing a Record"));

    QTableView *list = phoneList();
    m_phones->setHeaders({headerText(list, 0, tr("Phone")), headerText(list, 1, tr("Type"))});
    list->setModel(m_phones);
    applyColumnWidths(list);
    list->horizontalHeader()->setStretchLastSection(true);
    // Phones are changed only through the phone form, so the view never edits a cell in place.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Enter alone is the form's OK; Ctrl+Enter is Change.
    m_listButtons = new ListButtons(
        list, {m_ui->INSERT_3, m_ui->CHANGE_3, m_ui->DELETE_3, {m_ui->INSERT_3, m_ui->CHANGE_3, m_ui->DELETE_3}},
        QStringLiteral("BROWSE_2_MENU"), ListButtons::Enter::LeftToWindow);
    m_listButtons->setOtherKeys([this](QKeyEvent *event) { return phoneListKey(event); });
    // A mouse click ends any typed priority text, so the next key starts a new search in
    // phoneListKey.
    connect(m_listButtons, &ListButtons::mousePressed, this, [this] { m_locator.clear(); });
    connect(m_ui->CARD_NOTES, &QPlainTextEdit::textChanged, this,
            [this] { keepNotesWithinCapacity(m_ui->CARD_NOTES); });
    connect(m_ui->INSERT_3, &QPushButton::clicked, this, &CardForm::insertPhone);
    connect(m_ui->CHANGE_3, &QPushButton::clicked, this, &CardForm::changePhone);
    connect(m_ui->DELETE_3, &QPushButton::clicked, this, &CardForm::deletePhone);
    // Card changes announced anywhere in the program reach refreshPhones through the QuietRefresh
    // built in the initializer list.
    connect(&CardNotices::instance(), &CardNotices::cardsChanged, m_refresh, &QuietRefresh::notice);
}

CardForm::~CardForm() = default;

QTableView *CardForm::phoneList() const
{
    return m_ui->BROWSE_2;
}

RelationManager &CardForm::relations() const
{
    return thread().files().cardRelations();
}

void CardForm::takeKey()
{
    // The id is copied out of the shared card buffer so the card being edited is known even after
    // something else has read into that buffer; restoreKey puts it back.
    m_cardId = thread().files().card().buffer().cardId;
}

void CardForm::restoreKey()
{
    thread().files().card().buffer().cardId = m_cardId;
}

Level CardForm::filesOpened()
{
    // Phones are listed only when the files opened at the Benign level; the fallback row 0
    // highlights the first phone whenever id 0 matches no row.
    const Level opened = RecordForm::filesOpened();
    if (opened == Level::Benign)
        loadPhones(0, 0);
    return opened;
}

void CardForm::focusFirstEntry()
{
    m_ui->CARD_NAME->setFocus();
    m_ui->CARD_NAME->home(false); // the start of a long name, not its end
}

void CardForm::showRecord()
{
    const CardRecord &card = thread().files().card().buffer();
    m_ui->CARD_NAME->setText(card.name);
    m_ui->CARD_ADDRESS->setText(card.address);
    m_ui->CARD_ADDRESS2->setText(card.address2);
    m_ui->CARD_ADDRESS3->setText(card.address3);
    m_ui->CARD_CONTACT->setText(card.contact);
    m_ui->CARD_NOTES->setPlainText(notesForEditor(card.notes));
    // A long name shows its start, not its end.
    for (QLineEdit *entry :
         {m_ui->CARD_NAME, m_ui->CARD_ADDRESS, m_ui->CARD_ADDRESS2, m_ui->CARD_ADDRESS3, m_ui->CARD_CONTACT})
        entry->home(false);
}

void CardForm::takeControls()
{
    CardRecord &card = thread().files().card().buffer();
    // Key and version as opened (or as reloaded after a conflict), whatever read the buffer since.
    card.cardId = m_cardId;
    card.rowVersion = saved().rowVersion;
    card.name = m_ui->CARD_NAME->text();
    card.address = m_ui->CARD_ADDRESS->text();
    card.address2 = m_ui->CARD_ADDRESS2->text();
    card.address3 = m_ui->CARD_ADDRESS3->text();
    card.contact = m_ui->CARD_CONTACT->text();
    // Notes the editor shows unchanged keep their own line ends.
    const QString text = m_ui->CARD_NOTES->toPlainText();
    if (text != notesForEditor(card.notes))
        card.notes = notesFromEditor(text);
}

CardRecord &CardForm::buffer() const
{
    return thread().files().card().buffer();
}

CardRecord &CardForm::history() const
{
    return formHistory(thread()).card;
}

void CardForm::ditto(QWidget *field)
{
    // Only the field passed in is copied from the history record; a widget not listed here changes
    // nothing.
    const CardRecord &history = this->history();
    if (field == m_ui->CARD_NAME)
        m_ui->CARD_NAME->setText(history.name);
    else if (field == m_ui->CARD_ADDRESS)
        m_ui->CARD_ADDRESS->setText(history.address);
    else if (field == m_ui->CARD_ADDRESS2)
        m_ui->CARD_ADDRESS2->setText(history.address2);
    else if (field == m_ui->CARD_ADDRESS3)
        m_ui->CARD_ADDRESS3->setText(history.address3);
    else if (field == m_ui->CARD_CONTACT)
        m_ui->CARD_CONTACT->setText(history.contact);
    else if (field == m_ui->CARD_NOTES)
        m_ui->CARD_NOTES->setPlainText(notesForEditor(history.notes));
}

// ---- phones --------------------------------------------------------------------------------

void CardForm::loadPhones(qint32 highlight, int fallbackRow)
{
    m_phones->load(thread().files().phone(), m_cardId);
    const int rows = int(m_phones->phones().size());
    // A phone still listed keeps the highlight. Otherwise the fallback row is clamped into the
    // list, so with three phones a fallback of 5 highlights row 2 and a fallback of -1 highlights
    // row 0. With no phones, no row is made current.
    int row = m_phones->rowOf(highlight);
    if (row < 0 && rows > 0)
        row = std::clamp(fallbackRow, 0, rows - 1);
    if (row >= 0 && row < rows)
        phoneList()->setCurrentIndex(m_phones->index(row, 0));
    updatePhoneButtons();
}

void CardForm::refreshPhones()
{
    // A notice that arrives after the form has finished, while it is cancelling, or before it has
    // opened, reloads nothing.
    if (isFinished() || isCancelling() || !isOpened())
        return;
    const int row = phoneList()->currentIndex().row();
    // The highlighted phone is looked for by id in the new load. If it went, the same row index
    // now shows the phone after it, or the last phone through the clamp in loadPhones.
    const qint32 highlighted = row >= 0 && row < m_phones->phones().size() ? m_phones->phones().at(row).phoneId : 0;
    loadPhones(highlighted, row);
}

void CardForm::updatePhoneButtons()
{
    const bool rows = !m_phones->phones().isEmpty();
    // Insert stays enabled even when the list is empty; the per-card limit is checked in
    // insertPhone instead.
    m_ui->INSERT_3->setEnabled(true);
    m_ui->CHANGE_3->setEnabled(rows);
    m_ui->DELETE_3->setEnabled(rows);
}

bool CardForm::loadHighlightedPhone()
{
    const int row = phoneList()->currentIndex().row();
    if (row < 0 || row >= m_phones->phones().size())
        return false;
    PhoneFile &phones = thread().files().phone();
    // The list's copy of the phone goes into the phone buffer, and refetch reads the stored record
    // from it. When that fails, the error is reported and the list is reloaded with the same row
    // as fallback, so no form opens on a stale phone.
    phones.buffer() = m_phones->phones().at(row);
    if (phones.refetch().ok())
        return true;
    ErrorReporter::instance().report(MessageId::RecordRetrievalChanged, MessageArgs{phones.displayName(), {}, {}, {}});
    loadPhones(0, row);
    return false;
}

void CardForm::insertPhone()
{
    // The limit is checked against the phones listed, before any new record is primed.
    if (m_phones->phones().size() >= PhoneRecord::MaxPerCard) {
        MessageRequest full;
        full.title = QStringLiteral("Insert Phone");
        full.text =
            QStringLiteral("A card holds at most %1 phones, and this one is full.").arg(PhoneRecord::MaxPerCard);
        full.icon = MessageIcon::Exclamation;
        presentMessage(full);
        return;
    }
    PhoneFile &phones = thread().files().phone();
    phones.clearBuffer();
    phones.buffer().cardId = m_cardId;
    // The new phone's id is read from the buffer after priming and passed to the form. On any
    // level other than Benign, the list is reloaded and no form opens.
    if (phones.primeAutoInc() != Level::Benign) {
        loadPhones(0, phoneList()->currentIndex().row());
        return;
    }
    callPhoneForm(Request::Insert, phones.buffer().phoneId);
}

void CardForm::changePhone()
{
    if (loadHighlightedPhone())
        callPhoneForm(Request::Change, thread().files().phone().buffer().phoneId);
}

void CardForm::deletePhone()
{
    if (loadHighlightedPhone())
        callPhoneForm(Request::Delete, thread().files().phone().buffer().phoneId);
}

void CardForm::callPhoneForm(Request request, qint32 phoneId)
{
    // Row and highlighted id are captured now, because the list may be reloaded before the phone
    // form answers.
    const int row = phoneList()->currentIndex().row();
    const int currentRow = row;
    const qint32 highlighted = row >= 0 && row < m_phones->phones().size() ? m_phones->phones().at(row).phoneId : 0;
    // The card's own fields stay as typed while the phone form works on the phone buffer.
    takeControls();
    thread().setPendingRequest(request);
    callForm(new PhoneForm(thread()), [=, this](Response response) {
        // Nothing is reloaded when this form closed while the phone form was open.
        if (isFinished() || isCancelling())
            return;
        // A completed insert or change highlights that phone. A completed delete asks for id 0, so
        // the fallback row shows the phone after the deleted one. Any other answer keeps the phone
        // that was highlighted before.
        if (response == Response::Completed && request != Request::Delete)
            loadPhones(phoneId, currentRow);
        else
            loadPhones(response == Response::Completed ? 0 : highlighted, currentRow);
        phoneList()->setFocus();
    });
}

bool CardForm::phoneListKey(QKeyEvent *event)
{
    // Moving keys end the typed text and return false, so the view's own key handling moves the
    // highlight.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: m_locator.clear(); return false;
    default: break;
    }
    // Keys the locator does not take go on to the view; every key it does take is consumed, even
    // when there is nothing to move to.
    if (m_locator.take(event) == LocatorText::Outcome::NotMine)
        return false;
    // The priority is one character: only the first of the search text counts.
    const QList<PhoneRecord> &phones = m_phones->phones();
    if (m_locator.text().isEmpty() || phones.isEmpty())
        return true;
    const QString first = m_locator.text().left(1);
    // The first phone whose folded priority sorts at or after the typed character is highlighted,
    // or the last phone when none does. With priorities 1, 3 and 5, typing 4 highlights row 2 and
    // typing 9 also lands on row 2.
    int row = int(phones.size()) - 1;
    for (int i = 0; i < phones.size(); ++i) {
        if (SortKey::compareCodePoints(SortKey::fold(phones.at(i).priority), SortKey::fold(first)) >= 0) {
            row = i;
            break;
        }
    }
    phoneList()->setCurrentIndex(m_phones->index(row, 0));
    return true;
}

} // namespace norva
