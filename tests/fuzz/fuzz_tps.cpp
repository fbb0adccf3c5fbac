/*
 * Fuzz target that parses the input as a whole TopSpeed file and, when it parses, runs it through
 * exerciseFile.
 */
#include "FuzzCommon.h"

#include "legacy/TpsFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray tps(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    auto file = norva::TpsFile::parse(tps, &error);
    if (file)
        exerciseFile(*file);
    return 0;
}
