#pragma once

#include "data/CardFile.h"
#include "data/PhoneFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norva {

// One row of the phone book browse: a card with its first phone.
struct BrowseRow {
    QString name;
    QString contact;
    QString phone; // the first phone in PHN:CardKey order, empty for none
    QString phoneType;
    qint32 cardId = 0;
    bool operator==(const BrowseRow &) const = default;
};

// The scroll thumb's step over the letters of a sort value: the thumb sits at the letter the
// highlighted card's value starts with, and dragging it to a letter positions the list there.
class LetterSteps {
public:
    LetterSteps();
    // Thumb range 0..maximum(): the first letter gives the step, the second the place within it.
    int maximum() const;
    int positionOf(const QString &value) const;
    // The text to locate for a thumb position; empty means the start of the order.
    QString textAt(int position) const;

private:
    int bucketOf(QChar c) const; // 0 below the first letter, i + 1 at or after letter i
    QStringList m_letters;       // upper case, in key order
};

// The rows of the browse that the list shows, and nothing more: every move reads one page of
// cards in key order from a key value (keyset paging), and for each card one phone. The card
// and phone record buffers are left as they were found, so a form working on them is safe
// whatever the list reads meanwhile.
class CardPager {
public:
    // The browse's two sort orders, numbered as the browse manager adds them.
    enum class Order { Contact = 1, Name = 2 };

    CardPager(CardFile &cards, PhoneFile &phones);

    Order order() const { return m_order; }
    // Sets the order and shows its first page.
    void setOrder(Order order);
    int pageSize() const { return m_pageSize; }
    // Rows that fit in the list; re-reads the page from its first row.
    void setPageSize(int rows);

    const QList<BrowseRow> &rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The highlighted row within the page, -1 when the page is empty.
    int current() const { return m_current; }
    void setCurrent(int row);
    const BrowseRow *currentRow() const;
    // Whether cards come before the page / after it.
    bool hasBefore() const { return m_hasBefore; }
    bool hasAfter() const { return m_hasAfter; }

    void first();
    void last();
    // Moves the highlight by delta rows, scrolling the page at its edges.
    void move(int delta);
    // Moves the page by delta rows, the highlight staying on the same line of the list.
    void scroll(int delta);
    void pageDown();
    void pageUp();
    // The first card whose sort value is at or after text, ignoring case and accents, highlighted.
    void locate(const QString &text);
    // Rebuilds the page around a card, highlighted; false (page re-read in place) when the card
    // is gone or not in this order (a blank sort value).
    bool locateCard(qint32 cardId);
    // Reads the rows again in place, keeping the highlighted card when it is still there.
    void reread();
    // Reads the page again after cards changed elsewhere (another station). The highlighted
    // card stays highlighted on its line, followed when its sort value changed; when it is gone
    // (or left this order) the card after it takes its place. With located text (the locator
    // holds it) the page is where that text puts it, so typing never sees the list jump.
    // True when anything shown changed.
    bool refresh(const QString &located = {});

    // The scroll thumb, estimated from the highlighted card's sort value.
    const LetterSteps &steps() const { return m_steps; }
    int thumbPosition() const;
    void dragThumb(int position);

    // Reads a card's first phone into row.phone / row.phoneType.
    void lookupPhones(QList<BrowseRow> &rows);

private:
    struct Key {
        QString value;
        qint32 cardId = 0;
        bool typed = false; // a text to locate: before every card whose value sorts with it
    };
    int keyIndex() const;
    Key keyOf(const BrowseRow &row) const;
    BrowseRow rowFromBuffer();
    // Up to count rows after key (or from the start when key is null), in key order.
    // Sets the order at the key, or at the given edge of the file when there is none.
    void positionAt(const Key *from, SeekFrom edge);
    QList<BrowseRow> readForward(const Key *from, bool inclusive, int count, bool *more);
    // Up to count rows before key (or from the end when key is null), nearest first.
    QList<BrowseRow> readBackward(const Key *from, int count, bool *more);
    // A page with the row at key (inclusive or not) on line `line`, as far as the file allows.
    void fillAround(const Key *anchor, bool inclusive, int line);
    void setPage(QList<BrowseRow> before, QList<BrowseRow> after, bool moreBefore, bool moreAfter);

    CardFile &m_cards;
    PhoneFile &m_phones;
    Order m_order = Order::Name;
    int m_pageSize = 10;
    QList<BrowseRow> m_rows;
    int m_current = -1;
    bool m_hasBefore = false;
    bool m_hasAfter = false;
    LetterSteps m_steps;
};

} // namespace norva
