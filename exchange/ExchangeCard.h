#pragma once

// A card with its phones as it moves in from another program's file or out to one.

#include "data/Records.h"

#include <QList>
#include <QString>

#include <vector>

namespace norva {

struct ExchangeCard {
    CardRecord card;                 // cardId 0 when the source has no numbers
    std::vector<PhoneRecord> phones; // in the card's order (PHN:CardKey)
};

// What a source gave: its cards, and what could not be read.
struct ExchangeBatch {
    std::vector<ExchangeCard> cards;
    QList<int> skippedLines;  // line numbers (from 1) of rows or cards that could not be read
    int orphanPhones = 0;     // phones whose card was missing, kept under a card of their own
    int blankCards = 0;       // cards blank in both name and contact

    qsizetype phoneCount() const;
    // "12 cards and 30 phones; 2 rows could not be read (lines 4, 9)".
    QString summary() const;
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
