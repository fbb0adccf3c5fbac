/*
 * Concatenates pieces drawn uniformly, with repeats, from a fixed list. The list mixes precomposed
 * and combining forms, case pairs, ligatures and their spelled-out forms, several scripts, and
 * characters outside the BMP.
 */
#include "AccentedText.h"

#include <QStringList>

namespace norva::test {

QString randomAccentedText(QRandomGenerator &random, int maxPieces)
{
    static const QStringList pieces{
        "a", "A", "e",          "E",  "o",  "s",      "S",      "z",  "é", "É", "e\u0301", "E\u0301", "ö", "o\u0308",
        "Ø", "ø", "ß",          "ẞ",  "ss", "æ",      "Æ",      "ae", "œ", "ł", "Ł",       "đ",       "þ", "th",
        "ı", "i", "İ",          "I",  "ﬁ",  "fi",     "Σ",      "σ",  "ς", "ά", "α",       "Ё",       "е", "й",
        "и", "😀", "\U0001D400", "Ａ", "ａ", "\uFFFD", "\u0301", " ",  "-", "'", "1",
    };
    QString text;
    // bounded excludes its upper end, so maxPieces 5 gives 1 to 4 pieces.
    for (int n = random.bounded(1, maxPieces); n > 0; --n)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

} // namespace norva::test
