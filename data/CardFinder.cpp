/*
 * Runs one search page through the connection and turns each found row into a FoundCard, reading
 * up to the allowed number of phones per card through the phone file's card order.
 */
#include "CardFinder.h"

namespace norva {

DriverError findCards(CardFile &cards, PhoneFile &phones, const Search::Query &query, const QVariantList &after,
                      int limit, QList<FoundCard> *found)
{
    QList<QVariantList> rows;
    Connection &connection = cards.connection();
    // The read scope lasts for the whole page, phone reads included.
    ReadScope reads(connection);
    if (DriverError error = connection.findCards(query, after, limit, &rows))
        return error;
    // Saved only after the search succeeds; an error returns before the buffer is touched.
    const PhoneRecord saved = phones.buffer();
    // The record columns lead in every layout: CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES.
    for (const QVariantList &row : std::as_const(rows)) {
        Search::CardText card{row.value(1).toString(),
                              row.value(2).toString(),
                              row.value(3).toString(),
                              row.value(4).toString(),
                              row.value(5).toString(),
                              row.value(6).toString(),
                              {}};
        FoundCard hit;
        hit.cardId = qint32(row.value(0).toLongLong());
        hit.name = card.name;
        hit.contact = card.contact;
        // The whole row is kept so that the next page can start after it.
        hit.after = row;
        phones.setOrderAtCard(hit.cardId);
        // Stops at MaxPerCard, at the end of the phones, or at the first phone of another card.
        while (card.phones.size() < PhoneRecord::MaxPerCard && phones.next() == Level::Benign
               && phones.buffer().cardId == hit.cardId)
            card.phones.append({phones.buffer().phone, phones.buffer().phoneType});
        if (!card.phones.isEmpty()) {
            hit.phone = card.phones.first().number;
            hit.phoneType = card.phones.first().type;
        }
        hit.foundIn = Search::foundIn(query, card);
        found->append(hit);
    }
    phones.buffer() = saved;
    return {};
}

} // namespace norva
