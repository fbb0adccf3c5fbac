#pragma once

#include "OldCardFile.h"

#include "data/Records.h"

#include <QList>
#include <QString>

#include <optional>

namespace norva {

// One phone entry built from a version 1.0 number.
struct ConvertedPhone {
    QString phone;     // PHN:PHONE
    QString phoneType; // PHN:PHONETYPE
    bool fax = false;  // from the old FAX field
};

// A version 1.0 card as the new files hold it: the card, and its phones in the order first
// phone, second phone, fax (numbers are given by the inserts, so that is their key order).
struct ConvertedCard {
    CardRecord card; // no number yet
    QList<ConvertedPhone> phones;
};

// The old DAT note cut into lines of 60 characters joined by CR LF: it ends before its first
// NUL, or else at its last non-blank character; every line loses its trailing blanks.
QString reflowDatNote(const QString &note);

// A phone from a number and its extension. A blank number gives none (its extension goes with
// it); a numeric extension is appended as " x12", one that starts with x as " x12" too, and
// any other word names the kind of number.
std::optional<ConvertedPhone> buildPhone(const QString &number, const QString &extension);

ConvertedCard convertOldCard(const OldCardRecord &old, OldFormat format);

// Blank in every field and in its note: nothing of it would be kept.
bool isBlankOldCard(const OldCardRecord &old);

} // namespace norva
