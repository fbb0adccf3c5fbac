#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/OldPhoneBook.h"
#include "exchange/PhoneBookTransfer.h"
#include "tests/convert/OldPhoneBookWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace norva;
using namespace norva::test;

namespace {

constexpr int Cards = 100000;

// An earlier program's file of 100,000 cards with two phones each, a third with notes.
struct Source {
    QTemporaryDir dir;
    QString tps;

    Source()
    {
        std::vector<OldPhoneBookCard> cards;
        std::vector<OldPhoneBookPhone> phones;
        cards.reserve(Cards);
        phones.reserve(2 * Cards);
        for (int i = 1; i <= Cards; ++i) {
            OldPhoneBookCard c;
            c.cardId = i;
            c.name = QStringLiteral("Müller %1 GmbH").arg(i);
            c.address = QStringLiteral("%1 Main Street").arg(i);
            c.address2 = QStringLiteral("Springfield");
            c.contact = QStringLiteral("Anna Berg");
            if (i % 3 == 0)
                c.notes = QStringLiteral("Met at the fair; call after five.\r\n").repeated(1 + i % 6);
            cards.push_back(c);
            phones.push_back({i, QStringLiteral("555-%1").arg(i), QStringLiteral("WORK"), QStringLiteral("1"), 2 * i - 1});
            phones.push_back({i, QStringLiteral("555-9%1").arg(i), QStringLiteral("FAX"), QStringLiteral("2"), 2 * i});
        }
        tps = dir.filePath("NorvaPBK.TPS");
        writeOldPhoneBook(tps, cards, phones);
    }
};

Source &source()
{
    static Source s;
    return s;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A fresh data file for every run, filled from the earlier program's file.
void importOldPhoneBook(benchmark::State &state)
{
    const QString tps = source().tps;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DataFile::fixFolder(dir.path());
        state.ResumeTiming();
        ExchangeBatch batch;
        QString why;
        if (!readOldPhoneBook(tps, batch, &why)) {
            state.SkipWithError(qPrintable(why));
            break;
        }
        ThreadFiles files;
        if (!addCards(files, batch, true, {}, &why)) {
            state.SkipWithError(qPrintable(why));
            break;
        }
        benchmark::DoNotOptimize(batch.cards.size());
    }
    state.counters["peak_rss_MB"] = peakRssMb();
}

// Export of the same phone book, read from the data file.
void exportTo(benchmark::State &state, const char *name)
{
    QTemporaryDir dir;
    DataFile::fixFolder(dir.path());
    {
        ExchangeBatch batch;
        QString why;
        readOldPhoneBook(source().tps, batch, &why);
        ThreadFiles files;
        addCards(files, batch, true, {}, &why);
    }
    const QString target = dir.filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        ThreadFiles files;
        std::vector<ExchangeCard> cards;
        QString why;
        if (!readAllCards(files, cards) || !writeExchangeFile(target, cards, &why)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    state.counters["file_MB"] = double(QFile(target).size()) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMb();
}

} // namespace

BENCHMARK(importOldPhoneBook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportTo, vcard, "all.vcf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(exportTo, csv, "all.csv")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
