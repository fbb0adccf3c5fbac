#pragma once

#include <QByteArray>
#include <QtEndian>

// Integers appended to or written into the bytes of an old file, in the order its format keeps.
namespace norva::test {

inline void addU16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
inline void addU32(QByteArray &b, quint32 v)
{
    addU16(b, quint16(v));
    addU16(b, quint16(v >> 16));
}
inline void addU16be(QByteArray &b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v));
}
inline void addU32be(QByteArray &b, quint32 v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
inline void putU16(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
inline void putU32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

} // namespace norva::test
