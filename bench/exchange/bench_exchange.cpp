/*
 * Writes an earlier program's phone book file once per process, then times three jobs on it with
 * Google Benchmark: importing it into a fresh data file, exporting the imported book to vCard and
 * CSV, and reading an exported file back into a receiver that keeps nothing. The source file is
 * made by a child run of this same binary with --write-tps, and `source()` holds it in a
 * function-local static, so every benchmark shares one file. Peak resident memory is read after
 * each benchmark's loop.
 */
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/PhoneBookTransfer.h"
#include "OldPhoneBookWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace norva;
using namespace norva::test;

namespace {

// Card count passed to the child process that writes the shared source file.
constexpr int Cards = 100000;

// An earlier program's file of the given cards with two phones each, a third with notes.
bool writeSource(const QString &tps, int count)
{
    std::vector<OldPhoneBookCard> cards;
    std::vector<OldPhoneBookPhone> phones;
    cards.reserve(size_t(count));
    phones.reserve(2 * size_t(count));
    for (int i = 1; i <= count; ++i) {
        OldPhoneBookCard c;
        c.cardId = i;
        c.name = QStringLiteral("Müller %1 GmbH").arg(i);
        c.address = QStringLiteral("%1 Main Street").arg(i);
        c.address2 = QStringLiteral("Springfield");
        c.contact = QStringLiteral("Anna Berg");
        // Every third card gets notes, repeated 1 + i % 6 times: card 3 gets four copies, card 6
        // one copy.
        if (i % 3 == 0)
            c.notes = QStringLiteral("Met at the fair; call after five.\r\n").repeated(1 + i % 6);
        cards.push_back(c);
        // The last values 2i−1 and 2i number the phones one after another across the whole file:
        // card 5 gets 9 and 10.
        phones.push_back({i, QStringLiteral("555-%1").arg(i), QStringLiteral("WORK"), QStringLiteral("1"), 2 * i - 1});
        phones.push_back({i, QStringLiteral("555-9%1").arg(i), QStringLiteral("FAX"), QStringLiteral("2"), 2 * i});
    }
    return writeOldPhoneBook(tps, cards, phones);
}

struct Source {
    QTemporaryDir dir;
    // Initialised from `dir`, so `dir` must stay declared before it; the path is only a name until
    // the constructor's child process writes the file.
    QString tps = dir.filePath("NorvaPBK.TPS");

    // Written by a process of its own, so that the peak memory counted here is the import's.
    Source()
    {
        // `QProcess::execute` blocks until the child ends, and its exit status is not checked.
        QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write-tps"), QString::number(Cards), tps});
    }
};

Source &source()
{
    // Made on the first call from any benchmark and kept until exit, when the temporary folder and
    // its file go with it.
    static Source s;
    return s;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // `ru_maxrss` is in kilobytes on Linux, so dividing by 1024 gives megabytes. It is the peak of
    // the whole process so far, so a benchmark run after a heavier one reports at least that one's
    // peak.
    return double(usage.ru_maxrss) / 1024.0;
}

// A fresh data file for every run, filled from the earlier program's file.
void importOldPhoneBook(benchmark::State &state)
{
    const QString tps = source().tps;
    for (auto _ : state) {
        // Making and fixing the folder is left out of the timing; each iteration imports into its
        // own empty data file.
        state.PauseTiming();
        QTemporaryDir dir;
        DataFile::fixFolder(dir.path());
        state.ResumeTiming();
        ExchangeSummary summary;
        QString why;
        ThreadFiles files;
        if (!importExchangeFile(files, tps, true, 0, {}, summary, &why)) {
            // Marks the benchmark failed with the import's reason and stops its loop.
            state.SkipWithError(qPrintable(why));
            break;
        }
        benchmark::DoNotOptimize(summary.cards);
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

// Export of the same phone book, read from the data file.
void exportTo(benchmark::State &state, const char *name)
{
    // One untimed import fills the data file that every iteration exports from; its result is not
    // checked.
    QTemporaryDir dir;
    DataFile::fixFolder(dir.path());
    {
        ExchangeSummary summary;
        QString why;
        ThreadFiles files;
        importExchangeFile(files, source().tps, true, 0, {}, summary, &why);
    }
    const QString target = dir.filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        ThreadFiles files;
        qsizetype written = 0;
        QString why;
        if (!exportPhoneBook(files, target, written, &why)) {
            state.SkipWithError(qPrintable(why));
            break;
        }
    }
    // Size of the file the last iteration wrote, in millions of bytes.
    state.counters["file_MB"] = double(QFile(target).size()) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMb();
}

// The reading of an import alone: the same phone book exported once, read back into nothing.
void readBack(benchmark::State &state, const char *name)
{
    QTemporaryDir dir;
    DataFile::fixFolder(dir.path());
    const QString file = dir.filePath(QString::fromLatin1(name));
    {
        ExchangeSummary summary;
        QString why;
        ThreadFiles files;
        qsizetype written = 0;
        importExchangeFile(files, source().tps, true, 0, {}, summary, &why);
        exportPhoneBook(files, file, written, &why);
    }
    // Accepts every card and phone and drops them, so reading goes on to the end and only the
    // parsing is timed.
    struct Nothing : CardReceiver {
        bool card(const ExchangeCard &) override { return true; }
        bool phone(const PhoneRecord &) override { return true; }
    };
    for (auto _ : state) {
        Nothing nothing;
        ExchangeSummary summary;
        QString why;
        if (!readExchangeFile(file, nothing, summary, &why)) {
            state.SkipWithError(qPrintable(why));
            break;
        }
        benchmark::DoNotOptimize(summary.cards);
    }
}

} // namespace

BENCHMARK(importOldPhoneBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportTo, vcard, "all.vcf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportTo, csv, "all.csv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(readBack, vcard, "all.vcf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(readBack, csv, "all.csv")->Unit(benchmark::kMillisecond)->Iterations(5);

// bench_exchange --write-tps CARDS FILE writes such a file for measuring `norvapbk import` by hand.
int main(int argc, char **argv)
{
    // The mode the `Source` constructor's child runs: it writes the file and exits without running
    // any benchmark, returning 2 if the file could not be written.
    if (argc == 4 && std::strcmp(argv[1], "--write-tps") == 0) {
        QCoreApplication app(argc, argv);
        if (!writeSource(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]))) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 2;
        }
        return 0;
    }
    // Needed before the benchmarks run, because `Source` asks it for this binary's path.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
