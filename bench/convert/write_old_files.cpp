// Writes the benchmark's version 1.0 card files, for timing `norvapbk convert` by hand:
// write_old_files COUNT FOLDER gives FOLDER/OLD.DAT (with OLD.MEM) and FOLDER/OLD.TPS.
#include "SampleOldCards.h"

#include <QDir>

#include <cstdio>

using namespace norva::test;

int main(int argc, char **argv)
{
    bool ok = false;
    const int count = argc == 3 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    if (!ok || count < 0) {
        std::fprintf(stderr, "usage: write_old_files COUNT FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.exists()) {
        std::fprintf(stderr, "%s: no such folder\n", argv[2]);
        return 2;
    }
    if (!writeSampleOldFiles(folder.path(), count)) {
        std::fprintf(stderr, "%s: the files could not be written\n", argv[2]);
        return 2;
    }
    return 0;
}
