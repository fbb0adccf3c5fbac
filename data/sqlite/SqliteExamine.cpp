// What a data file is when the engine cannot open it: the bytes looked at directly, since the
// engine's own answer ("not a database") does not tell a damaged file from another program's.

#include "SqliteConnection.h"

#include <QFile>
#include <QtEndian>

namespace norva {

namespace {

constexpr qint64 HeaderSize = 100;
constexpr QByteArrayView Magic("SQLite format 3\0", 16);

bool isBtreePage(char type)
{
    // Interior and leaf pages of indexes (2, 10) and tables (5, 13).
    return type == 0x02 || type == 0x05 || type == 0x0A || type == 0x0D;
}

struct Pages {
    qint64 size = 0;  // bytes of one page
    qint64 count = 0; // pages the file holds
    qint64 btree = 0; // of these (the first aside), the ones that begin as the engine's pages
    qint64 rows = 0;  // rows on the table leaves among them
};

Pages scan(QFile &file, qint64 pageSize)
{
    Pages pages{pageSize, file.size() / pageSize, 0, 0};
    for (qint64 page = 1; page < pages.count; ++page) {
        if (!file.seek(page * pageSize))
            break;
        const QByteArray head = file.read(8);
        if (head.size() < 8 || !isBtreePage(head[0]))
            continue;
        ++pages.btree;
        if (head[0] == 0x0D)
            pages.rows += qFromBigEndian<quint16>(head.constData() + 3);
    }
    return pages;
}

QString saved(const Pages &pages)
{
    return QStringLiteral("about %1 rows of cards and phones remain on %2 of its %3 pages, which a recovery tool "
                          "may still read; the program cannot. Keep a copy of the file and go back to your "
                          "last copy of the phone book.")
        .arg(pages.rows)
        .arg(pages.btree)
        .arg(pages.count);
}

} // namespace

Connection::Unopened SqliteConnection::examineUnopened(QString *what)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Unopened::Unreadable;
    if (file.size() == 0)
        return Unopened::Empty;
    const QByteArray header = file.read(HeaderSize);
    if (header.size() == HeaderSize && QByteArrayView(header).first(16) == Magic) {
        // The first page, after the header, lists the tables: none at all is a file made and
        // left before its tables were.
        const QByteArray list = file.read(8);
        if (list.size() == 8 && list[0] == 0x0D && qFromBigEndian<quint16>(list.constData() + 3) == 0)
            return Unopened::Empty;
        const quint16 stored = qFromBigEndian<quint16>(header.constData() + 16);
        const qint64 pageSize = stored == 1 ? 65536 : stored;
        const qint64 declared = qFromBigEndian<quint32>(header.constData() + 28);
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
            *what = QStringLiteral("its header is damaged");
            return Unopened::Damaged;
        }
        const Pages pages = scan(file, pageSize);
        if (declared > 0 && file.size() < declared * pageSize)
            *what = QStringLiteral("the file is cut short: it ends after %1 of its %2 pages; ")
                        .arg(pages.count)
                        .arg(declared);
        else
            *what = QStringLiteral("its first page, with the list of its tables, is damaged; ");
        *what += saved(pages);
        return Unopened::Damaged;
    }
    // No header: another program's file, or ours with its first page overwritten. The engine's
    // pages give the second away: most pages after the first begin as one.
    for (qint64 pageSize = 512; pageSize <= 65536; pageSize *= 2) {
        if (file.size() % pageSize != 0 || file.size() / pageSize < 2)
            continue;
        const Pages pages = scan(file, pageSize);
        if (pages.btree * 2 >= pages.count - 1 && pages.btree > 0) {
            *what = QStringLiteral("its first page, with its header and the list of its tables, is overwritten; ")
                + saved(pages);
            return Unopened::Damaged;
        }
    }
    return Unopened::Foreign;
}

} // namespace norva
