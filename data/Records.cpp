/*
 * Fits card and phone buffers to their column capacities before they are stored, and compares two
 * buffers field by field.
 */
#include "Records.h"
#include "TextRule.h"

namespace norva {

QString cutToCapacity(const QString &text, int capacity)
{
    if (text.size() <= capacity)
        return text;
    // Counts code points, not UTF-16 units. Example: capacity 2 over "a", a surrogate pair, "b" (4
    // units) gives units 1 and then 3, so the result keeps "a" and the whole pair. A high
    // surrogate at the very end counts as one.
    int units = 0;
    for (int chars = 0; chars < capacity && units < text.size(); ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

bool isBlank(const QString &text)
{
    // Empty text has no character to fail the test, so it counts as blank.
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

void CardRecord::cutFields()
{
    name = cutToCapacity(singleLineText(name), NameCapacity);
    address = cutToCapacity(singleLineText(address), AddressCapacity);
    address2 = cutToCapacity(singleLineText(address2), AddressCapacity);
    address3 = cutToCapacity(singleLineText(address3), AddressCapacity);
    contact = cutToCapacity(singleLineText(contact), ContactCapacity);
    notes = cutToCapacity(notesText(notes), NotesCapacity);
}

// rowVersion is left out, so a buffer reread at a newer version still compares equal when its
// fields are unchanged.
bool CardRecord::sameContents(const CardRecord &o) const
{
    return name == o.name && address == o.address && address2 == o.address2 && address3 == o.address3
        && contact == o.contact && cardId == o.cardId && notes == o.notes;
}

void PhoneRecord::cutFields()
{
    phone = cutToCapacity(singleLineText(phone), PhoneCapacity);
    phoneType = cutToCapacity(singleLineText(phoneType), PhoneTypeCapacity);
    // STRING(1): exactly one character, a blank when none was given
    priority = singleLineText(priority);
    // An empty priority becomes a blank, so the stored value is never empty.
    priority = priority.isEmpty() ? QStringLiteral(" ") : cutToCapacity(priority, 1);
}

bool PhoneRecord::sameContents(const PhoneRecord &o) const
{
    return cardId == o.cardId && phone == o.phone && phoneType == o.phoneType && priority == o.priority
        && phoneId == o.phoneId;
}

} // namespace norva
