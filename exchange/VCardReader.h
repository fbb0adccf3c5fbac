#pragma once

// vCard files of versions 2.1, 3.0 and 4.0: several cards a file, folded lines,
// quoted-printable values and the character sets of 2.1.

#include "ExchangeCard.h"
#include "TextDecoding.h"

class QIODevice;

namespace norva {

// Gives every card that can be read, one at a time as it is read, new cards without numbers; a
// card that is broken (a line that is no property, no END) is skipped and its first line
// counted into the summary. ORG gives the name and FN or N the contact when both are there;
// otherwise FN (or N) is the name. False when the receiver stopped.
bool readVCards(QIODevice &in, TextEncoding encoding, CardReceiver &to, ExchangeSummary &summary);

} // namespace norva
