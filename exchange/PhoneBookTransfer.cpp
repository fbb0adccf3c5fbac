#include "PhoneBookTransfer.h"

#include "ExchangeFiles.h"

#include "data/ThreadFiles.h"

#include <QStringList>

#include <deque>
#include <limits>
#include <map>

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

QString PhoneBookWriter::reason(const FileManager &file)
{
    const QString text = file.lastErrorText().isEmpty() ? driverErrorText(file.lastError()) : file.lastErrorText();
    return file.lastError() == DriverCode::AccessDenied
        ? QStringLiteral("the data file cannot be written (%1)").arg(text)
        : text;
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
    if (DriverError error = m_files.connection().beginAdding()) {
        if (error.code == DriverCode::RecordIsAlreadyHeld)
            return fail(QStringLiteral("the data file is busy: %1").arg(error.errorText()));
        return fail(QStringLiteral("the data file cannot be written: %1").arg(error.errorText()));
    }
    if (m_files.card().openMode() == OpenMode::ReadOnly || m_files.phone().openMode() == OpenMode::ReadOnly)
        return fail(
            QStringLiteral("the data file cannot be written: %1").arg(driverErrorText(DriverCode::AccessDenied)));
    m_inTransaction = true;
    if (!m_keepNumbers) {
        // The transaction keeps every other station from adding: the numbers go on from the
        // highest ones, read once, rather than looked up again for every row.
        DriverError error;
        m_nextCard = m_files.card().lastNumber(&error) + 1;
        m_nextPhone = m_nextCard > 0 ? m_files.phone().lastNumber(&error) + 1 : 0;
        if (m_nextCard <= 0 || m_nextPhone <= 0)
            return fail(QStringLiteral("the data file could not be read: %1").arg(error.errorText()));
    }
    return true;
}

