#pragma once

// A card with its phones as it moves in from another program's file or out to one, and what
// receives such cards one at a time while a file is read.

#include "data/Records.h"

#include <QList>
#include <QString>

#include <vector>

namespace norva {

struct ExchangeCard {
    CardRecord card;                 // cardId 0 when the source has no numbers
    std::vector<PhoneRecord> phones; // in the card's order (PHN:CardKey)
};

// What a source gave, counted while it is read.
struct ExchangeSummary {
    qsizetype cards = 0;
    qsizetype phones = 0;
    QList<int> skippedLines;  // line numbers (from 1) of rows or cards that could not be read
    int orphanPhones = 0;     // phones whose card was missing, kept under a card of their own
    int blankCards = 0;       // cards blank in both name and contact
    qint64 unreadableRecords = 0; // records a damaged earlier phone book could not give

    // "12 cards and 30 phones; 2 rows could not be read (lines 4, 9)".
    QString summary() const;
};

// Takes the cards of a source one at a time, so that no more than one is held while a file of
// any size is read.
class CardReceiver {
public:
    virtual ~CardReceiver() = default;
    // A card with the phones it holds; false to stop reading.
    virtual bool card(const ExchangeCard &card) = 0;
    // A phone of a card given before, with the numbers of the source: the earlier program's file
    // gives its phones after all its cards. False to stop reading.
    virtual bool phone(const PhoneRecord &phone) = 0;
};

// Passes cards on and counts them into a summary, as every reader does.
class CountingReceiver : public CardReceiver {
public:
    CountingReceiver(CardReceiver &to, ExchangeSummary &summary) : m_to(to), m_summary(summary) {}
    bool card(const ExchangeCard &card) override;
    bool phone(const PhoneRecord &phone) override;

private:
    CardReceiver &m_to;
    ExchangeSummary &m_summary;
};

// Takes nothing: for counting a source before it is written.
class NoReceiver : public CardReceiver {
public:
    bool card(const ExchangeCard &) override { return true; }
    bool phone(const PhoneRecord &) override { return true; }
};

// Keeps every card with its phones: for a few cards, such as one card exported.
class CardList : public CardReceiver {
public:
    std::vector<ExchangeCard> cards;
    bool card(const ExchangeCard &card) override;
    bool phone(const PhoneRecord &phone) override; // under the card of its number
};

// The name of the card that holds phones whose card is missing.
QString orphanCardName();

// Text from another program made fit for a single-line field: line breaks and tabs become
// blanks, the text rule of every field applies, ends trimmed, cut at the capacity.
QString singleLine(const QString &text, int capacity);
// Notes from another program: any line break becomes CR LF, the notes' text rule applies,
// cut at the capacity.
QString importedNotes(const QString &text);

} // namespace norva
