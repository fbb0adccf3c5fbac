/*
 * Table model that shows the pager's current page as four text columns: name, contact, phone and
 * phone type. pageChanged copies the pager's rows into a local list. It resets the model only when
 * the row count changes; otherwise it signals one changed span.
 */
#include "BrowseModel.h"

namespace norva {

BrowseModel::BrowseModel(const CardPager &pager, QObject *parent) : QAbstractTableModel(parent), m_pager(pager) {}

void BrowseModel::pageChanged()
{
    const QList<BrowseRow> &rows = m_pager.rows();
    // A different row count means rows are added or removed, which needs a reset.
    if (rows.size() != m_shown.size()) {
        beginResetModel();
        m_shown = rows;
        endResetModel();
        return;
    }
    int first = -1;
    int last = -1;
    // One dataChanged covers the first to the last differing row, so if rows 2 and 5 differ, rows
    // 2 through 5 are sent.
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row) != m_shown.at(row)) {
            first = first < 0 ? row : first;
            last = row;
        }
    }
    m_shown = rows;
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
}

int BrowseModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int BrowseModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant BrowseModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown.size())
        return {};
    const BrowseRow &row = m_shown.at(index.row());
    switch (index.column()) {
    case 0: return row.name;
    case 1: return row.contact;
    case 2: return row.phone;
    case 3: return row.phoneType;
    }
    return {};
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace norva
