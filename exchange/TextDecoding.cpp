#include "TextDecoding.h"

#include "legacy/Cp1252.h"

#include <QIODevice>
#include <QStringDecoder>

namespace norva {

namespace {

QByteArrayView withoutBom(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

} // namespace

TextEncoding detectEncoding(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(withoutBom(bytes));
    return utf8.hasError() ? TextEncoding::Windows1252 : TextEncoding::Utf8;
}

qsizetype completeUtf8(QByteArrayView bytes)
{
    // Back over the continuation bytes at the end to the lead byte of the last sequence.
    qsizetype lead = bytes.size();
    for (int back = 0; back < 4 && lead > 0; ++back) {
        const quint8 c = quint8(bytes[lead - 1]);
        if ((c & 0xC0) != 0x80)
            break;
        --lead;
    }
    if (lead == 0)
        return bytes.size();
    const quint8 c = quint8(bytes[lead - 1]);
    const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return bytes.size() - (lead - 1) >= length ? bytes.size() : lead - 1;
}

TextEncoding detectEncoding(QIODevice &in)
{
    // Fixed pieces, whatever the length of the lines; a sequence cut at a piece's end goes on
    // with the next piece.
    QByteArray piece, carry;
    while (!(piece = in.read(1 << 16)).isEmpty()) {
        piece.prepend(carry);
        const qsizetype whole = in.atEnd() ? piece.size() : completeUtf8(piece);
        carry = piece.mid(whole);
        piece.truncate(whole);
        if (detectEncoding(piece) == TextEncoding::Windows1252)
            return TextEncoding::Windows1252;
    }
    return detectEncoding(carry);
}

BoundedLines::BoundedLines(QIODevice &in, qsizetype max) : m_in(in), m_buffer(max + 1, Qt::Uninitialized) {}

QByteArray BoundedLines::next()
{
    const qint64 read = m_in.readLine(m_buffer.data(), m_buffer.size());
    return read > 0 ? QByteArray(m_buffer.constData(), read) : QByteArray();
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    bytes = withoutBom(bytes);
    return encoding == TextEncoding::Utf8 ? QString::fromUtf8(bytes) : decodeCp1252(bytes);
}

QString decodeCharset(QByteArrayView bytes, const QString &charset, TextEncoding fallback)
{
    const QString name = charset.trimmed().toLower();
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        return QString::fromUtf8(bytes);
    if (name == QLatin1String("windows-1252") || name == QLatin1String("cp1252") || name == QLatin1String("iso-8859-1")
        || name == QLatin1String("latin1") || name == QLatin1String("us-ascii") || name == QLatin1String("ascii"))
        return decodeCp1252(bytes); // a superset of Latin-1's printable characters
    return decodeText(bytes, name.isEmpty() ? fallback : detectEncoding(bytes));
}

} // namespace norva
