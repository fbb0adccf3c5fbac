// The reports over a large phone book: 100,000 cards with 1 to 7 phones each and notes of up
// to 4096 characters. Measures the per-card step of each report by batches of 25 cards (the
// run's tick), and the previewer on the whole phone list: open, last page, search.
// Run: build/bench/reports/bench_reports [--benchmark_filter=...]
// The file is generated once into $NORVA_BENCH_DIR/reports (default /tmp/norva-bench/reports).
// `bench_reports --generate N FOLDER` writes a phone book of N cards for the command line:
//   cd FOLDER && /usr/bin/time -v norvapbk print list --pdf /tmp/list.pdf
// bench/reports/time_reports.sh does that for both reports at 10,000 and 100,000 cards.

#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "BulkLoad.h"
#include "reports/PageList.h"
#include "reports/PageView.h"
#include "reports/PhoneListReport.h"
#include "reports/PhonebookReport.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportGenerator.h"
#include "shell/ThreadRegistry.h"

#include "BenchText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <ctime>
#include <benchmark/benchmark.h>

using namespace norva;
using norva::bench::benchDir;
using norva::bench::BulkCard;
using norva::bench::bulkLoad;
using norva::bench::BulkPhone;
using norva::bench::randomWord;

namespace {

constexpr int CardCount = 100'000;

QString randomNotes(QRandomGenerator &random)
{
    // Most cards have short notes; one in ten runs to the memo's 4096 characters.
    const int length = random.bounded(10) == 0 ? 4096 : int(random.bounded(0, 300));
    QString notes;
    while (notes.size() < length) {
        notes += randomWord(random, 2, 10);
        notes += random.bounded(12) == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return notes.left(length);
}

void generate(const QString &path, int cards)
{
    QRandomGenerator random(20261212);
    const bool made = bulkLoad(cards, [&](int, BulkCard &card, QList<BulkPhone> &phones) {
        card.name = randomWord(random, 4, 12) + QLatin1Char(' ') + randomWord(random, 3, 10);
        card.address = QStringLiteral("12 High Street");
        card.address2 = QStringLiteral("Springfield");
        card.address3 = QStringLiteral("USA");
        card.contact = randomWord(random, 4, 14);
        card.notes = randomNotes(random);
        const int count = int(random.bounded(1, 8));
        for (int p = 0; p < count; ++p) {
            const QString number = QStringLiteral("(802) 555-%1").arg(random.bounded(1000, 9999));
            const QString priority(QLatin1Char("12ab "[random.bounded(5)]));
            phones.append({number, p % 2 ? QStringLiteral("FAX") : QStringLiteral("WORK"), priority});
        }
    });
    if (!made)
        qFatal("cannot fill %s", qPrintable(path));
}

void useBigFile()
{
    static const bool ready = [] {
        QDir::setCurrent(benchDir(QStringLiteral("reports")));
        DataFile::fixFolder(benchDir(QStringLiteral("reports")));
        if (!QFile::exists(DataFile::path())) {
            QElapsedTimer timer;
            timer.start();
            generate(DataFile::path(), CardCount);
            std::fprintf(stderr, "generated %s in %.1f s\n", qPrintable(DataFile::path()), timer.elapsed() / 1000.0);
        }
        return true;
    }();
    Q_UNUSED(ready);
}

std::unique_ptr<ReportGenerator> startRun(CardReport &kind, ThreadFiles &files)
{
    auto run =
        std::make_unique<ReportGenerator>(kind, files, QDateTime::currentDateTime(), [](const MessageRequest &r) {
            std::fprintf(stderr, "%s\n", qPrintable(r.text));
        });
    if (run->openFiles() != Level::Benign || !run->readFirst() || !run->openReport())
        qFatal("cannot start the report");
    return run;
}

double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// One batch of 25 cards per iteration: the phones read, the layout, the page files written.
template <class Kind>
void BM_BatchOf25(benchmark::State &state)
{
    useBigFile();
    ThreadFiles files;
    Kind kind;
    auto run = startRun(kind, files);
    std::vector<double> micros, cpuMicros;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const double cpuStart = threadCpuMicros();
        const bool more = run->printBatch(25);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        cpuMicros.push_back(threadCpuMicros() - cpuStart);
        if (!more) {
            state.PauseTiming();
            run.reset();
            run = startRun(kind, files);
            state.ResumeTiming();
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[micros.size() * 95 / 100];
    state.counters["max_us"] = micros.back();
    // The machine may be shared: the time the run itself spent on the processor, apart.
    std::sort(cpuMicros.begin(), cpuMicros.end());
    state.counters["median_cpu_us"] = cpuMicros[cpuMicros.size() / 2];
    state.counters["pages"] = run->pages().count();
}
BENCHMARK(BM_BatchOf25<PhonebookReport>)
    ->Name("PhonebookReport/batch_of_25")
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchOf25<PhoneListReport>)
    ->Name("PhoneList/batch_of_25")
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A preview of the whole phone list of the 100,000 cards (about 1,700 pages).
struct PreviewPages {
    std::unique_ptr<ThreadFiles> files; // made once the data file's folder is fixed
    PhoneListReport kind;
    std::unique_ptr<ReportGenerator> run;
    PreviewPages()
    {
        useBigFile();
        files = std::make_unique<ThreadFiles>();
        run = startRun(kind, *files);
        while (run->printBatch(25)) {}
        run->finish(false);
        run->pages().fillInPageTotal();
    }
};

PreviewWindow *openPreview(std::unique_ptr<ReportGenerator> run)
{
    LogicalThread *thread = ThreadRegistry::instance().thread(1);
    auto *preview = new PreviewWindow(*thread, std::move(run), DisplayStrings(), false);
    preview->resize(900, 700);
    preview->open();
    benchmark::DoNotOptimize(preview->view()->viewport()->grab());
    return preview;
}

void BM_Preview(benchmark::State &state)
{
    auto pages = std::make_unique<PreviewPages>(); // one round: the pages go with the preview
    ThreadRegistry::instance().startFrameThread();
    double openMs = 0, lastMs = 0, searchMs = 0, closeMs = 0;
    int hits = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        PreviewWindow *preview = openPreview(std::move(pages->run));
        openMs = timer.nsecsElapsed() / 1e6;
        timer.start();
        preview->action(QStringLiteral("LAST"))->trigger();
        benchmark::DoNotOptimize(preview->view()->viewport()->grab()); // draws the pages in view
        lastMs = timer.nsecsElapsed() / 1e6;
        timer.start();
        hits = preview->find(QStringLiteral("555-12")); // every page is searched
        searchMs = timer.nsecsElapsed() / 1e6;
        state.counters["pages"] = preview->view()->pageCount();
        state.counters["last_page_shown"] = preview->view()->currentPage() + 1;
        qint64 bytes = 0;
        for (const QFileInfo &file : QDir(preview->pages().folder()).entryInfoList(QDir::Files))
            bytes += file.size();
        state.counters["pages_mb"] = bytes / 1e6;
        // Closing returns at once; the page folder goes on a thread of its own.
        timer.start();
        preview->close();
        QCoreApplication::processEvents();
        closeMs = timer.nsecsElapsed() / 1e6;
    }
    state.counters["open_ms"] = openMs;
    state.counters["last_page_ms"] = lastMs;
    state.counters["search_ms"] = searchMs;
    state.counters["close_ms"] = closeMs;
    state.counters["hits"] = hits;
}
BENCHMARK(BM_Preview)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        QCoreApplication app(argc, argv);
        QDir().mkpath(QString::fromLocal8Bit(argv[3]));
        DataFile::fixFolder(QString::fromLocal8Bit(argv[3]));
        QFile::remove(DataFile::path());
        generate(DataFile::path(), std::atoi(argv[2]));
        std::fprintf(stderr, "generated %s\n", qPrintable(DataFile::path()));
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
