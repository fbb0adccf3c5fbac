#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace norva::test {

// The earlier program's data file NorvaPBK.TPS as its driver lays it out: tables Name (cards,
// CSTRING fields, a LONG number, the NOTES memo) and Phone, text in Windows-1252.
struct OldPhoneBookCard {
    qint32 cardId = 0;
    QString name, address, address2, address3, contact, notes;
};
struct OldPhoneBookPhone {
    qint32 cardId = 0;
    QString phone, phoneType, priority;
    qint32 phoneId = 0;
};
struct OldPhoneBookOptions {
    int recordsPerPage = 100;
    bool withPhoneTable = true;
};

QByteArray oldPhoneBook(const std::vector<OldPhoneBookCard> &cards, const std::vector<OldPhoneBookPhone> &phones,
                        const OldPhoneBookOptions &options = {});
bool writeOldPhoneBook(const QString &path, const std::vector<OldPhoneBookCard> &cards,
                       const std::vector<OldPhoneBookPhone> &phones, const OldPhoneBookOptions &options = {});

} // namespace norva::test
