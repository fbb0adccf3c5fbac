// Reading 100,000 version 1.0 cards in name order, and probing the file. Run by hand:
// build-dir/bench/convert/bench_oldcardfile
#include "convert/OldCardFile.h"
#include "SampleOldCards.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace norva;
using namespace norva::test;

namespace {

constexpr int Cards = 100000;

// A function-local static: the sample files are written on the first call, which comes before the
// timed loop.
SampleOldFiles &files()
{
    static SampleOldFiles f(Cards);
    return f;
}

// Each iteration opens the file, sets name order from the start and counts records until next()
// stops returning Benign. The counter keeps the count from the last pass.
void readInNameOrder(benchmark::State &state, OldFormat format)
{
    setOldCardFilePath(format, format == OldFormat::Dat ? files().dat : files().tps);
    qint64 read = 0;
    for (auto _ : state) {
        OldCardFile file(format);
        file.open();
        file.setOrder(OldCardFile::NameKey, SeekFrom::Start);
        // Kept through DoNotOptimize so that the call to recordCount is not dropped from the timed
        // work.
        benchmark::DoNotOptimize(file.recordCount());
        read = 0;
        while (file.next() == Level::Benign)
            ++read;
        file.close();
    }
    state.counters["records"] = double(read);
}

void probe(benchmark::State &state, OldFormat format)
{
    // Only the static probe is timed; the file is never opened here.
    setOldCardFilePath(format, format == OldFormat::Dat ? files().dat : files().tps);
    for (auto _ : state)
        benchmark::DoNotOptimize(OldCardFile::probe(format));
}

} // namespace

BENCHMARK_CAPTURE(readInNameOrder, dat, OldFormat::Dat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readInNameOrder, tps, OldFormat::Tps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, dat, OldFormat::Dat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, tps, OldFormat::Tps)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
