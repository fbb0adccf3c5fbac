/*
 * Times two operations on 100,000 old rolodex cards, for both the DAT and TPS formats: reading
 * them in name order, and probing the file. Files builds both formats once, from one list of cards
 * made with a fixed seed, and writes them through the test writer. files() keeps it as a
 * function-local static, so the first benchmark to run pays for the writing, outside its timed
 * loop. Each benchmark points the format's path at its file before it starts timing.
 */
#include "convert/OldRolodex.h"
#include "tests/convert/OldFileWriter.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace norva;
using namespace norva::test;

namespace {

constexpr int Cards = 100000;

// Names in mixed case with accents and some blanks, a third of the cards with notes.
struct Files {
    QTemporaryDir dir;
    QString dat, tps;

    Files()
    {
        const QStringList first{"anna", "Björn", "CARLOS", "Dörte", "émile", "Frank", "gus", "Hélène"};
        const QStringList last{"Smith", "müller", "O'Brien", "NGUYEN", "García", "Øster", "van Dijk"};
        // A fixed seed, so every run writes the same cards.
        QRandomGenerator random(42);
        std::vector<OldCard> cards;
        cards.reserve(Cards);
        for (int i = 0; i < Cards; ++i) {
            OldCard c;
            // Every 50th card (0, 50, 100, ...) keeps a blank name, which gives 2,000 of the
            // 100,000. The others read "last first number", for example "Smith anna 42".
            if (i % 50 != 0)
                c.fields[0] = QStringLiteral("%1 %2 %3").arg(last[random.bounded(int(last.size()))],
                                                            first[random.bounded(int(first.size()))])
                                  .arg(random.bounded(10000));
            c.fields[1] = QStringLiteral("%1 Main Street").arg(i);
            // Phone numbers repeat every 10,000 cards: card 12345 gets 555-2345.
            c.fields[4] = QStringLiteral("555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
            c.fields[9] = first[i % first.size()];
            // Every third card gets notes: the sentence repeated one to six times, then cut to 240
            // characters.
            if (i % 3 == 0)
                c.notes = QStringLiteral("Met at the fair; call after five. ").repeated(1 + i % 6).left(240);
            cards.push_back(c);
        }
        dat = dir.filePath("OLD.DAT");
        tps = dir.filePath("OLD.TPS");
        // Both formats are written from the same list of cards, so their timings compare the same
        // data.
        writeDat(dat, cards);
        writeTps(tps, cards);
    }
};

Files &files()
{
    static Files f;
    return f;
}

void readInNameOrder(benchmark::State &state, OldFormat format)
{
    // The path is set before the loop, so each iteration times only the open, the read in name
    // order and the close.
    setOldRolodexPath(format, format == OldFormat::Dat ? files().dat : files().tps);
    qint64 read = 0;
    for (auto _ : state) {
        OldRolodexFile file(format);
        file.open();
        file.setOrder(OldRolodexFile::NameKey, SeekFrom::Start);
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
    setOldRolodexPath(format, format == OldFormat::Dat ? files().dat : files().tps);
    for (auto _ : state)
        benchmark::DoNotOptimize(OldRolodexFile::probe(format));
}

} // namespace

BENCHMARK_CAPTURE(readInNameOrder, dat, OldFormat::Dat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readInNameOrder, tps, OldFormat::Tps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, dat, OldFormat::Dat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, tps, OldFormat::Tps)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
