#include "PhoneBookTransfer.h"

#include "data/ThreadFiles.h"

namespace norva {

namespace {

// Opens both files for the scope of one transfer.
class OpenFiles {
public:
    explicit OpenFiles(ThreadFiles &files) : m_files(files)
    {
        m_card = files.card().open() == Level::Benign;
        m_phone = m_card && files.phone().open() == Level::Benign;
    }
    ~OpenFiles()
    {
        if (m_phone)
            m_files.phone().close();
        if (m_card)
            m_files.card().close();
    }
    bool ok() const { return m_card && m_phone; }

private:
    ThreadFiles &m_files;
    bool m_card = false;
    bool m_phone = false;
};

} // namespace

bool addCards(ThreadFiles &files, const ExchangeBatch &batch, bool keepNumbers, const TransferProgress &progress,
              QString *why)
{
    auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    OpenFiles open(files);
    if (!open.ok())
        return fail(QStringLiteral("the data file could not be opened"));
    if (DriverError error = files.connection().begin(TransactionStartTimeout))
        return fail(QStringLiteral("the data file is busy: %1").arg(error.errorText()));
    CardFile &card = files.card();
    PhoneFile &phone = files.phone();
    const qsizetype total = qsizetype(batch.cards.size());
    for (qsizetype i = 0; i < total; ++i) {
        const ExchangeCard &c = batch.cards[size_t(i)];
        card.clearBuffer();
        card.buffer() = c.card;
        card.buffer().rowVersion = 0;
        if (!keepNumbers)
            card.buffer().cardId = 0;
        if ((keepNumbers ? card.insertAsNumbered() : card.insert()) != Level::Benign) {
            files.connection().rollback();
            return fail(QStringLiteral("card %1 could not be added").arg(i + 1));
        }
        const qint32 cardId = card.buffer().cardId;
        for (const PhoneRecord &p : c.phones) {
            phone.clearBuffer();
            phone.buffer() = p;
            phone.buffer().rowVersion = 0;
            phone.buffer().cardId = cardId;
            if (!keepNumbers)
                phone.buffer().phoneId = 0;
            if ((keepNumbers ? phone.insertAsNumbered() : phone.insert()) != Level::Benign) {
                files.connection().rollback();
                return fail(QStringLiteral("a phone of card %1 could not be added").arg(i + 1));
            }
        }
        if (progress && (i % 256 == 255 || i + 1 == total) && !progress(i + 1, total)) {
            files.connection().rollback();
            return fail(QStringLiteral("cancelled"));
        }
    }
    if (DriverError error = files.connection().commit())
        return fail(QStringLiteral("the cards could not be written: %1").arg(error.errorText()));
    return true;
}

bool readAllCards(ThreadFiles &files, std::vector<ExchangeCard> &cards)
{
    cards.clear();
    OpenFiles open(files);
    if (!open.ok())
        return false;
    CardFile &card = files.card();
    PhoneFile &phone = files.phone();
    // Cards by number and phones by card, read side by side.
    card.setReadAhead(512);
    phone.setReadAhead(512);
    if (card.setOrder(CardFile::IdKey, SeekFrom::Start) != Level::Benign
        || phone.setOrder(PhoneFile::CardKey, SeekFrom::Start) != Level::Benign)
        return false;
    bool havePhone = phone.next() == Level::Benign;
    while (card.next() == Level::Benign) {
        ExchangeCard c;
        c.card = card.buffer();
        while (havePhone && phone.buffer().cardId < c.card.cardId)
            havePhone = phone.next() == Level::Benign;
        while (havePhone && phone.buffer().cardId == c.card.cardId) {
            c.phones.push_back(phone.buffer());
            havePhone = phone.next() == Level::Benign;
        }
        cards.push_back(std::move(c));
    }
    return card.lastError() == 0 || card.lastError() == DriverCode::RecordNotAvailable;
}

bool readCard(ThreadFiles &files, qint32 cardId, ExchangeCard &card)
{
    OpenFiles open(files);
    if (!open.ok())
        return false;
    files.card().clearBuffer();
    files.card().buffer().cardId = cardId;
    if (files.card().refetch())
        return false;
    card.card = files.card().buffer();
    card.phones.clear();
    if (files.phone().setOrderAtCard(cardId) != Level::Benign)
        return false;
    while (files.phone().next() == Level::Benign && files.phone().buffer().cardId == cardId)
        card.phones.push_back(files.phone().buffer());
    return true;
}

} // namespace norva
