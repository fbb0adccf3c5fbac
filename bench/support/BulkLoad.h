#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace norva::bench {

struct BulkCard {
    QString name, address, address2, address3, contact, notes;
};

struct BulkPhone {
    QString number, type, priority;
};

// Makes card `id` (from 1) and its phones; called once for each card, in order.
using CardMaker = std::function<void(int id, BulkCard &card, QList<BulkPhone> &phones)>;

// Creates the data file of the current folder through the data layer, so its tables and keys
// are the program's own, then fills it in one transaction with the keys dropped and rebuilt
// once, as a bulk load would. The sort keys come from the program's fold. False, with the
// reason on standard error, when it could not.
bool bulkLoad(int cards, const CardMaker &make);

} // namespace norva::bench
