#pragma once

#include "data/Records.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace norva {

class PhoneFile;

// The phones of one card in PHN:CardKey order (priority, then the one added first).
class CardPhonesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CardPhonesModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void setHeaders(const QStringList &headers) { m_headers = headers; }
    // Reads the card's phones; the phone buffer is left as it was.
    void load(PhoneFile &phones, qint32 cardId);
    const QList<PhoneRecord> &phones() const { return m_phones; }
    // The row of a phone, -1 when it is not listed.
    int rowOf(qint32 phoneId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PhoneRecord> m_phones;
    QStringList m_headers;
};

} // namespace norva
