#pragma once

// Text files from other programs: UTF-8 (with or without its byte order mark), else Windows-1252.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace norva {

enum class TextEncoding { Utf8, Windows1252 };

// Whether the bytes are UTF-8 as a UTF-8 decoder takes it: no overlong forms, surrogates or
// code points past U+10FFFF, no sequence cut short.
bool isValidUtf8(QByteArrayView bytes);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252; a byte order mark is dropped.
TextEncoding detectEncoding(QByteArrayView bytes);
// The same for a whole file, read in pieces from where it stands to its end.
TextEncoding detectEncoding(QIODevice &in);
QString decodeText(QByteArrayView bytes, TextEncoding encoding);
// How much of bytes ends with a whole UTF-8 sequence: a piece cut from a longer text leaves the
// rest of its last character for the next piece.
qsizetype completeUtf8(QByteArrayView bytes);
// The longest line, property or field an import reads; anything longer is left out and counted.
constexpr qsizetype MaxImportedLine = 1 << 20;

// Lines of a device read through one buffer, in large reads: no more than max bytes a call,
// its end included when it is within them. A line is a view of the buffer, good until the next
// call; nothing is allocated for it. The device is not read from elsewhere meanwhile.
class BoundedLines {
public:
    BoundedLines(QIODevice &in, qsizetype max);
    // The next line or piece of one; empty at the end.
    QByteArrayView next();
    bool atEnd();
    // Where the next line starts in the device, and a way back (or on) to such a place.
    qint64 pos() const { return m_bufferPos + m_start; }
    bool seek(qint64 pos);

private:
    qint64 fill(); // what it read

    QIODevice &m_in;
    qsizetype m_max;
    QByteArray m_buffer;
    qsizetype m_start = 0; // the unread bytes: m_start to m_end
    qsizetype m_end = 0;
    qint64 m_bufferPos = -1; // the device's position of the buffer's first byte
    bool m_ended = false;    // the last read gave nothing: the device's end, or a failure
};
// A named character set as vCard 2.1 gives it; unknown names fall back to the file's encoding.
QString decodeCharset(QByteArrayView bytes, const QString &charset, TextEncoding fallback);

} // namespace norva
