#include "CardPhonesModel.h"

#include "data/PhoneFile.h"

namespace norva {

void CardPhonesModel::load(PhoneFile &phones, qint32 cardId)
{
    const PhoneRecord kept = phones.buffer();
    beginResetModel();
    m_phones.clear();
    phones.setOrderAtCard(cardId);
    while (phones.next() == Level::Benign && phones.buffer().cardId == cardId)
        m_phones.append(phones.buffer());
    endResetModel();
    phones.buffer() = kept;
}

int CardPhonesModel::rowOf(qint32 phoneId) const
{
    for (int row = 0; row < m_phones.size(); ++row)
        if (m_phones.at(row).phoneId == phoneId)
            return row;
    return -1;
}

int CardPhonesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_phones.size());
}

int CardPhonesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CardPhonesModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_phones.size())
        return {};
    const PhoneRecord &phone = m_phones.at(index.row());
    return index.column() == 0 ? phone.phone : phone.phoneType;
}

QVariant CardPhonesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace norva
