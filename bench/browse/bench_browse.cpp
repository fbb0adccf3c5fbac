// What a person waits for in the phone book browse, on a file of 1,000,000 cards: opening with
// the first page, one locator keystroke, Page Down, a drag of the scroll thumb. Each includes
// the first-phone lookup of every row shown.

#include "browse/CardPager.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "BulkLoad.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

using namespace norva;

namespace {

constexpr int Cards = 1'000'000;
constexpr int PageRows = 20; // the list at its designed size shows about 13; maximised, about 40

// Resident memory now, in kilobytes, without the pages of the data file that SQLite maps in
// (those are the file's, shared and given back under pressure).
long privateResidentKb()
{
    long pages = 0;
    long resident = 0;
    long shared = 0;
    if (FILE *statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%ld %ld %ld", &pages, &resident, &shared) != 3)
            resident = shared = 0;
        fclose(statm);
    }
    return (resident - shared) * (sysconf(_SC_PAGESIZE) / 1024);
}

QString syllableWord(QRandomGenerator &random, int syllables)
{
    static const char *const parts[] = {"ba",  "ce", "di", "fo", "gu", "ha", "je", "ki", "lo", "mu",
                                        "na",  "pe", "ri", "so", "tu", "va", "we", "xi", "yo", "za",
                                        "smi", "th", "st", "br", "an", "el", "in", "or", "us", "qu"};
    QString word;
    for (int i = 0; i < syllables; ++i)
        word += QLatin1String(parts[random.bounded(int(std::size(parts)))]);
    word[0] = word[0].toUpper();
    return word;
}

// Builds the phone book once; a file of the right size is reused.
bool buildPhoneBook()
{
    {
        ThreadFiles files;
        if (files.cardRelations().open() != Level::Benign)
            return false;
        if (files.card().recordCount() == Cards)
            return true;
        files.cardRelations().close();
    }
    QFile::remove(QStringLiteral("NorvaPBK.db"));
    fprintf(stderr, "building %d cards in %s ...\n", Cards, qUtf8Printable(QDir::currentPath()));
    QRandomGenerator random(20261211);
    static const char *const priorities[] = {" ", "1", "2", "3", "a", "B"};
    static const char *const types[] = {"", "FAX", "Mobile", "Home", "Work"};
    return norva::bench::bulkLoad(
        Cards, [&](int, norva::bench::BulkCard &card, QList<norva::bench::BulkPhone> &phones) {
            // Some cards without a contact, a few without a name: the keys leave them out.
            card.name =
                random.bounded(50) ? syllableWord(random, 3) + QLatin1Char(' ') + syllableWord(random, 2) : QString();
            card.contact = random.bounded(4) ? syllableWord(random, 2) : QString();
            card.address = QStringLiteral("1 High Street");
            for (int p = random.bounded(4); p > 0; --p) {
                const QString number = QString::number(random.bounded(100000, 999999));
                const QString type = QString::fromLatin1(types[random.bounded(int(std::size(types)))]);
                phones.append(
                    {number, type, QString::fromLatin1(priorities[random.bounded(int(std::size(priorities)))])});
            }
        });
}

struct PhoneBookFixture {
    PhoneBookFixture()
    {
        const QByteArray env = qgetenv("NORVA_BENCH_DIR");
        const QString dir = env.isEmpty() ? QStringLiteral("/tmp/norva-bench-browse") : QString::fromLocal8Bit(env);
        QDir().mkpath(dir);
        QDir::setCurrent(dir);
        DataFile::fixFolder(dir);
        ready = buildPhoneBook();
    }
    bool ready = false;
};

PhoneBookFixture &phoneBook()
{
    static PhoneBookFixture fixture;
    return fixture;
}

// An open browse: the card file with its phone file, positioned on the first page.
struct OpenBrowse {
    explicit OpenBrowse(int rows = PageRows) : pager(files.card(), files.phone())
    {
        files.cardRelations().open();
        pager.setPageSize(rows);
        pager.setOrder(CardPager::Order::Name);
    }
    ~OpenBrowse() { files.cardRelations().close(); }
    ThreadFiles files;
    CardPager pager;
};

void BM_OpenFirstPage(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    for (auto _ : state) {
        ThreadFiles files;
        files.cardRelations().open();
        CardPager pager(files.card(), files.phone());
        pager.setPageSize(PageRows);
        pager.setOrder(CardPager::Order(state.range(0)));
        benchmark::DoNotOptimize(pager.rows().size());
        files.cardRelations().close();
    }
}
BENCHMARK(BM_OpenFirstPage)
    ->Arg(int(CardPager::Order::Name))
    ->Arg(int(CardPager::Order::Contact))
    ->Unit(benchmark::kMillisecond);

// One keystroke of the locator: the search text grows by a letter and the list repositions.
void BM_LocatorKeystroke(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    OpenBrowse browse(int(state.range(0)));
    QRandomGenerator random(7);
    QString text;
    for (auto _ : state) {
        if (text.size() >= 4)
            text.clear();
        text += QChar(u'A' + random.bounded(26));
        browse.pager.locate(text);
        benchmark::DoNotOptimize(browse.pager.rows().size());
    }
}
BENCHMARK(BM_LocatorKeystroke)->Arg(PageRows)->Arg(60)->Unit(benchmark::kMillisecond);

// Page Down through the file; the memory figure is how much private memory grew meanwhile
// (the SQLite page cache fills to its bound, then nothing more).
void BM_PageDown(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    OpenBrowse browse(int(state.range(0)));
    const long rssBefore = privateResidentKb();
    for (auto _ : state) {
        browse.pager.pageDown();
        if (!browse.pager.hasAfter()) {
            state.PauseTiming();
            browse.pager.first();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(browse.pager.rows().size());
    }
    state.counters["pages"] = double(state.iterations());
    state.counters["privateGrowthKb"] = double(privateResidentKb() - rssBefore);
}
BENCHMARK(BM_PageDown)->Arg(PageRows)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_PageUp(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    OpenBrowse browse;
    browse.pager.last();
    for (auto _ : state) {
        browse.pager.pageUp();
        if (!browse.pager.hasBefore()) {
            state.PauseTiming();
            browse.pager.last();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PageUp)->Unit(benchmark::kMillisecond);

// Down arrow on the last row: one more card read and looked up.
void BM_ArrowDownAtBottom(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    OpenBrowse browse;
    browse.pager.setCurrent(PageRows - 1);
    for (auto _ : state)
        browse.pager.move(1);
}
BENCHMARK(BM_ArrowDownAtBottom)->Unit(benchmark::kMillisecond);

void BM_ThumbDrag(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    OpenBrowse browse;
    QRandomGenerator random(11);
    const int maximum = browse.pager.steps().maximum();
    for (auto _ : state) {
        browse.pager.dragThumb(random.bounded(maximum + 1));
        benchmark::DoNotOptimize(browse.pager.thumbPosition());
    }
}
BENCHMARK(BM_ThumbDrag)->Unit(benchmark::kMillisecond);

void BM_End(benchmark::State &state)
{
    if (!phoneBook().ready)
        return state.SkipWithError("no data file");
    OpenBrowse browse;
    for (auto _ : state) {
        browse.pager.last();
        browse.pager.first();
    }
}
BENCHMARK(BM_End)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
