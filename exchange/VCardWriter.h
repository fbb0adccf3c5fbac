#pragma once

// Cards as vCard 4.0 (RFC 6350), UTF-8, lines ended by CR LF and folded at 75 octets.

#include "ExchangeCard.h"

#include <QByteArray>

namespace norva {

// One card. FN and ORG carry the name, N (and a second FN where it differs from the name) the
// contact; ADR the address lines as its label; NOTE the notes; TEL each phone in the card's
// order with PREF 1, 2, ...; a phone type that maps onto a vCard type is its TYPE, and the type
// as typed goes into X-NORVA-TYPE where TYPE alone would not give it back, as the priority
// character goes into X-NORVA-PRIORITY.
QByteArray vCardOf(const ExchangeCard &card);

// The vCard type of a phone type ("Mobile" -> "cell"), empty when none fits.
QString vCardPhoneType(const QString &phoneType);
// The phone type a vCard type reads back as ("cell" -> "CELL").
QString phoneTypeOfVCard(const QString &vCardType);

} // namespace norva
