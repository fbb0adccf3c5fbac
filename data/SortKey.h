#pragma once

#include <QString>
#include <QStringView>

namespace norva::SortKey {

// The order of names and contacts: each text has a sort key, its fold, compared code point by
// code point; equal keys go by the text itself, then by the card number. The fold:
//  - canonical decomposition (characters assigned up to Unicode 13.0; later ones stay as they are),
//  - nonspacing and enclosing marks dropped (accents; spacing vowel signs of other scripts stay),
//  - full case folding,
//  - the letters that do not decompose spelled out: ß ss, æ ae, œ oe, ø o, ł l, đ d, þ th, ı i.
// The rule is the program's own, fixed by RuleVersion: no locale, ICU or Qt version changes it.
// Data files store the keys and record the version that made them; change anything in the fold
// and RuleVersion must go up, so files rebuild their keys.
constexpr int RuleVersion = 2;

QString fold(QStringView text);
// ASCII folds a character at a time, A-Z to a-z: a text of ASCII bytes folds byte by byte.
constexpr char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
// The same by the rule alone, without fold's table of the Latin letters: for tests.
QString foldByRule(QStringView text);

// Code point order (UTF-16 code units compare differently above U+FFFF), which is also the
// byte order of the texts in UTF-8.
int compareCodePoints(QStringView a, QStringView b);

// The order of two texts: their folds, then the texts themselves. -1, 0 or 1.
int compare(QStringView a, QStringView b);

} // namespace norva::SortKey
