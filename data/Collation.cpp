#include "Collation.h"

#include <sqlite3.h>

namespace norva {

namespace {

inline char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

int compareFolded(QStringView a, QStringView b)
{
    const QString fa = a.toString().toCaseFolded();
    const QString fb = b.toString().toCaseFolded();
    const int c = QStringView(fa).compare(QStringView(fb), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// UTF-8 from the engine: ASCII runs are compared in place, the rest after decoding.
int collateUtf8(void *, int lengthA, const void *dataA, int lengthB, const void *dataB)
{
    const auto *a = static_cast<const unsigned char *>(dataA);
    const auto *b = static_cast<const unsigned char *>(dataB);
    int i = 0;
    const int common = qMin(lengthA, lengthB);
    for (; i < common; ++i) {
        if ((a[i] | b[i]) & 0x80)
            break;
        const char16_t ca = foldAscii(a[i]), cb = foldAscii(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i == common) // one is a prefix of the other; folding ASCII keeps lengths
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    const QString restA = QString::fromUtf8(reinterpret_cast<const char *>(a + i), lengthA - i);
    const QString restB = QString::fromUtf8(reinterpret_cast<const char *>(b + i), lengthB - i);
    return compareFolded(restA, restB);
}

} // namespace

int compareNoCase(QStringView a, QStringView b)
{
    const qsizetype common = qMin(a.size(), b.size());
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= 0x80 || cb >= 0x80)
            return compareFolded(a.mid(i), b.mid(i));
        const char16_t fa = foldAscii(ca), fb = foldAscii(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int registerNoCaseCollation(sqlite3 *db)
{
    return sqlite3_create_collation_v2(db, "NORVA_NOCASE", SQLITE_UTF8, nullptr, collateUtf8, nullptr);
}

} // namespace norva
