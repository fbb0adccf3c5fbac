#include "BrowseModel.h"

namespace norva {

BrowseModel::BrowseModel(const CardPager &pager, QObject *parent) : QAbstractTableModel(parent), m_pager(pager) {}

void BrowseModel::pageChanged()
{
    beginResetModel();
    endResetModel();
}

int BrowseModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pager.rows().size());
}

int BrowseModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant BrowseModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_pager.rows().size())
        return {};
    const BrowseRow &row = m_pager.rows().at(index.row());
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
