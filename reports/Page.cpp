/*
 * Turns a Page into bytes and back, and writes or reads it as one file. The bytes hold a magic
 * number, a version and a font count with the fonts, then an item count with the items. Each item
 * is a fixed 64-byte raw record, followed by its QString when it is a text item. pageFromBytes
 * replaces *page only when the whole buffer parses, every text item's font index is in range and
 * no bytes are left over. Every failure is reported through *error.
 */
#include "Page.h"
#include "data/FileTarget.h"

#include <QDataStream>
#include <QFile>
#include <type_traits>

namespace norva {

namespace {

constexpr quint32 Magic = 0x4e504731; // "NPG1"
constexpr quint16 Version = 2;

QDataStream &operator<<(QDataStream &out, const ReportFont &font)
{
    // The field order here must match operator>> below, which reads the color back through a
    // quint32.
    return out << font.family << font.size << font.bold << font.italic << quint32(font.color);
}

QDataStream &operator>>(QDataStream &in, ReportFont &font)
{
    quint32 color = 0;
    in >> font.family >> font.size >> font.bold >> font.italic >> color;
    font.color = color;
    return in;
}

// An item's fixed part, written as it lies in memory, in one piece: a page file lives only as
// long as the run that wrote it, on the machine that wrote it. A text item's text follows.
struct ItemRecord {
    double left, top, width, height, baseline, penWidth;
    qint32 font;
    quint32 color, fill;
    quint8 kind, filled;
    // Six doubles take 48 bytes, the font, color and fill take 12, and kind and filled take 2.
    // These two padding bytes bring the record to 64 and are zeroed on write, so no stray memory
    // is stored.
    quint8 padding[2];
};
static_assert(std::is_trivially_copyable_v<ItemRecord> && sizeof(ItemRecord) == 64);

QDataStream &operator<<(QDataStream &out, const PageItem &item)
{
    const ItemRecord record{item.rect.left(),   item.rect.top(),   item.rect.width(),   item.rect.height(),
                            item.baseline,      item.penWidth,     qint32(item.font),   quint32(item.color),
                            quint32(item.fill), quint8(item.kind), quint8(item.filled), {0, 0}};
    // Written as raw memory, so the byte order and layout are those of the writing machine.
    out.writeRawData(reinterpret_cast<const char *>(&record), sizeof record);
    if (item.kind == PageItem::Text)
        out << item.text;
    return out;
}

QDataStream &operator>>(QDataStream &in, PageItem &item)
{
    ItemRecord record;
    if (in.readRawData(reinterpret_cast<char *>(&record), sizeof record) != sizeof record
        || record.kind > PageItem::Box) {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    item.kind = PageItem::Kind(record.kind);
    item.rect = QRectF(record.left, record.top, record.width, record.height);
    item.baseline = record.baseline;
    item.penWidth = record.penWidth;
    item.font = record.font;
    item.color = record.color;
    item.fill = record.fill;
    item.filled = record.filled != 0;
    // The text is cleared so that an item reused for a line or box does not keep an earlier text.
    item.text.clear();
    if (item.kind == PageItem::Text)
        in >> item.text;
    return in;
}

} // namespace

int Page::fontIndex(const ReportFont &font)
{
    // Equal fonts share one index: adding the same font twice returns the same index both times.
    const qsizetype at = fonts.indexOf(font);
    if (at >= 0)
        return int(at);
    fonts.append(font);
    return int(fonts.size() - 1);
}

QByteArray pageBytes(const Page &page)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding of QString, double and bool the same for the
    // writer and the reader.
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version << qint32(page.fonts.size());
    for (const ReportFont &font : page.fonts)
        out << font;
    out << qint32(page.items.size());
    for (const PageItem &item : page.items)
        out << item;
    return bytes;
}

bool pageFromBytes(const QByteArray &bytes, Page *page, QString *error)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    in >> magic >> version >> count;
    // A font count of zero is allowed; a negative one means these are not page bytes.
    if (magic != Magic || version != Version || count < 0) {
        *error = QStringLiteral("not a page file");
        return false;
    }
    Page read;
    // Each loop stops at the first stream failure, so a huge count in damaged bytes ends as soon
    // as the data runs out.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        ReportFont font;
        in >> font;
        read.fonts.append(font);
    }
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        PageItem item;
        in >> item;
        // Only text items are checked against the font list, because lines and boxes never use
        // their font index.
        if (item.kind == PageItem::Text && (item.font < 0 || item.font >= read.fonts.size()))
            in.setStatus(QDataStream::ReadCorruptData);
        read.items.append(item);
    }
    // Trailing bytes also count as damage, so a page must use up the buffer exactly.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        *error = QStringLiteral("damaged page file");
        return false;
    }
    *page = std::move(read);
    return true;
}

bool writePageFile(const Page &page, const QString &path, QString *error)
{
    if (!isRegularOrAbsent(path)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    const QByteArray bytes = pageBytes(page);
    // A page file is the run's own, in its own folder: written in place, without a side file.
    QFile file(path);
    // Truncate stops a shorter page from leaving the tail of an earlier one, which readPageFile
    // would reject as trailing bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    const bool written = file.write(bytes) == bytes.size();
    // The file is closed before its error state is checked, so a failure reported on close is
    // caught as well.
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        *error = file.errorString().isEmpty() ? QStringLiteral("could not be written") : file.errorString();
        return false;
    }
    return true;
}

bool readPageFile(const QString &path, Page *page, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return pageFromBytes(file.readAll(), page, error);
}

} // namespace norva
