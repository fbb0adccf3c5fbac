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

TextEncoding detectEncoding(QIODevice &in)
{
    // Pieces end at a line's end, which never falls inside a UTF-8 sequence.
    QByteArray piece;
    while (!(piece = in.read(1 << 16)).isEmpty()) {
        if (!piece.endsWith('\n'))
            piece += in.readLine();
        if (detectEncoding(piece) == TextEncoding::Windows1252)
            return TextEncoding::Windows1252;
    }
    return TextEncoding::Utf8;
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
    if (name == QLatin1String("windows-1252") || name == QLatin1String("cp1252")
        || name == QLatin1String("iso-8859-1") || name == QLatin1String("latin1")
        || name == QLatin1String("us-ascii") || name == QLatin1String("ascii"))
        return decodeCp1252(bytes); // a superset of Latin-1's printable characters
    return decodeText(bytes, name.isEmpty() ? fallback : detectEncoding(bytes));
}

} // namespace norva
