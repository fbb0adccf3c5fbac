#include "TextDecoding.h"

#include "legacy/Cp1252.h"

#include <QIODevice>

#include <cstring>

namespace norva {

namespace {

QByteArrayView withoutBom(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *b = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time: most of any address book.
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, b + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const quint8 c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the range of the byte after it: no overlong forms,
        // no surrogates, nothing past U+10FFFF.
        int length = 0;
        quint8 low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        else
            return false;
        if (i + length > n || b[i + 1] < low || b[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

TextEncoding detectEncoding(QByteArrayView bytes)
{
    // Only checked, not decoded: the reader decodes the file once, as it reads it.
    return isValidUtf8(withoutBom(bytes)) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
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

BoundedLines::BoundedLines(QIODevice &in, qsizetype max) : m_in(in), m_max(max) {}

qint64 BoundedLines::fill()
{
    // Large reads; the unread rest moves to the front first.
    if (m_buffer.isEmpty())
        m_buffer.resize(m_max + (1 << 18));
    if (m_bufferPos < 0 || m_start == m_end) {
        m_bufferPos = m_in.pos();
        m_start = m_end = 0;
    } else if (m_start > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_start, size_t(m_end - m_start));
        m_bufferPos += m_start;
        m_end -= m_start;
        m_start = 0;
    }
    const qint64 read = m_in.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (read > 0)
        m_end += read;
    return read;
}

QByteArrayView BoundedLines::next()
{
    for (;;) {
        const char *from = m_buffer.constData() + m_start;
        const qsizetype unread = m_end - m_start;
        const qsizetype looked = qMin(unread, m_max);
        if (const void *end = looked > 0 ? std::memchr(from, '\n', size_t(looked)) : nullptr) {
            const qsizetype length = static_cast<const char *>(end) - from + 1;
            m_start += length;
            return {from, length};
        }
        // No line end within reach: a piece of max bytes, or what is left at the device's end.
        if (unread >= m_max || m_ended) {
            m_start += looked;
            return {from, looked};
        }
        m_ended = fill() <= 0; // a read that fails ends the lines, as the device's end does
    }
}

bool BoundedLines::atEnd()
{
    return m_start == m_end && (m_ended || m_in.atEnd());
}

bool BoundedLines::seek(qint64 pos)
{
    if (m_bufferPos >= 0 && pos >= m_bufferPos && pos <= m_bufferPos + m_end) {
        m_start = pos - m_bufferPos;
        return true;
    }
    if (!m_in.seek(pos))
        return false;
    m_ended = false;
    m_bufferPos = -1;
    m_start = m_end = 0;
    return true;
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
