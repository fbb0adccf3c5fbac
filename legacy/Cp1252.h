#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace norva {

// Old card files carry no code page; their program wrote Windows-1252. Qt's codecs do not
// offer it on every build, and the table is small.
QString decodeCp1252(QByteArrayView bytes);
// The reverse, '?' for characters the code page lacks.
QByteArray encodeCp1252(QStringView text);

} // namespace norva
