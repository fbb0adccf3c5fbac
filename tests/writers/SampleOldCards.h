#pragma once

#include "OldCardFileWriter.h"

#include <QTemporaryDir>

#include <vector>

namespace norva::test {

// A large version 1.0 card file's cards, the same for every run: names in mixed case with
// accents, one in fifty blank; every card a phone, half a second one with an extension or a
// word, a third a fax, a third notes.
std::vector<OldCard> sampleOldCards(int count);

// Those cards written in both formats into a temporary folder: OLD.DAT (with OLD.MEM) and OLD.TPS.
struct SampleOldFiles {
    explicit SampleOldFiles(int count);
    QTemporaryDir dir;
    QString dat = dir.filePath(QStringLiteral("OLD.DAT"));
    QString tps = dir.filePath(QStringLiteral("OLD.TPS"));
    bool written; // after dir: it is written into it
};

// Writes them into folder; false when a file could not be written.
bool writeSampleOldFiles(const QString &folder, int count);

} // namespace norva::test
