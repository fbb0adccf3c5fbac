/*
 * Pages the browse's cards by the card file's key in the chosen order. readForward and
 * readBackward each read at most one row more than asked, from a positioned key; fillAround joins
 * the two around an anchor; and setPage stores the rows in key order and looks up every row's
 * first phone in one read. Reads run under a BufferGuard, so the card and phone buffers hold
 * afterwards what they held before. LetterSteps turns the first two letters of a sort value into a
 * scroll-thumb position and back.
 */
#include "CardPager.h"

#include "data/SortKey.h"
#include "data/Connection.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace norva {

namespace {

// Where a text's letters fall among the steps: by their sort keys, accents and case folded.
int compareFolded(const QString &a, const QString &b)
{
    return SortKey::compareCodePoints(SortKey::fold(a), SortKey::fold(b));
}

// The list reads through the thread's own card and phone buffers; a form may be working on
// them (the browse repaints while its card form is open), so every read puts them back.
class BufferGuard {
public:
    BufferGuard(CardFile &cards, PhoneFile &phones)
        : m_cards(cards), m_phones(phones), m_card(cards.buffer()), m_phone(phones.buffer())
    {
    }
    // Restoring in the destructor covers the early returns in the callers as well.
    ~BufferGuard()
    {
        m_cards.buffer() = m_card;
        m_phones.buffer() = m_phone;
    }
    BufferGuard(const BufferGuard &) = delete;
    BufferGuard &operator=(const BufferGuard &) = delete;

private:
    CardFile &m_cards;
    PhoneFile &m_phones;
    CardRecord m_card;
    PhoneRecord m_phone;
};

} // namespace

// ---- letter steps --------------------------------------------------------------------------

LetterSteps::LetterSteps()
{
    // The letters are ordered by the folded comparison rather than by character code, so
    // bucketOf's walk follows the order the keys sort in.
    for (char c = 'A'; c <= 'Z'; ++c)
        m_letters.append(QString(QLatin1Char(c)));
    std::sort(m_letters.begin(), m_letters.end(),
              [](const QString &a, const QString &b) { return compareFolded(a, b) < 0; });
}

int LetterSteps::bucketOf(QChar c) const
{
    const QString text(c);
    int bucket = 0;
    // Counts the letters that sort at or before c: 'A' gives 1, a character below 'A' gives 0, and
    // one after every letter gives 26.
    while (bucket < m_letters.size() && compareFolded(m_letters.at(bucket), text) <= 0)
        ++bucket;
    return bucket;
}

int LetterSteps::maximum() const
{
    // With 26 letters, span is 27 (the letters plus the bucket below 'A'), so maximum is 27 * 27 -
    // 1 = 728.
    const int span = int(m_letters.size()) + 1;
    return span * span - 1;
}

int LetterSteps::positionOf(const QString &value) const
{
    const int span = int(m_letters.size()) + 1;
    const int first = value.isEmpty() ? 0 : bucketOf(value.at(0));
    const int second = value.size() < 2 ? 0 : bucketOf(value.at(1));
    // For "Bo", 'B' gives bucket 2 and 'o' gives 15, so the position is 2 * 27 + 15 = 69. An empty
    // value gives 0, and a one-letter value sits at the start of its step.
    return first * span + second;
}

QString LetterSteps::textAt(int position) const
{
    const int span = int(m_letters.size()) + 1;
    position = std::clamp(position, 0, maximum());
    // The inverse of positionOf: 69 splits into 2 and 15, which gives "BO". A first part of 0 lies
    // below every letter and returns empty.
    const int first = position / span;
    const int second = position % span;
    if (first == 0)
        return {};
    QString text = m_letters.at(first - 1);
    if (second > 0)
        text += m_letters.at(second - 1);
    return text;
}

// ---- pager ---------------------------------------------------------------------------------

CardPager::CardPager(CardFile &cards, PhoneFile &phones) : m_cards(cards), m_phones(phones) {}

int CardPager::keyIndex() const
{
    return m_order == Order::Contact ? CardFile::ContactKey : CardFile::NameKey;
}

CardPager::Key CardPager::keyOf(const BrowseRow &row) const
{
    return Key{m_order == Order::Contact ? row.contact : row.name, row.cardId};
}

BrowseRow CardPager::rowFromBuffer()
{
    const CardRecord &card = m_cards.buffer();
    BrowseRow row;
    row.name = card.name;
    row.contact = card.contact;
    row.cardId = card.cardId;
    return row;
}

