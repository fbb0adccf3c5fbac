#include "Records.h"

namespace norva {

QString cutToCapacity(const QString &text, int capacity)
{
    if (text.size() <= capacity)
        return text;
    int units = 0;
    for (int chars = 0; chars < capacity && units < text.size(); ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

void CardRecord::cutFields()
{
    name = cutToCapacity(name, NameCapacity);
    address = cutToCapacity(address, AddressCapacity);
    address2 = cutToCapacity(address2, AddressCapacity);
    address3 = cutToCapacity(address3, AddressCapacity);
    contact = cutToCapacity(contact, ContactCapacity);
    notes = cutToCapacity(notes, NotesCapacity);
}

bool CardRecord::sameContents(const CardRecord &o) const
{
    return name == o.name && address == o.address && address2 == o.address2
        && address3 == o.address3 && contact == o.contact && cardId == o.cardId && notes == o.notes;
}

void PhoneRecord::cutFields()
{
    phone = cutToCapacity(phone, PhoneCapacity);
    phoneType = cutToCapacity(phoneType, PhoneTypeCapacity);
    // STRING(1): exactly one character, a blank when none was given
    priority = priority.isEmpty() ? QStringLiteral(" ") : cutToCapacity(priority, 1);
}

bool PhoneRecord::sameContents(const PhoneRecord &o) const
{
    return cardId == o.cardId && phone == o.phone && phoneType == o.phoneType
        && priority == o.priority && phoneId == o.phoneId;
}

} // namespace norva
