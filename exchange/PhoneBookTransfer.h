#pragma once

// Cards in and out of the data file, through the data layer.

#include "ExchangeCard.h"

#include <functional>

namespace norva {

class ThreadFiles;

// Told of the cards done so far; answers false to stop.
using TransferProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Adds the cards and their phones in one transaction: all or, when a write fails or progress
// says stop, none. keepNumbers: cards and phones keep the numbers they have (the earlier
// program's file); else they are numbered after the highest in the file. Failures have been
// reported through the error reporter; why says what happened.
bool addCards(ThreadFiles &files, const ExchangeBatch &batch, bool keepNumbers, const TransferProgress &progress,
              QString *why);

// Every card with its phones in the card's order, by card number; false when reading failed
// (reported through the error reporter).
bool readAllCards(ThreadFiles &files, std::vector<ExchangeCard> &cards);
// One card with its phones.
bool readCard(ThreadFiles &files, qint32 cardId, ExchangeCard &card);

} // namespace norva
