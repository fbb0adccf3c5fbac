#pragma once

// The data file of the earlier program, NorvaPBK.TPS: the tables Name and Phone in the TopSpeed
// format. Only read.

#include "ExchangeCard.h"

#include <QString>

namespace norva {

// Its name in a folder, whatever the case of the letters; empty when there is none.
QString findOldPhoneBook(const QString &folder);

// The number of cards (and of phones), or -1 with why when it is not such a file.
qsizetype countOldCards(const QString &path, QString *why, qsizetype *phones = nullptr);

// Gives every card, then every phone, numbers kept, reading the file a page at a time. A phone
// whose card is missing goes to one more card named orphanCardName(), numbered after the highest
// card and given before the first of them. False with why when the file is not a phone book of the
// earlier program (or is encrypted, or damaged beyond reading, or changed while it was read),
// or when the receiver stopped.
bool readOldPhoneBook(const QString &path, CardReceiver &to, ExchangeSummary &summary, QString *why);

} // namespace norva
