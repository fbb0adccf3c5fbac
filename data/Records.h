#pragma once

#include <QString>
#include <QtGlobal>

namespace norva {

// Cuts text at a capacity counted in characters (code points), never inside a surrogate pair.
QString cutToCapacity(const QString &text, int capacity);
// True when text is empty or spaces only.
bool isBlank(const QString &text);

// CARD: one card of the phone book (table Name).
struct CardRecord {
    static constexpr int NameCapacity = 40;
    static constexpr int AddressCapacity = 30;
    static constexpr int ContactCapacity = 30;
    static constexpr int NotesCapacity = 4096;

    QString name;      // CARD:NAME
    QString address;   // CARD:ADDRESS
    QString address2;  // CARD:ADDRESS2
    QString address3;  // CARD:ADDRESS3
    QString contact;   // CARD:CONTACT
    qint32 cardId = 0; // CARD:CARDID
    QString notes;     // CARD:NOTES, lines end in CR LF

    // Version of the stored row this buffer was read from; an update only succeeds over it.
    qint64 rowVersion = 0;

    void clear() { *this = CardRecord{}; }
    void cutFields();
    bool sameContents(const CardRecord &other) const;
};

// PHN: one phone of a card (table Phone).
struct PhoneRecord {
    static constexpr int PhoneCapacity = 30;
    static constexpr int PhoneTypeCapacity = 10;
    // The most phones a card holds, whatever adds them: a card with more could not be shown,
    // printed or exported in proportion.
    static constexpr int MaxPerCard = 1000;

    qint32 cardId = 0;                      // PHN:CARDID
    QString phone;                          // PHN:PHONE
    QString phoneType;                      // PHN:PHONETYPE
    QString priority = QStringLiteral(" "); // PHN:PRIORITY, STRING(1): always one character
    qint32 phoneId = 0;                     // PHN:PHONEID

    qint64 rowVersion = 0;

    void clear() { *this = PhoneRecord{}; }
    void cutFields();
    bool sameContents(const PhoneRecord &other) const;
};

} // namespace norva