void CardPager::lookupPhones(QList<BrowseRow> &rows)
{
    // The first phone in PHN:CardKey order: lowest priority, then the one added first; the
    // rows' all in one read. A failed read counts as no phone; the data layer has reported it.
    QList<qint64> cards;
    // Every row's phone is cleared first, so a card that now has no phone shows none.
    for (BrowseRow &row : rows) {
        row.phone.clear();
        row.phoneType.clear();
        cards.append(row.cardId);
    }
    QHash<qint32, std::pair<QString, QString>> first;
    m_phones.readFirstOfEach(PhoneFile::CardKey, cards, [this, &first] {
        const PhoneRecord &phone = m_phones.buffer();
        first.insert(phone.cardId, {phone.phone, phone.phoneType});
    });
    for (BrowseRow &row : rows) {
        const auto found = first.constFind(row.cardId);
        if (found != first.cend()) {
            row.phone = found->first;
            row.phoneType = found->second;
        }
    }
}

void CardPager::positionAt(const Key *from, SeekFrom edge)
{
    // With no key, the order starts at the given edge; a typed key positions by text alone. A row
    // key writes its value and card id into the cleared card buffer, so the position takes the id
    // as well as the value. This overwrites the buffer, which is why the callers hold a
    // BufferGuard.
    if (!from) {
        m_cards.setOrder(keyIndex(), edge);
        return;
    }
    if (from->typed) {
        m_cards.setOrderAtText(keyIndex(), from->value);
        return;
    }
    CardRecord &card = m_cards.buffer();
    card.clear();
    (m_order == Order::Contact ? card.contact : card.name) = from->value;
    card.cardId = from->cardId;
    m_cards.setOrder(keyIndex(), SeekFrom::Buffer);
}

QList<BrowseRow> CardPager::readForward(const Key *from, bool inclusive, int count, bool *more)
{
    QList<BrowseRow> rows;
    *more = false;
    ReadScope together(m_cards.connection());
    positionAt(from, SeekFrom::Start);
    // One row past the page tells whether more follow.
    while (rows.size() <= count) {
        if (m_cards.next() != Level::Benign)
            return rows;
        BrowseRow row = rowFromBuffer();
        // An exclusive read skips the anchor card when it is read again with the same value, so
        // paging on from the last row shown does not repeat it.
        if (from && !inclusive && row.cardId == from->cardId && keyOf(row).value == from->value)
            continue;
        rows.append(row);
    }
    // Reaching count + 1 rows means more follow: with count 10, an 11th row sets more and is
    // dropped.
    rows.removeLast();
    *more = true;
    return rows;
}

QList<BrowseRow> CardPager::readBackward(const Key *from, int count, bool *more)
{
    QList<BrowseRow> rows;
    *more = false;
    ReadScope together(m_cards.connection());
    // Positioned at the key, reading backward gives the cards strictly before it.
    positionAt(from, SeekFrom::End);
    while (rows.size() <= count) {
        if (m_cards.previous() != Level::Benign)
            return rows;
        rows.append(rowFromBuffer());
    }
    rows.removeLast();
    *more = true;
    return rows;
}

void CardPager::setPage(QList<BrowseRow> before, QList<BrowseRow> after, bool moreBefore, bool moreAfter)
{
    // before arrives nearest first, so it is reversed to stand in key order ahead of after.
    std::reverse(before.begin(), before.end());
    m_rows = before + after;
    m_hasBefore = moreBefore;
    m_hasAfter = moreAfter;
    ReadScope together(m_phones.connection());
    lookupPhones(m_rows);
    // The highlight is clamped into the new page, and is -1 when the page is empty.
    m_current = std::clamp(m_current, m_rows.isEmpty() ? -1 : 0, int(m_rows.size()) - 1);
}

void CardPager::fillAround(const Key *anchor, bool inclusive, int line)
{
    line = std::clamp(line, 0, m_pageSize - 1);
    bool moreAfter = false;
    bool moreBefore = false;
    QList<BrowseRow> after = readForward(anchor, inclusive, m_pageSize, &moreAfter);
    QList<BrowseRow> before;
    if (after.isEmpty()) {
        // Past the last card: the last page, its last row highlighted.
        before = readBackward(nullptr, m_pageSize, &moreBefore);
        m_current = int(before.size()) - 1;
        setPage(before, {}, moreBefore, false);
        return;
    }
    const int wanted = std::max(line, m_pageSize - int(after.size()));
    const Key first = keyOf(after.first());
    before = readBackward(&first, wanted, &moreBefore);
    const int overflow = int(before.size() + after.size()) - m_pageSize;
    if (overflow > 0) {
        after.resize(after.size() - overflow);
        moreAfter = true;
    }
    // The anchor sits on line before.size(), which is below the asked line when fewer cards
    // precede it.
    m_current = int(before.size());
    setPage(before, after, moreBefore, moreAfter);
}

