#pragma once

#include "CardPager.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace norva {

// The rows the browse's pager holds, as the list shows them.
class BrowseModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BrowseModel(const CardPager &pager, QObject *parent = nullptr);
    void setHeaders(const QStringList &headers) { m_headers = headers; }
    // The pager moved: every row may have changed. Rows that read the same are left alone, and
    // a page of the same length changes in place, so a list re-read every second never
    // flickers nor loses its current row.
    void pageChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const CardPager &m_pager;
    QList<BrowseRow> m_shown;
    QStringList m_headers;
};

} // namespace norva
