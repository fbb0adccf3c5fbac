#pragma once

// At start-up, the offer to bring in the earlier program's phone book found in the folder.

#include "PhoneBookTransfer.h"

#include <QString>

namespace norva {

// The earlier program's NorvaPBK.TPS in the folder when the folder has no data file of ours;
// empty otherwise.
QString oldPhoneBookToOffer(const QString &folder);

// Imports it into a new data file of the folder: written under a temporary name beside it and
// renamed at the end, so that a cancelled or failed import leaves no data file behind.
// total: its cards and phones, for progress.
bool importOldPhoneBookInto(const QString &folder, const QString &tps, qsizetype total,
                            const TransferProgress &progress, ExchangeSummary &summary, QString *why);

enum class StartupImport {
    NotOffered, // nothing to offer, or declined before for this folder
    Declined,   // No: remember the folder, never ask again for it
    Imported,
    Cancelled,  // asked again next time
    Failed,     // told; asked again next time
    Unreadable, // told that the file cannot be read; remember the folder
};

// Asks through the message presenter, imports with progress, and tells how it went; ended is
// called when the import is over, before that is told (the progress window goes).
StartupImport offerOldPhoneBook(const QString &folder, bool declinedBefore, const TransferProgress &progress,
                                const std::function<void()> &ended = {});

} // namespace norva
