#pragma once

#include "LegacyFile.h"

#include <QStringList>
#include <QTextStream>

namespace norva {

// One element of a field as CSV text: strings right-trimmed, numbers in plain decimal,
// dates as YYYY-MM-DD, times as HH:MM:SS.hh, groups and unknown types as hex.
QString formatElement(const LegacyField &field, QByteArrayView data, quint32 offset);
// A memo as text, a binary memo in hex, a BLOB as its length and SHA-256.
QString formatMemo(const LegacyMemo &memo, QByteArray bytes, bool blankPadded);

// Packed BCD: first nibble the sign, then digits, the last `places` of them after the point.
QString formatDecimal(QByteArrayView bytes, int places);
// The shortest text that reads back as the same number, never with an exponent.
QString formatReal(double value);
QString formatReal(float value);

// RFC 4180: quoted when it holds a comma, a quote or a line break.
QString csvField(const QString &text);

QStringList csvHeader(const LegacyTable &table);
QStringList csvRow(const LegacyFile &file, int table, qsizetype index);
// Header and every record, lines ended by CR LF.
void writeCsv(const LegacyFile &file, int table, QTextStream &out);
// Bytes of UTF-8 that writeCsv would write, counted only until they pass limit: a result above
// limit means "more than limit".
quint64 csvSize(const LegacyFile &file, int table, quint64 limit);

} // namespace norva
