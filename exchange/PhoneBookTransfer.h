#pragma once

// Cards in and out of the data file, through the data layer, one card at a time.

#include "ExchangeCard.h"

#include "data/Level.h"

#include <QSet>

#include <functional>

namespace norva {

class FileManager;
class TableFile;
class ThreadFiles;

// Told of the cards and phones written so far; answers false to stop.
using TransferProgress = std::function<bool(qsizetype done, qsizetype total)>;

// The cards of the phone book by what they hold (name, contact, addresses, phones), to leave
// out a card that an import would add a second time.
class KnownCards {
public:
    // Reads the phone book; false when it cannot be read (reported).
    bool read(ThreadFiles &files);
    bool contains(const ExchangeCard &card) const { return !m_cards.isEmpty() && m_cards.contains(key(card)); }

private:
    static size_t key(const ExchangeCard &card);
    QSet<size_t> m_cards;
};

// Counts what a reading would leave out as known, and passes the rest on.
class LeavingOutKnown : public CardReceiver {
public:
    LeavingOutKnown(CardReceiver &to, const KnownCards &known) : m_to(to), m_known(known) {}
    bool card(const ExchangeCard &card) override;
    bool phone(const PhoneRecord &phone) override { return m_to.phone(phone); }
    qsizetype cards() const { return m_cards; }
    qsizetype phones() const { return m_phones; }

private:
    CardReceiver &m_to;
    const KnownCards &m_known;
    qsizetype m_cards = 0, m_phones = 0;
};

// Adds the cards and phones it receives in one transaction: all or, when a write fails or
// progress says stop, none. keepNumbers: cards and phones keep the numbers they have (the
// earlier program's file); else they are numbered after the highest in the file. Failures
// have been reported through the error reporter; why() says what happened.
class PhoneBookWriter : public CardReceiver {
public:
    // total: cards and phones to come, for progress.
    PhoneBookWriter(ThreadFiles &files, bool keepNumbers, qsizetype total, TransferProgress progress);
    ~PhoneBookWriter() override; // rolls back what was not committed
    PhoneBookWriter(const PhoneBookWriter &) = delete;
    PhoneBookWriter &operator=(const PhoneBookWriter &) = delete;

    bool begin();
    bool card(const ExchangeCard &card) override;
    bool phone(const PhoneRecord &phone) override;
    bool commit();
    const QString &why() const { return m_why; }

private:
    bool fail(const QString &text);
    bool step();
    // Adds the buffer under next, and moves next on.
    Level add(TableFile &file, qint64 &next);
    static QString reason(const FileManager &file);

    ThreadFiles &m_files;
    bool m_keepNumbers;
    qsizetype m_total;
    TransferProgress m_progress;
    qsizetype m_done = 0;
    qsizetype m_cards = 0;
    qint64 m_nextCard = 0, m_nextPhone = 0; // without keepNumbers
    bool m_card = false, m_phone = false, m_inTransaction = false;
    QString m_why;
};

// Reads an exchange file into the data file, all or nothing. total: cards and phones expected,
// for progress (0 when not known). Cards identical to one in the phone book before are left
// out and counted, unless all. False with why when nothing was added.
bool importExchangeFile(ThreadFiles &files, const QString &path, bool keepNumbers, qsizetype total,
                        const TransferProgress &progress, ExchangeSummary &summary, QString *why, bool all = false);
// Reads an exchange file without adding it: what an import would add and leave out.
bool countExchangeFile(ThreadFiles &files, const QString &path, ExchangeSummary &summary, QString *why,
                       bool all = false);
// The cards given, all or nothing.
bool addCards(ThreadFiles &files, const std::vector<ExchangeCard> &cards, bool keepNumbers, QString *why);

// What a reading of every card could not read from a damaged file.
struct UnreadRecords {
    qint64 cards = 0;
    qint64 phones = 0;
    bool any() const { return cards > 0 || phones > 0; }
    QString text() const; // "3 phones", "1 card and 2 phones"
};

// Calls take with every card and its phones in the card's order, by card number, one card
// held at a time; false when the file could not be read (reported through the error reporter)
// or take answered false. With unread, what can be read is given and the rest counted there;
// without it, anything left unread is a failure.
bool forEachCard(ThreadFiles &files, const std::function<bool(const ExchangeCard &)> &take,
                 UnreadRecords *unread = nullptr);
// The most phones one card has.
bool mostPhonesOfACard(ThreadFiles &files, int &most);
// One card with its phones.
bool readCard(ThreadFiles &files, qint32 cardId, ExchangeCard &card);

// Writes every card of the data file to a vCard or CSV file, all or nothing; written: cards.
// With unread, a damaged data file gives what can be read and counts the rest there; without
// it, such a file is not written.
bool exportPhoneBook(ThreadFiles &files, const QString &path, qsizetype &written, QString *why,
                     UnreadRecords *unread = nullptr);

} // namespace norva
