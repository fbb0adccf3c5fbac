#pragma once

#include "CardFile.h"
#include "PhoneFile.h"
#include "Search.h"

#include <QList>
#include <QVariantList>

namespace norva {

// A card a search found, as a list shows it.
struct FoundCard {
    qint32 cardId = 0;
    QString name;
    QString contact;
    QString phone; // the first phone in PHN:CardKey order, as the tabs show it
    QString phoneType;
    QString foundIn;    // "Notes: …the garage key…"
    QVariantList after; // where the next page starts
};

// One page of the cards a search finds, in name order, each with its first phone and where it
// matched: the cards after `after` (a found card's), at most limit. The phone buffer is left as
// it was found, so a form working on it is safe.
DriverError findCards(CardFile &cards, PhoneFile &phones, const Search::Query &query, const QVariantList &after,
                      int limit, QList<FoundCard> *found);

} // namespace norva
