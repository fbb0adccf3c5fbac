#include "SqliteCollation.h"
#include "data/Collation.h"

#include <QString>
#include <sqlite3.h>

namespace norva {

namespace {

char16_t asciiFolded(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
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
        const char16_t ca = asciiFolded(a[i]), cb = asciiFolded(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i == common) // one is a prefix of the other; folding ASCII keeps lengths
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    const QString restA = QString::fromUtf8(reinterpret_cast<const char *>(a + i), lengthA - i);
    const QString restB = QString::fromUtf8(reinterpret_cast<const char *>(b + i), lengthB - i);
    return compareNoCase(restA, restB);
}

} // namespace

int registerNoCaseCollation(sqlite3 *db)
{
    return sqlite3_create_collation_v2(db, "NORVA_NOCASE", SQLITE_UTF8, nullptr, collateUtf8, nullptr);
}

} // namespace norva