void CardPager::setOrder(Order order)
{
    m_order = order;
    // A position in the old order means nothing in the new one, so the first page is read.
    first();
}

void CardPager::setPageSize(int rows)
{
    rows = std::max(1, rows);
    if (rows == m_pageSize)
        return;
    m_pageSize = rows;
    m_cards.setReadAhead(rows + 2);
    // When the highlighted card is no longer on the re-read page, the highlight returns to its old
    // line, clamped by setCurrent.
    const int line = m_current;
    const qint32 id = currentRow() ? currentRow()->cardId : 0;
    reread();
    if (id && (!currentRow() || currentRow()->cardId != id))
        setCurrent(line);
}

void CardPager::setCurrent(int row)
{
    // On an empty page, the highlight is left as it is.
    if (!m_rows.isEmpty())
        m_current = std::clamp(row, 0, int(m_rows.size()) - 1);
}

const BrowseRow *CardPager::currentRow() const
{
    return m_current >= 0 && m_current < m_rows.size() ? &m_rows.at(m_current) : nullptr;
}

void CardPager::first()
{
    BufferGuard guard(m_cards, m_phones);
    bool more = false;
    QList<BrowseRow> rows = readForward(nullptr, false, m_pageSize, &more);
    m_current = 0;
    setPage({}, rows, false, more);
}

void CardPager::last()
{
    BufferGuard guard(m_cards, m_phones);
    bool more = false;
    QList<BrowseRow> rows = readBackward(nullptr, m_pageSize, &more);
    m_current = int(rows.size()) - 1;
    setPage(rows, {}, more, false);
}

void CardPager::scroll(int delta)
{
    if (m_rows.isEmpty() || delta == 0)
        return;
    BufferGuard guard(m_cards, m_phones);
    bool more = false;
    // Forward: delta rows after the last row are appended and as many are dropped from the front.
    // The highlight index stays on its line while the cards move under it; page 10 with delta 3
    // gives 13 rows, drops 3, and sets hasBefore.
    if (delta > 0) {
        if (!m_hasAfter)
            return;
        const Key from = keyOf(m_rows.last());
        QList<BrowseRow> rows = readForward(&from, false, delta, &more);
        lookupPhones(rows);
        m_rows += rows;
        const int drop = std::max(0, int(m_rows.size()) - m_pageSize);
        m_rows.remove(0, drop);
        m_hasBefore = m_hasBefore || drop > 0;
        m_hasAfter = more;
    } else {
        // Backward: the rows come nearest first, so they are reversed before being put ahead of
        // the page, and the end is trimmed to the page size.
        if (!m_hasBefore)
            return;
        const Key from = keyOf(m_rows.first());
        QList<BrowseRow> rows = readBackward(&from, -delta, &more);
        lookupPhones(rows);
        std::reverse(rows.begin(), rows.end());
        m_rows = rows + m_rows;
        const int drop = std::max(0, int(m_rows.size()) - m_pageSize);
        m_rows.resize(m_rows.size() - drop);
        m_hasAfter = m_hasAfter || drop > 0;
        m_hasBefore = more;
    }
}

void CardPager::move(int delta)
{
    if (m_rows.isEmpty())
        return;
    const int target = m_current + delta;
    const int lastLine = int(m_rows.size()) - 1;
    if (target > lastLine) {
        scroll(target - lastLine);
        m_current = int(m_rows.size()) - 1;
    } else if (target < 0) {
        scroll(target);
        m_current = 0;
    } else {
        m_current = target;
    }
}

void CardPager::pageDown()
{
    if (m_rows.isEmpty())
        return;
    // The next page is the cards after the last row shown, read exclusively. The highlight keeps
    // its line unless that page is the file's last, where the last row is highlighted.
    if (!m_hasAfter) {
        m_current = int(m_rows.size()) - 1;
        return;
    }
    BufferGuard guard(m_cards, m_phones);
    const int line = m_current;
    const Key from = keyOf(m_rows.last());
    fillAround(&from, false, 0);
    m_current = m_hasAfter ? line : int(m_rows.size()) - 1;
}

