#include "PhoneBookTransfer.h"

#include "ExchangeFiles.h"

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

// How often progress is told, in cards and phones written.
constexpr qsizetype ProgressStep = 256;

} // namespace

PhoneBookWriter::PhoneBookWriter(ThreadFiles &files, bool keepNumbers, qsizetype total, TransferProgress progress)
    : m_files(files), m_keepNumbers(keepNumbers), m_total(total), m_progress(std::move(progress))
{
}

PhoneBookWriter::~PhoneBookWriter()
{
    if (m_inTransaction)
        m_files.connection().rollback();
    if (m_phone)
        m_files.phone().close();
    if (m_card)
        m_files.card().close();
}

bool PhoneBookWriter::fail(const QString &text)
{
    if (m_inTransaction)
        m_files.connection().rollback();
    m_inTransaction = false;
    m_why = text;
    return false;
}

bool PhoneBookWriter::begin()
{
    m_card = m_files.card().open() == Level::Benign;
    m_phone = m_card && m_files.phone().open() == Level::Benign;
    if (!m_phone)
        return fail(QStringLiteral("the data file could not be opened"));
    if (DriverError error = m_files.connection().begin())
        return fail(QStringLiteral("the data file is busy: %1").arg(error.errorText()));
    m_inTransaction = true;
    return true;
}

bool PhoneBookWriter::step()
{
    ++m_done;
    if (m_progress && m_done % ProgressStep == 0 && !m_progress(m_done, qMax(m_total, m_done)))
        return fail(QStringLiteral("cancelled"));
    return true;
}

bool PhoneBookWriter::card(const ExchangeCard &c)
{
    if (!m_inTransaction)
        return false;
    CardFile &card = m_files.card();
    ++m_cards;
    card.clearBuffer();
    card.buffer() = c.card;
    card.buffer().rowVersion = 0;
    if (!m_keepNumbers)
        card.buffer().cardId = 0;
    if ((m_keepNumbers ? card.insertAsNumbered() : card.insert()) != Level::Benign)
        return fail(QStringLiteral("card %1 could not be added").arg(m_cards));
    const qint32 cardId = card.buffer().cardId;
    for (PhoneRecord p : c.phones) {
        p.cardId = cardId;
        if (!phone(p))
            return false;
    }
    return step();
}

bool PhoneBookWriter::phone(const PhoneRecord &p)
{
    if (!m_inTransaction)
        return false;
    PhoneFile &phone = m_files.phone();
    phone.clearBuffer();
    phone.buffer() = p;
    phone.buffer().rowVersion = 0;
    if (!m_keepNumbers)
        phone.buffer().phoneId = 0;
    if ((m_keepNumbers ? phone.insertAsNumbered() : phone.insert()) != Level::Benign)
        return fail(QStringLiteral("a phone of card %1 could not be added").arg(m_keepNumbers ? p.cardId : m_cards));
    return step();
}

bool PhoneBookWriter::commit()
{
    if (!m_inTransaction)
        return false;
    m_inTransaction = false;
    if (DriverError error = m_files.connection().commit())
        return fail(QStringLiteral("the cards could not be written: %1").arg(error.errorText()));
    if (m_progress)
        m_progress(m_done, qMax(m_total, m_done));
    return true;
}

bool importExchangeFile(ThreadFiles &files, const QString &path, bool keepNumbers, qsizetype total,
                        const TransferProgress &progress, ExchangeSummary &summary, QString *why)
{
    PhoneBookWriter writer(files, keepNumbers, total, progress);
    QString reading;
    if (!writer.begin() || !readExchangeFile(path, writer, summary, &reading) || !writer.commit()) {
        if (why)
            *why = writer.why().isEmpty() ? reading : writer.why();
        return false;
    }
    return true;
}

bool addCards(ThreadFiles &files, const std::vector<ExchangeCard> &cards, bool keepNumbers, QString *why)
{
    PhoneBookWriter writer(files, keepNumbers, 0, {});
    bool ok = writer.begin();
    for (size_t i = 0; ok && i < cards.size(); ++i)
        ok = writer.card(cards[i]);
    if (!ok || !writer.commit()) {
        if (why)
            *why = writer.why();
        return false;
    }
    return true;
}

bool forEachCard(ThreadFiles &files, const std::function<bool(const ExchangeCard &)> &take)
{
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
    ExchangeCard c;
    while (card.next() == Level::Benign) {
        c.card = card.buffer();
        c.phones.clear();
        while (havePhone && phone.buffer().cardId < c.card.cardId)
            havePhone = phone.next() == Level::Benign;
        while (havePhone && phone.buffer().cardId == c.card.cardId) {
            c.phones.push_back(phone.buffer());
            havePhone = phone.next() == Level::Benign;
        }
        if (!take(c))
            return false;
    }
    return card.lastError() == 0 || card.lastError() == DriverCode::RecordNotAvailable;
}

bool mostPhonesOfACard(ThreadFiles &files, int &most)
{
    most = 0;
    OpenFiles open(files);
    if (!open.ok())
        return false;
    PhoneFile &phone = files.phone();
    phone.setReadAhead(512);
    if (phone.setOrder(PhoneFile::CardKey, SeekFrom::Start) != Level::Benign)
        return false;
    qint32 cardId = 0;
    int run = 0;
    while (phone.next() == Level::Benign) {
        run = phone.buffer().cardId == cardId ? run + 1 : 1;
        cardId = phone.buffer().cardId;
        most = qMax(most, run);
    }
    return phone.lastError() == 0 || phone.lastError() == DriverCode::RecordNotAvailable;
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

bool exportPhoneBook(ThreadFiles &files, const QString &path, qsizetype &written, QString *why)
{
    written = 0;
    auto unreadable = [&] {
        if (why)
            *why = QStringLiteral("the data file could not be read");
        return false;
    };
    int phones = 0;
    if (exchangeKindOf(path) == ExchangeKind::Csv && !mostPhonesOfACard(files, phones))
        return unreadable();
    ExchangeFileWriter out;
    if (!out.open(path, phones, why))
        return false;
    if (!forEachCard(files, [&](const ExchangeCard &c) {
            ++written;
            out.write(c);
            return true;
        }))
        return unreadable();
    return out.commit(why);
}

} // namespace norva
