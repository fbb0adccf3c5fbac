// The data file at the size of a large office: 1,000,000 cards and 2,000,000 phones.
// Pages are read through the file-access layer and, for comparison, by the same query
// written by hand on the SQLite driver. Run: build/bench/data/bench_datafile [--benchmark_filter=...]
// The file is generated once into $NORVA_BENCH_DIR (default /tmp/norva-bench).

#include "data/Collation.h"
#include "data/DataFile.h"
#include "data/SortKey.h"
#include "data/ThreadFiles.h"
#include "data/sqlite/SqliteConnection.h"
#include "data/sqlite/SqliteSchema.h"

#include "AccentedText.h"
#include "BenchText.h"
#include "BulkLoad.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace norva;
using norva::bench::benchDir;
using norva::bench::BulkCard;
using norva::bench::bulkLoad;
using norva::bench::BulkPhone;
using norva::bench::randomWord;

namespace {

// Each card gets two phones, so the file holds 2,000,000 phones. PageRows matches the LIMIT 30 of
// the hand-written query.
constexpr int CardCount = 1'000'000;
constexpr int PageRows = 30;

void generate(const QString &path)
{
    // A fixed seed, so a regenerated file has the same contents.
    QRandomGenerator random(20261211);
    const bool made = bulkLoad(CardCount, [&](int, BulkCard &card, QList<BulkPhone> &phones) {
        card.name = randomWord(random, 4, 12) + QLatin1Char(' ') + randomWord(random, 3, 10);
        card.address = QStringLiteral("12 High Street");
        card.contact = randomWord(random, 4, 14);
        for (int p = 0; p < 2; ++p) {
            // A seven-digit number; the upper bound is exclusive, so numbers run from 1,000,000 to
            // 9,999,998.
            const QString number = QString::number(random.bounded(1000000, 9999999));
            // One of five priority characters picked at random, the blank among them.
            const QString priority(QLatin1Char("12ab "[random.bounded(5)]));
            // The second phone of each card is typed FAX; the first has no type.
            phones.append({number, p ? QStringLiteral("FAX") : QString(), priority});
        }
    });
    if (!made)
        qFatal("cannot fill %s", qPrintable(path));
}

// Sets the working folder and the data file's folder to benchDir. The file is generated only when
// it does not exist, so later runs reuse it; removing the file forces a fresh one.
struct BigFile {
    BigFile()
    {
        QDir::setCurrent(benchDir());
        DataFile::fixFolder(benchDir());
        const QString path = DataFile::path();
        if (!QFile::exists(path)) {
            QElapsedTimer timer;
            timer.start();
            generate(path);
            std::fprintf(stderr, "generated %s in %.1f s\n", qPrintable(path), timer.elapsed() / 1000.0);
        }
    }
};

const BigFile &bigFile()
{
    // Every benchmark calls bigFile() first, so the folder is set and the file exists before
    // anything is read.
    static BigFile file;
    return file;
}

// Starting texts spread over the alphabet, the same for both ways of reading.
QList<QString> startTexts()
{
    QList<QString> texts;
    // Seed 7 and 256 words of two to four letters, so both ways of reading start from the same
    // places.
    QRandomGenerator random(7);
    for (int i = 0; i < 256; ++i)
        texts << randomWord(random, 2, 4);
    return texts;
}

int readPageThroughLayer(ThreadFiles &files, const QString &from, benchmark::State &state)
{
    CardFile &card = files.card();
    PhoneFile &phone = files.phone();
    // Keeps the page's card and phone reads together in one read, as the browse does.
    ReadScope together(files.connection()); // as the browse reads a page
    card.clearBuffer();
    card.buffer().name = from;
    // Seeks from the buffer: the first card read is the first whose name sorts at or after `from`.
    card.setOrder(CardFile::NameKey, SeekFrom::Buffer);
    card.setReadAhead(PageRows);
    // Only the first phone of each card is read, so one row of read-ahead is enough.
    phone.setReadAhead(1);
    int row = 0;
    for (; row < PageRows && card.next() == Level::Benign; ++row) {
        QString number;
        phone.setOrderAtCard(card.buffer().cardId);
        // The phone's cardId is checked, so a phone that belongs to a different card is never
        // taken for this row.
        if (phone.next() == Level::Benign && phone.buffer().cardId == card.buffer().cardId)
            number = phone.buffer().phone;
        benchmark::DoNotOptimize(number);
    }
    (void)state;
    // Fewer than 30 rows when the order ends before the page is full.
    return row;
}

void BM_PageThroughLayer(benchmark::State &state)
{
    bigFile();
    ThreadFiles files;
    files.cardRelations().open();
    const auto texts = startTexts();
    int i = 0;
    // Cycles through the 256 starting texts, so successive iterations read different pages.
    for (auto _ : state)
        readPageThroughLayer(files, texts[i++ % texts.size()], state);
    files.cardRelations().close();
}

// The same two queries written by hand on the driver. With wholeRecords the rows are taken
// into plain records as the layer's buffers hold them; without, only the four texts the browse
// shows are taken.
void pageDirectSql(benchmark::State &state, bool wholeRecords)
{
    bigFile();
    SqliteConnection db(DataFile::path());
    db.acquire(OpenMode::ReadWrite);
    Statement *page =
        db.prepare(QStringLiteral("SELECT CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES FROM Name "
                                  "WHERE rtrim(NAME) <> '' AND NAME >= ?1 ORDER BY NAME, CARDID LIMIT 30"));
    Statement *first =
        db.prepare(QStringLiteral("SELECT PHONEID, CARDID, PHONE, PHONETYPE, PRIORITY FROM Phone WHERE CARDID = ?1 "
                                  "ORDER BY PRIORITY, PHONEID LIMIT 1"));
    const auto texts = startTexts();
    int i = 0;
    for (auto _ : state) {
        page->reset();
        page->bind(1, texts[i++ % texts.size()]);
        while (page->next() == Statement::Step::Row) {
            CardRecord card;
            // The card ID, name and contact, with the phone's number and type, are always read;
            // these are the texts the browse shows.
            card.cardId = qint32(page->value(0).toLongLong());
            card.name = page->value(1).toString();
            card.contact = page->value(5).toString();
            if (wholeRecords) {
                card.address = page->value(2).toString();
                card.address2 = page->value(3).toString();
                card.address3 = page->value(4).toString();
                card.notes = page->value(6).toString();
            }
            // Reset before each rebind, since the same statement is stepped again for every card
            // on the page.
            first->reset();
            first->bind(1, card.cardId);
            PhoneRecord phone;
            if (first->next() == Statement::Step::Row) {
                phone.phone = first->value(2).toString();
                phone.phoneType = first->value(3).toString();
                if (wholeRecords) {
                    phone.phoneId = qint32(first->value(0).toLongLong());
                    phone.cardId = qint32(first->value(1).toLongLong());
                    phone.priority = first->value(4).toString();
                }
            }
            benchmark::DoNotOptimize(card);
            benchmark::DoNotOptimize(phone);
        }
    }
}

void BM_PageDirectSql(benchmark::State &state)
{
    pageDirectSql(state, true);
}

void BM_PageDirectSqlShownTextsOnly(benchmark::State &state)
{
    pageDirectSql(state, false);
}

// The same page at the start and at the end of the order: the cost must not differ.
void BM_PageAtPosition(benchmark::State &state)
{
    bigFile();
    ThreadFiles files;
    files.cardRelations().open();
    // "Ze" starts the last of the thirty first syllables: a full page 97% of the way through.
    const QString from = state.range(0) == 0 ? QStringLiteral("A") : QStringLiteral("Ze");
    int rows = 0;
    for (auto _ : state)
        rows = readPageThroughLayer(files, from, state);
    // The number of rows in the last page read; 30 confirms that a full page was read at both
    // positions.
    state.counters["rows"] = rows;
    files.cardRelations().close();
}

// Each iteration times the whole save of a new card. It primes the card's auto-increment ID, then
// inserts two phones that carry that ID, then the card, then updates the card's contact through
// the relations. The delete that follows runs outside the timing.
void BM_PrimeInsertUpdateCardWithTwoPhones(benchmark::State &state)
{
    bigFile();
    ThreadFiles files;
    files.cardRelations().open();
    for (auto _ : state) {
        CardFile &card = files.card();
        PhoneFile &phone = files.phone();
        card.clearBuffer();
        card.primeAutoInc();
        card.buffer().name = QStringLiteral("Benchmark Card");
        for (int p = 0; p < 2; ++p) {
            phone.clearBuffer();
            // The phones take the ID that primeAutoInc just put in the card buffer, before the
            // card itself is inserted.
            phone.buffer().cardId = card.buffer().cardId;
            phone.primeAutoInc();
            phone.buffer().phone = QStringLiteral("555 0100");
            phone.insert();
        }
        card.insert();
        card.buffer().contact = QStringLiteral("Changed");
        if (files.cardRelations().update(UpdateOrigin::Form) != Level::Benign)
            state.SkipWithError("update failed");
        state.PauseTiming();
        files.cardRelations().deleteRecord(false); // keep the file as it was
        state.ResumeTiming();
    }
    files.cardRelations().close();
}

// The card and its three phones are inserted while timing is paused, so only the delete through
// the relations is measured.
void BM_CascadeDeleteCardWithThreePhones(benchmark::State &state)
{
    bigFile();
    ThreadFiles files;
    files.cardRelations().open();
    for (auto _ : state) {
        state.PauseTiming();
        CardFile &card = files.card();
        card.clearBuffer();
        card.buffer().name = QStringLiteral("Doomed");
        card.insert();
        for (int p = 0; p < 3; ++p) {
            files.phone().clearBuffer();
            files.phone().buffer().cardId = card.buffer().cardId;
            files.phone().insert();
        }
        state.ResumeTiming();
        if (files.cardRelations().deleteRecord(false) != Level::Benign)
            state.SkipWithError("delete failed");
    }
    files.cardRelations().close();
}

void BM_OpenOnNewThread(benchmark::State &state)
{
    bigFile();
    // Each iteration builds a new ThreadFiles, then opens and closes its relations, so the cost of
    // connecting on a new thread is counted every time.
    for (auto _ : state) {
        ThreadFiles files;
        if (files.cardRelations().open() != Level::Benign)
            state.SkipWithError("open failed");
        files.cardRelations().close();
    }
}

// The same open on a file with one card: opening must not grow with the file.
void BM_OpenOnNewThreadSmallFile(benchmark::State &state)
{
    bigFile();
    const QString dir = benchDir() + QStringLiteral("/small");
    QDir().mkpath(dir);
    const QString previous = QDir::currentPath();
    // Switches the working folder to small/ for this benchmark and restores it at the end.
    QDir::setCurrent(dir);
    {
        ThreadFiles files;
        files.cardRelations().open();
        // A card is inserted only when the file is empty, so reruns keep it at exactly one card.
        if (!files.card().hasRecords()) {
            files.card().clearBuffer();
            files.card().buffer().name = QStringLiteral("Only");
            files.card().insert();
        }
        files.cardRelations().close();
    }
    for (auto _ : state) {
        ThreadFiles files;
        if (files.cardRelations().open() != Level::Benign)
            state.SkipWithError("open failed");
        files.cardRelations().close();
    }
    QDir::setCurrent(previous);
}

// The program's comparison against the engine's order of the stored keys, on 3,000,000
// random texts: the same order, text for text.
void BM_SortKeyOrderMatchesEngine(benchmark::State &state)
{
    const QString dir = benchDir(QStringLiteral("sortkey"));
    QFile::remove(dir + QStringLiteral("/compare.db"));
    QFile created(dir + QStringLiteral("/compare.db"));
    created.open(QIODevice::WriteOnly);
    created.close();
    for (auto _ : state) {
        QRandomGenerator random(3);
        QStringList texts;
        for (int i = 0; i < state.range(0); ++i)
            texts << norva::test::randomAccentedText(random, 8);
        SqliteConnection db(dir + QStringLiteral("/compare.db"));
        db.acquire(OpenMode::ReadWrite);
        // Journaling and syncing are turned off because this file is scratch and only the order
        // read back is checked. Each row stores the folded key K and the original text S.
        db.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE T (K TEXT NOT NULL, S "
                               "TEXT NOT NULL); BEGIN"));
        Statement *add = db.prepare(QStringLiteral("INSERT INTO T VALUES (?1, ?2)"));
        for (const QString &text : std::as_const(texts)) {
            add->bindAll({SortKey::fold(text), text});
            add->execute();
        }
        db.exec(QStringLiteral("COMMIT"));
        // The program's own order, using SortKey::compare, is built here in memory.
        std::stable_sort(texts.begin(), texts.end(),
                         [](const QString &a, const QString &b) { return SortKey::compare(a, b) < 0; });
        // The engine's order is read back by the stored key, with the text as tiebreak.
        Statement *read = db.prepare(QStringLiteral("SELECT S FROM T ORDER BY K, S"));
        qsizetype i = 0, differ = 0;
        while (read->next() == Statement::Step::Row)
            differ += read->value(0).toString() != texts.at(i++);
        // The check i != texts.size() also catches rows that are missing from the table.
        if (differ || i != texts.size())
            state.SkipWithError(
                qPrintable(QStringLiteral("%1 of %2 texts out of place").arg(differ).arg(texts.size())));
        state.counters["texts"] = double(texts.size());
    }
    QFile::remove(dir + QStringLiteral("/compare.db"));
}

