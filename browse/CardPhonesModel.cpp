/*
 * Shows one card's phones as two columns, number then type, read in the phone file's card order.
 * load saves the file's record buffer and reads from the card's position until the card id changes
 * or next stops returning Benign. It then restores the buffer and resets the model only when the
 * new list differs from the one shown.
 */
#include "CardPhonesModel.h"

#include "data/PhoneFile.h"

#include <algorithm>

namespace norva {

void CardPhonesModel::load(PhoneFile &phones, qint32 cardId)
{
    const PhoneRecord kept = phones.buffer();
    QList<PhoneRecord> read;
    phones.setOrderAtCard(cardId);
    while (phones.next() == Level::Benign && phones.buffer().cardId == cardId)
        read.append(phones.buffer());
    phones.buffer() = kept;
    // The same phones read again leave the list alone: it is re-read whenever cards change.
    const auto same = [](const PhoneRecord &a, const PhoneRecord &b) {
        return a.phoneId == b.phoneId && a.rowVersion == b.rowVersion && a.sameContents(b);
    };
    // Same length and pairwise equal id, version and contents mean no reset, so views keep their
    // selection; two empty lists also count as equal.
    if (std::equal(read.cbegin(), read.cend(), m_phones.cbegin(), m_phones.cend(), same))
        return;
    beginResetModel();
    m_phones = std::move(read);
    endResetModel();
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
