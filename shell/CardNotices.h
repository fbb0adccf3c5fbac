#pragma once

// What one feature tells the card lists of another without including it: cards changed
// elsewhere in the program (an import), so an open list re-reads its rows.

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
