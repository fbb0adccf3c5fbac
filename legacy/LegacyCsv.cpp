/*
 * Turns the records of an old file into CSV text. formatElement renders one element of a field by
 * its type, taking it from the record bytes, and formatMemo renders one memo. csvRow gives the
 * record number, every element of every field and every memo, in the column order that csvHeader
 * names. writeCsv writes the header and all rows, while csvSize runs the same rows through a UTF-8
 * byte count and stops once the count passes a limit, so an export can be refused before it is
 * made.
 */
#include "LegacyCsv.h"

#include "Bytes.h"
#include "Cp1252.h"

#include <QCryptographicHash>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace norva {

namespace {

QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

// Drops trailing blanks, and also NULs unless nulsToo is false, then decodes from code page 1252:
// "AB \0 " gives "AB".
QString rightTrimmed(QByteArrayView bytes, bool nulsToo = true)
{
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || (nulsToo && bytes[n - 1] == '\0')))
        --n;
    return decodeCp1252(bytes.first(n));
}

template <typename T>
QString plainReal(T value)
{
    // Without a precision, std::to_chars gives the shortest text that reads back as the same
    // value. 400 characters hold the largest double in fixed notation, which has 309 digits before
    // the point. If the conversion fails, the fallback is 17 significant digits.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(double(value), 'g', 17);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatReal(double value)
{
    return plainReal(value);
}
QString formatReal(float value)
{
    return plainReal(value);
}

QString formatDecimal(QByteArrayView bytes, int places)
{
    if (bytes.isEmpty())
        return {};
    QString digits;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = quint8(bytes[i]);
        const int nibbles[2] = {b >> 4, b & 0x0F};
        // The high nibble of the first byte is the sign, so the digits start at its low nibble and
        // every later byte adds two. Bytes 01 23 45 with 2 places give the digits "12345", which
        // become "123.45".
        for (int k = (i == 0 ? 1 : 0); k < 2; ++k) {
            if (nibbles[k] > 9)
                return hex(bytes); // not a number: show what is there
            digits += QChar(u'0' + nibbles[k]);
        }
    }
    // Any non-zero sign nibble counts as negative.
    const bool negative = (quint8(bytes[0]) >> 4) != 0;
    // Pads with zeros so that at least one digit stands before the point: the digits "5" with 2
    // places become "005", which gives "0.05".
    if (digits.size() <= places)
        digits = QString(places + 1 - digits.size(), u'0') + digits;
    QString whole = digits.left(digits.size() - places);
    const QString fraction = digits.right(places);
    qsizetype lead = 0;
    // Leading zeros of the whole part are dropped, but the last one is kept, so "000" becomes "0".
    while (lead + 1 < whole.size() && whole[lead] == u'0')
        ++lead;
    whole = whole.mid(lead);
    QString text = places > 0 ? whole + u'.' + fraction : whole;
    // A zero value carries no minus sign, even when its sign nibble is set.
    const bool zero = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'0'; });
    if (negative && !zero)
        text.prepend(u'-');
    return text;
}

QString formatElement(const LegacyField &field, QByteArrayView data, quint32 offset)
{
    const quint32 size = field.type == LegacyType::Group ? field.groupLength : field.elementSize;
    // An element that reaches past the data gives an empty cell. The 64-bit sum keeps offset plus
    // size from wrapping around.
    if (quint64(offset) + size > quint64(data.size()))
        return {};
    const QByteArrayView e = data.sliced(offset, size);
    Bytes b(e.data(), e.size());
    // When the declared size is smaller than the type needs, the switch breaks and the bytes are
    // shown as hex.
    auto need = [&](quint32 n) { return size >= n; };
    switch (field.type) {
    case LegacyType::Byte:
        if (need(1))
            return QString::number(b.u8(0));
        break;
    case LegacyType::Short:
        if (need(2))
            return QString::number(qint16(b.u16(0)));
        break;
    case LegacyType::UShort:
        if (need(2))
            return QString::number(b.u16(0));
        break;
    case LegacyType::Long:
        if (need(4))
            return QString::number(qint32(b.u32(0)));
        break;
    case LegacyType::ULong:
        if (need(4))
            return QString::number(b.u32(0));
        break;
    case LegacyType::SReal:
        if (need(4)) {
            float v;
            const quint32 bits = b.u32(0);
            std::memcpy(&v, &bits, 4);
            return formatReal(v);
        }
        break;
    case LegacyType::Real:
        if (need(8)) {
            double v;
            // The low half comes from the first four bytes and the high half from the next four.
            // The 64 bits are then reinterpreted as a double.
            const quint64 bits = quint64(b.u32(0)) | quint64(b.u32(4)) << 32;
            std::memcpy(&v, &bits, 8);
            return formatReal(v);
        }
        break;
    case LegacyType::Decimal: return formatDecimal(e, field.places);
    case LegacyType::Date:
        if (need(4)) {
            // The bytes are day, month, then a 16-bit year. An all-zero date gives an empty cell;
            // any other date is written as a four-digit year, then two-digit month and day.
            const int day = b.u8(0), month = b.u8(1), year = b.u16(2);
            if (day == 0 && month == 0 && year == 0)
                return {};
            return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(twoDigits(month), twoDigits(day));
        }
        break;
    case LegacyType::Time:
        // Read from the highest byte down: byte 3 is hours, byte 2 minutes, byte 1 seconds and
        // byte 0 hundredths.
        if (need(4))
            return QStringLiteral("%1:%2:%3.%4")
                .arg(twoDigits(b.u8(3)), twoDigits(b.u8(2)), twoDigits(b.u8(1)), twoDigits(b.u8(0)));
        break;
    case LegacyType::String: return rightTrimmed(e);
    case LegacyType::CString: {
        const qsizetype nul = e.indexOf('\0');
        return rightTrimmed(nul < 0 ? e : e.first(nul));
    }
    case LegacyType::PString:
        if (need(1))
            return rightTrimmed(e.sliced(1, qMin<qsizetype>(b.u8(0), e.size() - 1)));
        break;
    case LegacyType::Group:
    case LegacyType::Unknown: break;
    }
    // Groups, unknown types and elements too short for their type all end here, as hex.
    return hex(e);
}

