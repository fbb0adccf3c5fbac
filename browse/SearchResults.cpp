/*
 * Holds a card search's results as a five-column table filled one page at a time. search resets
 * the model and reads the first page; each page asks findCards for PageSize cards after the last
 * row's position. fetchMore lets views pull further pages, and reach pages forward until a card
 * appears or the results end.
 */
#include "SearchResults.h"

namespace norva {

SearchResults::SearchResults(CardFile &cards, PhoneFile &phones, QObject *parent)
    : QAbstractTableModel(parent), m_cards(cards), m_phones(phones)
{
}

DriverError SearchResults::search(const Search::Query &query)
{
    beginResetModel();
    m_query = query;
    m_rows.clear();
    m_more = false;
    const DriverError error = readPage();
    endResetModel();
    return error;
}

DriverError SearchResults::reread()
{
    // No search yet: nothing is read and no error is returned.
    if (!m_query)
        return {};
    // Copied, since search assigns m_query from its argument.
    const Search::Query query = *m_query;
    return search(query);
}

void SearchResults::clear()
{
    beginResetModel();
    m_query.reset();
    m_rows.clear();
    m_more = false;
    endResetModel();
}

DriverError SearchResults::readPage()
{
    QList<FoundCard> page;
    const DriverError error = findCards(m_cards, m_phones, *m_query,
                                        m_rows.isEmpty() ? QVariantList() : m_rows.constLast().after, PageSize, &page);
    // Only a full page leaves m_more set, so results that exactly fill their last page cost one
    // more read that finds nothing.
    m_more = !error && page.size() == PageSize;
    m_rows += page;
    return error;
}

const FoundCard *SearchResults::at(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int SearchResults::rowOf(qint32 cardId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).cardId == cardId)
            return i;
    return -1;
}

int SearchResults::reach(qint32 cardId)
{
    int row = rowOf(cardId);
    // Each pass reads one page and scans only its new rows; it stops once the card is found or
    // m_more is cleared.
    while (row < 0 && m_more) {
        const int from = int(m_rows.size());
        fetchMore({});
        for (int i = from; i < m_rows.size() && row < 0; ++i)
            if (m_rows.at(i).cardId == cardId)
                row = i;
    }
    return row;
}

int SearchResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SearchResults::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant SearchResults::data(const QModelIndex &index, int role) const
{
    const FoundCard *card = at(index.row());
    if (!card || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (index.column()) {
    case 0: return card->name;
    case 1: return card->contact;
    case 2: return card->phone;
    case 3: return card->phoneType;
    case 4: return card->foundIn;
    default: return {};
    }
}

QVariant SearchResults::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool SearchResults::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_more;
}

void SearchResults::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_more || !m_query)
        return;
    const qsizetype before = m_rows.size();
    // The old rows are kept aside because readPage appends at once, and views may see the new rows
    // only between beginInsertRows and endInsertRows.
    QList<FoundCard> kept = m_rows;
    if (readPage() || m_rows.size() == before)
        return;
    // Rows are added at the end only.
    const QList<FoundCard> added = m_rows.mid(before);
    m_rows = kept;
    beginInsertRows({}, int(before), int(before + added.size() - 1));
    m_rows += added;
    endInsertRows();
}

} // namespace norva
