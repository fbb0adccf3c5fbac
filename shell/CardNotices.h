#pragma once

// What one feature tells the card lists of another without including it: cards or phones
// changed elsewhere in the program (an import) or by another station (the browse passes on its
// connection's ChangeWatch), so an open list re-reads its rows.

#include <QObject>

namespace norva {

class CardNotices : public QObject {
    Q_OBJECT
public:
    static CardNotices &instance();

    void announceCardsChanged() { emit cardsChanged(); }

signals:
    void cardsChanged();
};

} // namespace norva