// A file of 1,000,000 cards and 2,000,000 phones sorted by the first rule, put in the new
// order as its first writable open does.
void BM_RebuildFirstRuleFile(benchmark::State &state)
{
    const QString dir = benchDir(QStringLiteral("firstrule"));
    const QString original = dir + QStringLiteral("/original.db");
    // The original file is built only once. Later runs copy it.
    if (!QFile::exists(original)) {
        QFile created(original);
        created.open(QIODevice::WriteOnly);
        created.close();
        SqliteConnection db(original);
        db.acquire(OpenMode::ReadWrite);
        db.exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN"));
        for (const TableDef *table : DataFile::tables()) {
            // The tables are created in their first-rule layout, which is the layout the rebuild
            // starts from.
            db.exec(SqliteSchema::createTable(table->firstRuleLayout()));
        }
        Statement *card =
            db.prepare(QStringLiteral("INSERT INTO Name (CARDID, NAME, ADDRESS, CONTACT) VALUES (?1, ?2, ?3, ?4)"));
        Statement *phone =
            db.prepare(QStringLiteral("INSERT INTO Phone (PHONEID, CARDID, PHONE, PRIORITY) VALUES (?1, ?2, ?3, ?4)"));
        QRandomGenerator random(20261213);
        // Phone IDs run on across all cards, from 1 to 2,000,000.
        int phoneId = 0;
        for (int id = 1; id <= CardCount; ++id) {
            card->bindAll({id, randomWord(random, 4, 12) + QLatin1Char(' ') + randomWord(random, 3, 10),
                           QStringLiteral("12 High Street"),
                           random.bounded(4) ? norva::test::randomAccentedText(random, 8) : QString()});
            card->execute();
            for (int p = 0; p < 2; ++p) {
                phone->bindAll({++phoneId, id, QString::number(random.bounded(1000000, 9999999)),
                                QString(QLatin1Char("12ab "[random.bounded(5)]))});
                phone->execute();
            }
        }
        // Indexes are created after the bulk insert, not kept up to date during it.
        for (const TableDef *table : DataFile::tables())
            for (const QString &index : SqliteSchema::createIndexes(table->firstRuleLayout()))
                db.exec(index);
        // Records NoCaseCollationVersion as the file's user_version, commits, and leaves the file
        // in WAL mode.
        db.exec(
            QStringLiteral("PRAGMA user_version = %1; COMMIT; PRAGMA journal_mode=WAL").arg(NoCaseCollationVersion));
    }
    QList<TableDef> tables;
    for (const TableDef *table : DataFile::tables())
        tables << *table;
    const QString copy = dir + QStringLiteral("/rebuilt.db");
    // Each iteration copies the untouched original while timing is paused, so every timed
    // upgradeSortRule starts from the same file.
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(original, copy);
        SqliteConnection db(copy);
        state.ResumeTiming();
        if (DriverError error = db.upgradeSortRule(tables))
            state.SkipWithError(qPrintable(error.errorText()));
    }
    QFile::remove(copy);
}

} // namespace

// Each of these runs once: one pass over 3,000,000 texts, and one rebuild of the million-card
// file.
BENCHMARK(BM_SortKeyOrderMatchesEngine)->Arg(3'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildFirstRuleFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThroughLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDirectSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDirectSqlShownTextsOnly)->Unit(benchmark::kMicrosecond);
// Argument 0 reads the page at the start of the order, and 1 near its end.
BENCHMARK(BM_PageAtPosition)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrimeInsertUpdateCardWithTwoPhones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CascadeDeleteCardWithThreePhones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenOnNewThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenOnNewThreadSmallFile)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