Level PhoneBookWriter::add(TableFile &file, qint64 &next)
{
    // Past the last number the file's own numbering says that the numbers have run out.
    if (next > std::numeric_limits<qint32>::max())
        return file.insert();
    const Level level = file.insertAsNumbered();
    if (level == Level::Benign)
        ++next;
    return level;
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
        card.buffer().cardId = qint32(qMin<qint64>(m_nextCard, std::numeric_limits<qint32>::max()));
    if ((m_keepNumbers ? card.insertAsNumbered() : add(card, m_nextCard)) != Level::Benign)
        return fail(QStringLiteral("card %1 could not be added: %2").arg(m_cards).arg(reason(card)));
    const qint32 cardId = card.buffer().cardId;
    const size_t phones = qMin(c.phones.size(), size_t(PhoneRecord::MaxPerCard));
    for (size_t i = 0; i < phones; ++i) {
        PhoneRecord p = c.phones[i];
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
        phone.buffer().phoneId = qint32(qMin<qint64>(m_nextPhone, std::numeric_limits<qint32>::max()));
    if ((m_keepNumbers ? phone.insertAsNumbered() : add(phone, m_nextPhone)) != Level::Benign)
        return fail(QStringLiteral("a phone of card %1 could not be added: %2")
                        .arg(m_keepNumbers ? p.cardId : m_cards)
                        .arg(reason(phone)));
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

size_t KnownCards::key(const ExchangeCard &c)
{
    // The phones in any order: the file's order and the phone book's may differ.
    QStringList phones;
    for (const PhoneRecord &p : c.phones)
        phones << p.phone + u'\x1f' + p.phoneType;
    phones.sort();
    const QStringList fields{c.card.name, c.card.contact, c.card.address, c.card.address2, c.card.address3};
    return qHash(fields.join(u'\x1e') + u'\x1d' + phones.join(u'\x1e'));
}

bool KnownCards::read(ThreadFiles &files)
{
    m_cards.clear();
    return forEachCard(files, [&](const ExchangeCard &c) {
        m_cards.insert(key(c));
        return true;
    });
}

bool LeavingOutKnown::card(const ExchangeCard &card)
{
    if (m_known.contains(card)) {
        ++m_cards;
        m_phones += qsizetype(card.phones.size());
        return true;
    }
    return m_to.card(card);
}

namespace {

// The file read into to, leaving out known cards unless all; the summary counts what goes on.
bool readLeavingOut(ThreadFiles &files, const QString &path, CardReceiver &to, ExchangeSummary &summary, QString *why,
                    bool all)
{
    KnownCards known;
    if (!all && !known.read(files)) {
        if (why)
            *why = QStringLiteral("the data file could not be read");
        return false;
    }
    LeavingOutKnown sieve(to, known);
    const bool read = readExchangeFile(path, sieve, summary, why);
    summary.duplicates = sieve.cards();
    summary.cards -= sieve.cards();
    summary.phones -= sieve.phones();
    return read;
}

} // namespace

bool importExchangeFile(ThreadFiles &files, const QString &path, bool keepNumbers, qsizetype total,
                        const TransferProgress &progress, ExchangeSummary &summary, QString *why, bool all)
{
    PhoneBookWriter writer(files, keepNumbers, total, progress);
    QString reading;
    // The earlier program's file fills only an empty phone book: nothing to compare with.
    if (!writer.begin() || !readLeavingOut(files, path, writer, summary, &reading, all || keepNumbers)
        || !writer.commit()) {
        if (why)
            *why = writer.why().isEmpty() ? reading : writer.why();
        return false;
    }
    return true;
}

bool countExchangeFile(ThreadFiles &files, const QString &path, ExchangeSummary &summary, QString *why, bool all)
{
    NoReceiver nothing;
    return readLeavingOut(files, path, nothing, summary, why,
                          all || exchangeKindOf(path) == ExchangeKind::OldPhoneBook);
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

QString UnreadRecords::text() const
{
    QStringList parts;
    if (cards > 0)
        parts << counted(cards, "card", "cards");
    if (phones > 0 || cards == 0)
        parts << counted(phones, "phone", "phones");
    return parts.join(QStringLiteral(" and "));
}

namespace {

// The phones of the data file in card order, given card by card as the cards come. A damaged
// phone key can give a phone out of its place: that phone waits for its card instead of
// holding back every phone behind it, and a key that cannot be read any further is left for
// a lookup per card.
class PhoneStream {
public:
    // expected: the phones the file holds, -1 when not known.
    PhoneStream(PhoneFile &file, qint64 expected) : m_file(file), m_expected(expected) {}

    bool start() { return m_file.setOrder(PhoneFile::CardKey, SeekFrom::Start) == Level::Benign; }

    void phonesOf(qint32 cardId, std::vector<PhoneRecord> &out)
    {
        if (auto early = m_early.find(cardId); early != m_early.end()) {
            out = std::move(early->second);
            m_early.erase(early);
        }
        if (m_broken && m_ahead.empty()) {
            lookUp(cardId, out);
            return;
        }
        while (fill(1)) {
            const qint32 head = m_ahead.front().cardId;
            if (head == cardId) {
                add(out, m_ahead.front());
            } else if (head < cardId) {
                ++m_late; // its card has gone by, or there is none
            } else if (inOrderAhead()) {
                break; // the phones of a later card
            } else {
                m_early[head].push_back(m_ahead.front());
            }
            m_ahead.pop_front();
        }
        if (m_broken)
            lookUp(cardId, out);
    }

    // Phones read but never given: their card came before them, or never.
    qsizetype notGiven() const
    {
        qsizetype waiting = 0;
        for (const auto &e : m_early)
            waiting += qsizetype(e.second.size());
        return m_late + waiting;
    }

private:
    // At least n phones ahead, unless the phones are at their end.
    bool fill(size_t n)
    {
        while (m_ahead.size() < n && !m_ended) {
            if (m_file.next() == Level::Benign) {
                m_ahead.push_back(m_file.buffer());
                ++m_read;
            } else {
                // A key that ends before all phones are read has lost some of them: the cards
                // still to come look their phones up one by one.
                m_ended = true;
                m_broken = (m_file.lastError() != 0 && m_file.lastError() != DriverCode::RecordNotAvailable)
                    || (m_expected >= 0 && m_read < m_expected);
            }
        }
        return m_ahead.size() >= n;
    }

    // Whether the next phones keep the order from the head on: a phone among them that goes back
    // shows the head out of its place.
    bool inOrderAhead()
    {
        constexpr size_t Window = 16;
        fill(Window);
        for (size_t i = 1; i < m_ahead.size() && i < Window; ++i) {
            if (m_ahead[i].cardId < m_ahead[i - 1].cardId)
                return false;
        }
        return true;
    }

    static void add(std::vector<PhoneRecord> &out, const PhoneRecord &phone)
    {
        // A damaged key can give a phone twice.
        for (const PhoneRecord &p : out)
            if (p.phoneId == phone.phoneId)
                return;
        out.push_back(phone);
    }

    void lookUp(qint32 cardId, std::vector<PhoneRecord> &out)
    {
        if (m_file.setOrderAtCard(cardId) != Level::Benign)
            return;
        while (m_file.next() == Level::Benign && m_file.buffer().cardId == cardId)
            add(out, m_file.buffer());
    }

    PhoneFile &m_file;
    qint64 m_expected;
    qint64 m_read = 0;
    std::deque<PhoneRecord> m_ahead;
    std::map<qint32, std::vector<PhoneRecord>> m_early;
    qsizetype m_late = 0;
    bool m_ended = false;
    bool m_broken = false;
};

} // namespace

bool forEachCard(ThreadFiles &files, const std::function<bool(const ExchangeCard &)> &take, UnreadRecords *unread)
{
    OpenFiles open(files);
    if (!open.ok())
        return false;
    CardFile &card = files.card();
    PhoneFile &phone = files.phone();
    // What the file holds, to tell what could not be read.
    const qint64 cardsHeld = card.recordCount();
    const qint64 phonesHeld = phone.recordCount();
    // Cards by number and phones by card, read side by side.
    card.setReadAhead(512);
    phone.setReadAhead(512);
    PhoneStream phones(phone, phonesHeld);
    if (card.setOrder(CardFile::IdKey, SeekFrom::Start) != Level::Benign || !phones.start())
        return false;
    qsizetype cardsGiven = 0, phonesGiven = 0;
    ExchangeCard c;
    while (card.next() == Level::Benign) {
        c.card = card.buffer();
        c.phones.clear();
        phones.phonesOf(c.card.cardId, c.phones);
        if (c.card.rowVersion < FirstVersion) {
            // Still being entered on a form, or left by a station that stopped: no card yet,
            // and nothing lost.
            ++cardsGiven;
            phonesGiven += qsizetype(c.phones.size());
            continue;
        }
        ++cardsGiven;
        phonesGiven += qsizetype(c.phones.size());
        if (!take(c))
            return false;
    }
    UnreadRecords lost;
    const bool cardsEnded = card.lastError() == 0 || card.lastError() == DriverCode::RecordNotAvailable;
    if (!cardsEnded)
        lost.cards = qMax<qint64>(1, cardsHeld - cardsGiven);
    lost.phones = phonesHeld >= 0 ? qMax<qint64>(0, phonesHeld - phonesGiven) : phones.notGiven();
    if (unread)
        *unread = lost;
    // Without a place to tell it, anything not read is a failure.
    return unread || (lost.cards == 0 && lost.phones == 0);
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

bool exportPhoneBook(ThreadFiles &files, const QString &path, qsizetype &written, QString *why, UnreadRecords *unread)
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
    if (!forEachCard(
            files,
            [&](const ExchangeCard &c) {
                ++written;
                out.write(c);
                return true;
            },
            unread))
        return unreadable();
    return out.commit(why);
}

} // namespace norva
