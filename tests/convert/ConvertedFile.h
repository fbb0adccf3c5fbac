#pragma once

#include "data/ThreadFiles.h"

#include <QStringList>

namespace norva::test {

// What landed in the data file, one line a card in number order, its phones after it:
// "name|address|address2|address3|contact|notes" then "  phone|type|priority".
inline QStringList convertedContents(ThreadFiles &files)
{
    QStringList lines;
    CardFile &card = files.card();
    PhoneFile &phone = files.phone();
    card.setOrder(CardFile::IdKey, SeekFrom::Start);
    QList<CardRecord> cards;
    while (card.next() == Level::Benign)
        cards << card.buffer();
    for (const CardRecord &c : cards) {
        lines << QStringList{c.name, c.address, c.address2, c.address3, c.contact, c.notes}.join(u'|');
        phone.setOrderAtCard(c.cardId);
        while (phone.next() == Level::Benign && phone.buffer().cardId == c.cardId) {
            const PhoneRecord &p = phone.buffer();
            lines << QStringLiteral("  ") + QStringList{p.phone, p.phoneType, p.priority}.join(u'|');
        }
    }
    return lines;
}

} // namespace norva::test
