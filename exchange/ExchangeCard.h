#pragma once

// A card with its phones as it moves in from another program's file or out to one, and what
// receives such cards one at a time while a file is read.

#include "data/Counted.h"
#include "data/Records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace norva {

struct ExchangeCard {
    CardRecord card;                 // cardId 0 when the source has no numbers
    std::vector<PhoneRecord> phones; // in the card's order (PHN:CardKey)
};

constexpr int MaxPhonesPerCard = PhoneRecord::MaxPerCard;

// What a source gave, counted while it is read.
struct ExchangeSummary {
    qsizetype cards = 0;
    qsizetype phones = 0;
    QList<int> skippedLines;       // line numbers (from 1) of rows or cards that could not be read
    int orphanPhones = 0;          // phones whose card was missing, kept under a card of their own
    int blankCards = 0;            // cards blank in both name and contact
    int toNotes = 0;               // values without a place on the card, kept in its Notes
    int notesFull = 0;             // such values, or notes, that did not fit in the Notes
    int tooLong = 0;               // values longer than any card holds, left out
    qsizetype phonesOverLimit = 0; // phones past MaxPhonesPerCard of a card, left out
    qsizetype duplicates = 0;      // cards already in the phone book, left out
    qint64 unreadableRecords = 0;  // records a damaged earlier phone book could not give

    // "12 cards and 30 phones, 3 values kept in Notes; 2 entries could not be read (lines 4, 9)".
    QString summary() const;
    // The question before an import, one sentence: "Add 500 cards and 500 phones to the phone
    // book, leaving out line 3, which could not be read?"
    QString question() const;
    // Every record was read and every value kept.
    bool complete() const;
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
    QHash<qint32, int> m_phonesOf; // by card number, for sources that give phones apart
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
// Text of a fixed-length field of the earlier program: as singleLine, but only the trailing
// padding goes; leading blanks are part of what was typed.
QString storedLine(const QString &text, int capacity);
// Notes from another program: any line break becomes CR LF, the notes' text rule applies,
// cut at the capacity (counted into the summary when given).
QString importedNotes(const QString &text, ExchangeSummary *summary = nullptr);

// A value another program keeps and a card has no place for ("E-mail", "Web", "Birthday",
// "Title", "Organization"), added to the card's Notes as a line "E-mail: value" while it fits;
// the summary counts it either way. The blank after the colon is a no-break space: that is how
// an export knows the lines it may give back as what they were.
void addToNotes(CardRecord &card, const QString &label, const QString &value, ExchangeSummary &summary);
// The label and value of such a line; false for any other line.
bool notesValue(const QString &line, QString &label, QString &value);

} // namespace norva
