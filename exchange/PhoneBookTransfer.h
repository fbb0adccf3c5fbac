#pragma once

// Cards in and out of the data file, through the data layer, one card at a time.

#include "ExchangeCard.h"

#include <functional>

namespace norva {

class ThreadFiles;

// Told of the cards and phones written so far; answers false to stop.
using TransferProgress = std::function<bool(qsizetype done, qsizetype total)>;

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

    ThreadFiles &m_files;
    bool m_keepNumbers;
    qsizetype m_total;
    TransferProgress m_progress;
    qsizetype m_done = 0;
    qsizetype m_cards = 0;
    bool m_card = false, m_phone = false, m_inTransaction = false;
    QString m_why;
};

// Reads an exchange file into the data file, all or nothing. total: cards and phones expected,
// for progress (0 when not known). False with why when nothing was added.
bool importExchangeFile(ThreadFiles &files, const QString &path, bool keepNumbers, qsizetype total,
                        const TransferProgress &progress, ExchangeSummary &summary, QString *why);
// The cards given, all or nothing.
bool addCards(ThreadFiles &files, const std::vector<ExchangeCard> &cards, bool keepNumbers, QString *why);

// Calls take with every card and its phones in the card's order, by card number, one card
// held at a time; false when reading failed (reported through the error reporter) or take
// answered false.
bool forEachCard(ThreadFiles &files, const std::function<bool(const ExchangeCard &)> &take);
// The most phones one card has.
bool mostPhonesOfACard(ThreadFiles &files, int &most);
// One card with its phones.
bool readCard(ThreadFiles &files, qint32 cardId, ExchangeCard &card);

// Writes every card of the data file to a vCard or CSV file, all or nothing; written: cards.
bool exportPhoneBook(ThreadFiles &files, const QString &path, qsizetype &written, QString *why);

} // namespace norva
