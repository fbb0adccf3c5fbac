#pragma once

// What one feature tells the card lists of another without including it: cards or phones
// changed elsewhere in the program (an import) or by another station (the browse passes on its
// connection's ChangeWatch), so an open list re-reads its rows; and the frame's Find command,
// which the browse takes (at once, or when it opens).

#include <QObject>
#include <utility>

namespace norva {

class CardNotices : public QObject {
    Q_OBJECT
public:
    static CardNotices &instance();

    void announceCardsChanged() { emit cardsChanged(); }

    void askFind()
    {
        m_findAsked = true;
        emit findAsked();
    }
    // Whether Find was asked and nobody took it yet; taking it clears it.
    bool takeFind() { return std::exchange(m_findAsked, false); }

signals:
    void cardsChanged();
    void findAsked();

private:
    bool m_findAsked = false;
};

} // namespace norva
