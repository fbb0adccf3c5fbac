#include "FuzzCommon.h"

#include "legacy/DatFile.h"

#include <cstdint>
#include <cstring>

// Input: u32 LE length n, then n bytes of .DAT file, then the .MEM file (none when empty).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t n;
    std::memcpy(&n, data, 4);
    data += 4;
    size -= 4;
    n = uint32_t(n > size ? size : n);
    const QByteArray dat(reinterpret_cast<const char *>(data), qsizetype(n));
    const QByteArray mem(reinterpret_cast<const char *>(data + n), qsizetype(size - n));
    QString error;
    auto file = norva::DatFile::parse(dat, mem.isEmpty() ? nullptr : &mem, &error);
    if (file)
        exerciseFile(*file);
    return 0;
}