QString formatMemo(const LegacyMemo &memo, QByteArray bytes, bool blankPadded)
{
    // A BLOB is shown as its size and SHA-256 digest, not its content. An empty BLOB gives an
    // empty cell.
    if (memo.blob) {
        if (bytes.isEmpty())
            return {};
        return QStringLiteral("%1 sha256:%2")
            .arg(bytes.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    if (memo.binary)
        return hex(bytes);
    // Blank-padded memos, as the DAT reader gives them, lose trailing blanks and NULs. Other memos
    // are decoded whole.
    return blankPadded ? rightTrimmed(bytes) : decodeCp1252(bytes);
}

QString csvField(const QString &text)
{
    // Cells without a comma, quote or line break stay bare. Other cells are quoted, with each
    // inner quote doubled: a"b becomes "a""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QStringList csvHeader(const LegacyTable &table)
{
    QStringList header{QStringLiteral("record_number")};
    for (const LegacyField &f : table.fields) {
        // A group is one column whatever its dimensions, matching csvRow, which formats a group
        // once from its first offset. Any other dimensioned field gets one column per element,
        // NAME[0], NAME[1] and so on. An undimensioned field gets one column, so header and row
        // agree only while such a field has exactly one element offset.
        if (f.type == LegacyType::Group || !f.dimensioned) {
            header << f.name;
            continue;
        }
        for (size_t i = 0; i < f.elementOffsets.size(); ++i)
            header << QStringLiteral("%1[%2]").arg(f.name).arg(i);
    }
    for (const LegacyMemo &m : table.memos)
        header << m.name;
    return header;
}

QStringList csvRow(const LegacyFile &file, int table, qsizetype index)
{
    const LegacyTable &t = file.tables()[size_t(table)];
    // The record is read once per row, and each element is sliced from this copy.
    const QByteArray data = file.recordData(table, index);
    QStringList row{QString::number(file.recordNumber(table, index))};
    for (const LegacyField &f : t.fields) {
        if (f.type == LegacyType::Group) {
            row << formatElement(f, data, f.offset());
            continue;
        }
        for (quint32 at : f.elementOffsets)
            row << formatElement(f, data, at);
    }
    for (size_t m = 0; m < t.memos.size(); ++m)
        row << formatMemo(t.memos[m], file.memo(table, index, int(m)), file.memoBlankPadded());
    return row;
}

void writeCsv(const LegacyFile &file, int table, QTextStream &out)
{
    auto line = [&](const QStringList &cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                out << ',';
            out << csvField(cells[i]);
        }
        out << "\r\n";
    };
    line(csvHeader(file.tables()[size_t(table)]));
    const qsizetype n = file.recordCount(table);
    for (qsizetype i = 0; i < n; ++i)
        line(csvRow(file, table, i));
    out.flush();
}

quint64 csvSize(const LegacyFile &file, int table, quint64 limit)
{
    const auto lineSize = [](const QStringList &cells) {
        // cells.size() + 1 counts the cells-1 commas plus the two bytes of CR LF.
        quint64 bytes = quint64(cells.size()) + 1; // commas and CR LF
        for (const QString &cell : cells) {
            // The UTF-8 length of each UTF-16 unit: ASCII takes one byte and units up to 0x7FF
            // take two. Each half of a surrogate pair takes two, four for the pair. Every other
            // unit takes three.
            for (QChar c : csvField(cell))
                bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
        }
        return bytes;
    };
    // The header's names cost a few bytes each beside the name, so a cheap upper bound comes
    // first: an array of many elements with a long name must not be built to be measured.
    const LegacyTable &t = file.tables()[size_t(table)];
    // Each element is allowed 6 bytes per name character, which is above the 3-byte UTF-8 worst
    // case even after quoting, plus 16 for the index suffix and comma.
    quint64 headerBound = 16;
    for (const LegacyField &f : t.fields)
        headerBound += quint64(f.elementOffsets.size()) * (quint64(f.name.size()) * 6 + 16);
    for (const LegacyMemo &m : t.memos)
        headerBound += quint64(m.name.size()) * 6 + 3;
    if (headerBound > limit)
        return limit + 1;
    quint64 total = lineSize(csvHeader(t));
    const qsizetype n = file.recordCount(table);
    // Stops once the total passes limit, so the result may be only a little over limit rather than
    // the full size.
    for (qsizetype i = 0; i < n && total <= limit; ++i)
        total += lineSize(csvRow(file, table, i));
    return total;
}

} // namespace norva
