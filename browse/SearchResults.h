#pragma once

#include "data/CardFinder.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace norva {

// The cards a search of the browse found, as its results list shows them: name, contact, first
// phone and its type, and where the card matched. Pages are read as the list scrolls to them
// (keyset paging: each page starts after the last card of the one before).
class SearchResults : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageSize = 100;

    SearchResults(CardFile &cards, PhoneFile &phones, QObject *parent = nullptr);
    void setHeaders(const QStringList &headers) { m_headers = headers; }

    // Reads the first page of the query's cards; the driver's error when it could not.
    DriverError search(const Search::Query &query);
    // The same query again from the start, as the file is now.
    DriverError reread();
    void clear();
    bool isSearching() const { return m_query.has_value(); }

    const FoundCard *at(int row) const;
    int rowOf(qint32 cardId) const;
    // Reads pages until the card is among the rows: its row, -1 when the search does not find it.
    int reach(qint32 cardId);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    DriverError readPage();

    CardFile &m_cards;
    PhoneFile &m_phones;
    QStringList m_headers;
    std::optional<Search::Query> m_query;
    QList<FoundCard> m_rows;
    bool m_more = false;
};

} // namespace norva
