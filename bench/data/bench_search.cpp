// The search over a large phone book: the first page of results for word prefixes and phone
// digit fragments, the index's size, the cost it adds to saving a card, and building it for a
// file of an earlier version. Run by hand:
//   build/bench/data/bench_search [CARDS]   (default 1,000,000 cards, two phones each)
// The file is made in $NORVA_BENCH_DIR/search-CARDS (default /tmp/norva-bench) each run.

#include "BenchText.h"
#include "BulkLoad.h"
#include "data/CardFinder.h"
#include "data/DataFile.h"
#include "data/SortKey.h"
#include "data/ThreadFiles.h"
#include "data/sqlite/SqliteConnection.h"
#include "data/sqlite/SqliteSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

using namespace norva;

namespace {

const char *const Words[] = {"garage", "key",     "birthday", "invoice", "friday", "lunch",  "holiday",
                             "school", "plumber", "dentist",  "office",  "garden", "cousin", "tennis"};

QString notes(QRandomGenerator &random)
{
    // Builds 0 to 11 words, since the upper bound is exclusive, each followed by a space five
    // times in six or by a line break once in six; trimmed() drops the last separator, so no words
    // gives an empty string.
    QString text;
    for (int i = random.bounded(0, 12); i > 0; --i)
        text += QString::fromLatin1(Words[random.bounded(int(std::size(Words)))])
            + (random.bounded(6) ? QStringLiteral(" ") : QStringLiteral("\r\n"));
    return text.trimmed();
}

QString phone(QRandomGenerator &random)
{
    const int area = random.bounded(200, 999), exchange = random.bounded(200, 999), line = random.bounded(10000);
    switch (random.bounded(3)) {
    case 0: return QStringLiteral("(%1) %2-%3").arg(area).arg(exchange).arg(line, 4, 10, QLatin1Char('0'));
    case 1: return QStringLiteral("%1.%2.%3").arg(area).arg(exchange).arg(line, 4, 10, QLatin1Char('0'));
    default: return QStringLiteral("+1 %1 %2 %3").arg(area).arg(exchange).arg(line, 4, 10, QLatin1Char('0'));
    }
}

double median(QList<double> times)
{
    // Sorts its own copy, since the list is taken by value; for the seven runs of firstPage it
    // returns index 3, the fourth fastest.
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The first page of a search, as the browse reads it: milliseconds, median of runs, and the cards found.
double firstPage(ThreadFiles &files, const QString &text, qsizetype *found)
{
    const Search::Query query = *Search::parse(text, nullptr);
    QList<double> times;
    // Seven runs of the same query, so a first run that reads cold pages does not set the figure.
    for (int run = 0; run < 7; ++run) {
        QList<FoundCard> page;
        QElapsedTimer timer;
        timer.start();
        findCards(files.card(), files.phone(), query, {}, 100, &page);
        times << timer.nsecsElapsed() / 1e6;
        *found = page.size();
    }
    return median(times);
}

// The pages in use (a file keeps the pages it freed for its next writes).
qint64 fileSize()
{
    SqliteConnection db(DataFile::path());
    db.acquire(OpenMode::ReadOnly);
    const auto pragma = [&](const char *name) {
        SqliteStatement *read = db.prepare(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        // A failed prepare or a missing row counts as 0 rather than stopping the measure.
        const qint64 value = read && read->next() == Statement::Step::Row ? read->value(0).toLongLong() : 0;
        if (read)
            read->reset();
        return value;
    };
    // page_count includes the pages kept free for later writes, so they are taken off: 1000 pages
    // with 50 free at 4096 bytes give 3,891,200 bytes.
    const qint64 size = (pragma("page_count") - pragma("freelist_count")) * pragma("page_size");
    db.release();
    return size;
}

// Saving cards as the card form does: a card and two phones, each a write of its own.
double saveCards(ThreadFiles &files, QRandomGenerator &random, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        files.card().clearBuffer();
        files.card().buffer().name =
            bench::randomWord(random, 4, 8) + QLatin1Char(' ') + bench::randomWord(random, 4, 8);
        files.card().buffer().notes = notes(random);
        files.card().insert();
        const qint32 id = files.card().buffer().cardId;
        for (int p = 0; p < 2; ++p) {
            files.phone().clearBuffer();
            files.phone().buffer().cardId = id;
            files.phone().buffer().phone = phone(random);
            files.phone().insert();
        }
    }
    return timer.nsecsElapsed() / 1e6 / count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    const QString dir = bench::benchDir(QStringLiteral("search-%1").arg(cards));
    DataFile::fixFolder(dir);
    // The data file and its WAL and shared-memory files are removed, so each run loads into an
    // empty file.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(DataFile::path() + suffix);

    QRandomGenerator random(18);
    QStringList prefixes;
    QElapsedTimer timer;
    timer.start();
    const bool loaded = bench::bulkLoad(cards, [&](int id, bench::BulkCard &card, QList<bench::BulkPhone> &phones) {
        card.name = bench::randomWord(random, 4, 8) + QLatin1Char(' ') + bench::randomWord(random, 4, 9);
        card.contact = random.bounded(3) ? bench::randomWord(random, 4, 8) : QString();
        card.address = QStringLiteral("%1 High Street").arg(random.bounded(1, 200));
        card.notes = notes(random);
        for (int p = 0; p < 2; ++p)
            phones.append({phone(random), QStringLiteral("WORK"), QStringLiteral(" ")});
        // Picks about five cards spread over the load: with 1,000,000 cards the modulus is
        // 200,001, matching ids 7, 200008, 400009, 600010 and 800011, whose first three name
        // letters become search prefixes.
        if (id % (cards / 5 + 1) == 7)
            prefixes << card.name.left(3);
    });
    if (!loaded)
        return 1;
    std::printf("loaded %d cards, %d phones: %.1f s\n", cards, cards * 2, timer.elapsed() / 1000.0);

    // As an earlier version left it: no index. Its size, then the index built at the first open.
    {
        SqliteConnection db(DataFile::path());
        db.acquire(OpenMode::ReadWrite);
        // Takes the file back to a state with no search tables, at the current sort rule version.
        // VACUUM gives back the freed pages, and the truncating checkpoint moves everything into
        // the main file, so its size is the file without the index.
        db.exec(QStringLiteral("DROP TABLE CardSearch; DROP TABLE PhoneSearch; DROP TABLE CardSearchPending; DROP "
                               "TABLE PhoneSearchPending; PRAGMA user_version = %1; VACUUM; "
                               "PRAGMA wal_checkpoint(TRUNCATE)")
                    .arg(SortKey::RuleVersion));
        db.release();
    }
    const qint64 without = fileSize();
    // The timer now covers only the first writable open below, which builds the index.
    timer.restart();
    {
        ThreadFiles files;
        files.cardRelations().open();
        std::printf("index built for the older file at its first writable open: %.1f s\n", timer.elapsed() / 1000.0);
        files.cardRelations().close();
    }
    {
        SqliteConnection db(DataFile::path());
        db.acquire(OpenMode::ReadWrite);
        // The index was written through the WAL, so it is checkpointed into the main file before
        // its pages are counted.
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.release();
    }
    const qint64 with = fileSize();
    std::printf("file without the index %.1f MB, with it %.1f MB: the index is %.0f%% of the file without it\n",
                without / 1e6, with / 1e6, 100.0 * (with - without) / without);

    ThreadFiles files;
    files.cardRelations().open();
    for (const QString &prefix : std::as_const(prefixes)) {
        qsizetype found = 0;
        // Prefixes are searched lower-cased, as they were taken from names as stored.
        const double ms = firstPage(files, prefix.toLower(), &found);
        std::printf("first page for the word prefix \"%s\": %.2f ms (%lld cards on it)\n",
                    qUtf8Printable(prefix.toLower()), ms, qlonglong(found));
    }
    for (const QString &digits : {QStringLiteral("0143"), QStringLiteral("5550"), QStringLiteral("8021"),
                                  QStringLiteral("7319"), QStringLiteral("9990")}) {
        qsizetype found = 0;
        const double ms = firstPage(files, digits, &found);
        std::printf("first page for the phone fragment \"%s\": %.2f ms (%lld cards on it)\n", qUtf8Printable(digits),
                    ms, qlonglong(found));
    }
    for (const QString &broad :
         {QStringLiteral("high"), QStringLiteral("garage key"), QStringLiteral("\"garage key\"")}) {
        qsizetype found = 0;
        const double ms = firstPage(files, broad, &found);
        std::printf("first page for \"%s\" (a word of very many cards): %.2f ms\n", qUtf8Printable(broad), ms);
    }

    // Saving with the index and without it: the same connection with its triggers taken away.
    const int saves = 2000;
    // The first 200 saves are not timed, so the measured run does not start cold.
    saveCards(files, random, 200); // warm
    const double indexed = saveCards(files, random, saves);
    auto &db = static_cast<SqliteConnection &>(files.connection());
    // For each index table, its Added, Changed and Deleted temp triggers are dropped on this same
    // connection. The next saves then leave the index alone while using the same open files.
    for (const QString &table : SqliteSearch::indexTables())
        for (const char *when : {"Added", "Changed", "Deleted"})
            db.exec(QStringLiteral("DROP TRIGGER temp.%1_%2").arg(table, QLatin1String(when)));
    const double plain = saveCards(files, random, saves);
    std::printf("saving a card with two phones: %.3f ms with the index, %.3f ms without: %+.0f%%\n", indexed, plain,
                100.0 * (indexed - plain) / plain);
    files.cardRelations().close();
    return 0;
}
