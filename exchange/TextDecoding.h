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

// Lines of a device read into one buffer made once: no more than max bytes a call, its end
// included when it is within them. (QIODevice::readLine(max) allocates max bytes a call.)
class BoundedLines {
public:
    BoundedLines(QIODevice &in, qsizetype max);
    // The next line or piece of one; empty at the end.
    QByteArray next();

private:
    QIODevice &m_in;
    QByteArray m_buffer;
};
// A named character set as vCard 2.1 gives it; unknown names fall back to the file's encoding.
QString decodeCharset(QByteArrayView bytes, const QString &charset, TextEncoding fallback);

} // namespace norva
