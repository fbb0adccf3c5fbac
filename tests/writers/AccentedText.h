#pragma once

// Random texts of the letters a phone book meets, for the sort rule's checks in the tests and
// the benchmarks alike.

#include <QRandomGenerator>
#include <QString>

namespace norva::test {

// Accented and not, decomposed and not, in several scripts, with letters outside the BMP: one
// to maxPieces - 1 pieces.
QString randomAccentedText(QRandomGenerator &random, int maxPieces);

} // namespace norva::test