void CardPager::pageUp()
{
    if (m_rows.isEmpty())
        return;
    if (!m_hasBefore) {
        m_current = 0;
        return;
    }
    BufferGuard guard(m_cards, m_phones);
    const int line = m_current;
    const Key from = keyOf(m_rows.first());
    bool more = false;
    // A full page before the first row becomes the page, with the highlight on the same line. A
    // short read means the start is near, so the first page is read instead, with its first row
    // highlighted.
    QList<BrowseRow> rows = readBackward(&from, m_pageSize, &more);
    if (rows.size() < m_pageSize) {
        m_current = 0;
        bool moreAfter = false;
        QList<BrowseRow> page = readForward(nullptr, false, m_pageSize, &moreAfter);
        setPage({}, page, false, moreAfter);
        return;
    }
    m_current = line;
    setPage(rows, {}, more, true);
}

void CardPager::locate(const QString &text)
{
    BufferGuard guard(m_cards, m_phones);
    const Key at{text, std::numeric_limits<qint32>::min(), true};
    fillAround(&at, true, 0);
}

bool CardPager::locateCard(qint32 cardId)
{
    {
        BufferGuard guard(m_cards, m_phones);
        // The card is refetched by id to learn its sort value now. When the refetch fails, the
        // value is blank, or the card is not the highlighted row after the fill, the block closes,
        // restoring the buffers, and the page is re-read in place.
        m_cards.buffer().clear();
        m_cards.buffer().cardId = cardId;
        if (m_cards.refetch().ok()) {
            const Key at{m_order == Order::Contact ? m_cards.buffer().contact : m_cards.buffer().name, cardId};
            if (!isBlank(at.value)) {
                fillAround(&at, true, m_current < 0 ? 0 : m_current);
                if (currentRow() && currentRow()->cardId == cardId)
                    return true;
            }
        }
    }
    reread();
    return false;
}

void CardPager::reread()
{
    if (m_rows.isEmpty()) {
        first();
        return;
    }
    BufferGuard guard(m_cards, m_phones);
    // Refilling inclusively from the first row shown puts the same rows back unless cards came or
    // went among them. The highlight follows its card id when that card is found, or otherwise
    // stays on its line, clamped.
    const qint32 id = currentRow() ? currentRow()->cardId : 0;
    const int line = m_current;
    const Key from = keyOf(m_rows.first());
    fillAround(&from, true, 0);
    m_current = std::clamp(line, m_rows.isEmpty() ? -1 : 0, int(m_rows.size()) - 1);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).cardId == id)
            m_current = i;
    }
}

bool CardPager::refresh(const QString &located)
{
    // The page as shown is kept so the result reports whether anything visible changed.
    const QList<BrowseRow> shown = m_rows;
    const int shownCurrent = m_current;
    const bool shownBefore = m_hasBefore;
    const bool shownAfter = m_hasAfter;
    if (!located.isEmpty()) {
        locate(located);
    } else if (const BrowseRow *row = currentRow()) {
        BufferGuard guard(m_cards, m_phones);
        const BrowseRow kept = *row;
        const int line = m_current;
        m_cards.buffer().clear();
        m_cards.buffer().cardId = kept.cardId;
        // A card still present is followed to its current value on the same line. One gone, or now
        // blank in this order, is anchored exclusively at its old key, so the card after it takes
        // the line.
        const QString now = !m_cards.refetch().ok() ? QString()
            : m_order == Order::Contact             ? m_cards.buffer().contact
                                                    : m_cards.buffer().name;
        if (!isBlank(now)) {
            const Key at{now, kept.cardId};
            fillAround(&at, true, line);
        } else {
            const Key was = keyOf(kept);
            fillAround(&was, false, line);
        }
    } else {
        first();
    }
    return m_rows != shown || m_current != shownCurrent || m_hasBefore != shownBefore || m_hasAfter != shownAfter;
}

int CardPager::thumbPosition() const
{
    const BrowseRow *row = currentRow();
    // At the file's first and last card, the thumb is pinned to the ends whatever their letters;
    // in between, it follows the highlighted value's first two letters.
    if (!row || (!m_hasBefore && m_current == 0))
        return 0;
    if (!m_hasAfter && m_current == m_rows.size() - 1)
        return m_steps.maximum();
    return m_steps.positionOf(keyOf(*row).value);
}

void CardPager::dragThumb(int position)
{
    // The end of the range shows the last page and step 0 shows the first page. Any other position
    // locates its letters: 69 locates "BO".
    if (position >= m_steps.maximum()) {
        last();
        return;
    }
    const QString text = m_steps.textAt(position);
    if (text.isEmpty())
        first();
    else
        locate(text);
}

} // namespace norva
