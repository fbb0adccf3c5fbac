// Converting 100,000 version 1.0 cards: the command line (target under 3 s, memory flat) and
// the window's tick of 10 records (target under 5 ms). Run by hand:
// build-dir/bench/convert/bench_conversion
#include "convert/ConvertCommand.h"
#include "convert/OldCardFileConversion.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "SampleOldCards.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace norva;
using namespace norva::test;

namespace {

// The size of the sample built by SampleOldFiles, which both benchmarks and both formats share.
constexpr int Cards = 100000;

// The second field of /proc/self/statm is the resident size in pages, so it is scaled by the page
// size and divided by 1 MiB. For example, 25,600 pages of 4096 bytes give 100 MB. Returns 0 when
// the file cannot be opened or has fewer than two fields.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Built on the first call, before any timed loop, then reused by every benchmark in this file.
SampleOldFiles &oldFiles()
{
    static SampleOldFiles f(Cards);
    return f;
}

// A fresh, empty folder for the data file.
struct Workplace {
    // Destroying a Workplace removes the folder together with the data file inside it.
    QTemporaryDir dir;
    Workplace() { DataFile::fixFolder(dir.path()); }
};

// Each iteration converts into a fresh, empty data file, so every run starts from scratch. Only
// runConvert itself is timed. The folder setup and teardown, and the memory reading, happen while
// timing is paused.
void commandLine(benchmark::State &state, OldFormat format)
{
    const QString source = format == OldFormat::Dat ? oldFiles().dat : oldFiles().tps;
    const double before = residentMB();
    double peak = before;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that place.reset() below can remove the folder while timing is still
        // paused.
        auto place = std::make_unique<Workplace>();
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        state.ResumeTiming();
        const int status = runConvert({source}, out, err);
        state.PauseTiming();
        if (status != 0)
            state.SkipWithError(qPrintable(errText));
        peak = std::max(peak, residentMB());
        state.SetLabel(outText.trimmed().toStdString());
        place.reset();
        state.ResumeTiming();
    }
    // The largest resident size seen, minus the size before the first run. Flat memory shows as a
    // small number here.
    state.counters["resident_growth_MB"] = peak - before;
}

// One tick of the window: 10 records in one transaction, while the data file grows.
void windowTick(benchmark::State &state, OldFormat format)
{
    const QString source = format == OldFormat::Dat ? oldFiles().dat : oldFiles().tps;
    Workplace place;
    // On the heap so that restart can destroy it and make a new one after the data file is
    // removed.
    auto files = std::make_unique<ThreadFiles>();
    files->phoneRelations().open();
    auto sources = std::make_unique<OldCardFiles>();
    std::unique_ptr<OldCardFileConversion> conversion;
    // The order matters. The conversion goes first, because it holds the files and the sources.
    // Then the relations are closed and the files destroyed, and the database is removed with its
    // -wal and -shm side files. Only then is a fresh file opened and a new conversion started.
    auto restart = [&] {
        conversion.reset();
        files->phoneRelations().close();
        files.reset();
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(DataFile::path() + suffix);
        files = std::make_unique<ThreadFiles>();
        files->phoneRelations().open();
        const auto kind = checkConversionSource(source);
        conversion = std::make_unique<OldCardFileConversion>(*files, *sources, *kind);
        conversion->open();
    };
    restart();
    qint64 ticks = 0;
    for (auto _ : state) {
        // Each timed tick converts up to 10 records. When convertNext returns false, the
        // conversion starts over with an empty file, outside the timing. At 20,000 ticks of 10
        // records each, the 100,000 cards are run through about twice.
        if (!conversion->convertNext(10)) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        ++ticks;
    }
    // Reports the processed tally of the conversion that was running when the loop ended.
    state.counters["cards_in_file"] = double(conversion->tally().processed);
    conversion.reset();
    files->phoneRelations().close();
}

} // namespace

BENCHMARK_CAPTURE(commandLine, dat, OldFormat::Dat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(commandLine, tps, OldFormat::Tps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(windowTick, dat, OldFormat::Dat)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
BENCHMARK_CAPTURE(windowTick, tps, OldFormat::Tps)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);

BENCHMARK_MAIN();
