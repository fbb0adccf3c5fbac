#include "SqliteCollation.h"
#include "data/Collation.h"
#include "data/SortKey.h"

#include <QString>
#include <sqlite3.h>

#include <algorithm>

namespace norva {

namespace {

char16_t asciiFolded(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// UTF-8 from the engine read as QString reads it, then compared by the rule: ASCII runs in
// place, the rest after decoding. The way for text that is not well-formed.
int collateDecoded(int lengthA, const void *dataA, int lengthB, const void *dataB)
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

// Well-formed UTF-8, folded and compared a code unit at a time as it is decoded, with nothing
// built: the same order as decoding it into QStrings and comparing those.
// The case-folded UTF-16 code units of UTF-8 bytes, one at a time; bad() once the bytes turn
// out not to be well-formed.
class FoldedUnits {
public:
    FoldedUnits(const unsigned char *p, const unsigned char *end) : m_p(p), m_end(end) {}
    bool atEnd() const { return m_low == 0 && m_p == m_end; }
    bool bad() const { return m_bad; }
    char16_t next()
    {
        if (m_low) {
            const char16_t low = m_low;
            m_low = 0;
            return low;
        }
        const unsigned char lead = *m_p++;
        if (lead < 0x80)
            return asciiFolded(lead);
        // QString drops a byte order mark where it starts reading: the long way keeps that.
        if (lead == 0xEF && m_end - m_p >= 2 && m_p[0] == 0xBB && m_p[1] == 0xBF)
            return fail();
        int more = 0;
        char32_t cp = 0, min = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, cp = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, cp = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, cp = lead & 0x07, min = 0x10000;
        } else {
            return fail();
        }
        if (m_end - m_p < more)
            return fail();
        for (int k = 0; k < more; ++k) {
            const unsigned char c = *m_p++;
            if ((c & 0xC0) != 0x80)
                return fail();
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail();
        cp = QChar::toCaseFolded(cp);
        if (QChar::requiresSurrogates(cp)) {
            m_low = QChar::lowSurrogate(cp);
            return QChar::highSurrogate(cp);
        }
        return char16_t(cp);
    }

private:
    char16_t fail()
    {
        m_bad = true;
        m_p = m_end;
        return 0;
    }

    const unsigned char *m_p, *m_end;
    char16_t m_low = 0;
    bool m_bad = false;
};

int collateUtf8(void *, int lengthA, const void *dataA, int lengthB, const void *dataB)
{
    const auto *a = static_cast<const unsigned char *>(dataA);
    const auto *b = static_cast<const unsigned char *>(dataB);
    FoldedUnits ua(a, a + lengthA), ub(b, b + lengthB);
    while (!ua.atEnd() && !ub.atEnd()) {
        const char16_t ca = ua.next(), cb = ub.next();
        if (ua.bad() || ub.bad())
            return collateDecoded(lengthA, dataA, lengthB, dataB);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // One is a prefix of the other: the shorter first. A rest that is not well-formed goes
    // the long way, as QString reads it.
    if (ua.atEnd() && ub.atEnd())
        return 0;
    const int order = ua.atEnd() ? -1 : 1;
    FoldedUnits &rest = ua.atEnd() ? ub : ua;
    while (!rest.atEnd()) {
        rest.next();
        if (rest.bad())
            return collateDecoded(lengthA, dataA, lengthB, dataB);
    }
    return order;
}

} // namespace

bool isAsciiText(const char *text, int bytes)
{
    return std::all_of(text, text + bytes, [](char c) { return uchar(c) < 0x80; });
}

void resultFold(sqlite3_context *context, const char *text, int bytes)
{
    if (bytes == 0) { // empty fields are many: no copy of nothing
        sqlite3_result_text(context, "", 0, SQLITE_STATIC);
        return;
    }
    // Most texts are ASCII: folded where they lie, without the round trip through UTF-16.
    if (isAsciiText(text, bytes)) {
        auto *key = static_cast<char *>(sqlite3_malloc(bytes + 1));
        if (!key) {
            sqlite3_result_error_nomem(context);
            return;
        }
        std::transform(text, text + bytes, key, [](char c) { return char(SortKey::foldAscii(char16_t(c))); });
        sqlite3_result_text(context, key, bytes, sqlite3_free);
        return;
    }
    const QByteArray key = SortKey::fold(QString::fromUtf8(text, bytes)).toUtf8();
    sqlite3_result_text(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

int registerFoldFunction(sqlite3 *db)
{
    const auto fold = [](sqlite3_context *context, int, sqlite3_value **values) {
        resultFold(context, reinterpret_cast<const char *>(sqlite3_value_text(values[0])),
                   sqlite3_value_bytes(values[0]));
    };
    return sqlite3_create_function_v2(db, "norva_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fold, nullptr,
                                      nullptr, nullptr);
}

int registerNoCaseCollation(sqlite3 *db)
{
    return sqlite3_create_collation_v2(db, "NORVA_NOCASE", SQLITE_UTF8, nullptr, collateUtf8, nullptr);
}

} // namespace norva
