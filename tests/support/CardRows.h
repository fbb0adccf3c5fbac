#pragma once

#include "data/CardFile.h"
#include "data/PhoneFile.h"
#include "data/ThreadFiles.h"

#include <QString>

namespace norva::test {

// Cards and phones written and read through the file-access layer, as a form would: the
// number given, or 0 when the write failed.
inline qint32 addCard(ThreadFiles &files, const QString &name, const QString &contact = {})
{
    files.card().clearBuffer();
    files.card().buffer().name = name;
    files.card().buffer().contact = contact;
    return files.card().insert() == Level::Benign ? files.card().buffer().cardId : 0;
}

inline qint32 addPhone(ThreadFiles &files, qint32 cardId, const QString &number)
{
    files.phone().clearBuffer();
    files.phone().buffer().cardId = cardId;
    files.phone().buffer().phone = number;
    return files.phone().insert() == Level::Benign ? files.phone().buffer().phoneId : 0;
}

// The card into the buffer by its number.
inline bool readCard(ThreadFiles &files, qint32 cardId)
{
    files.card().buffer().cardId = cardId;
    return files.card().refetch().ok();
}

} // namespace norva::test
