// The server driver's speed, side by side with libpq alone.
//   bench_postgres fill FOLDER CARDS   a data file of CARDS cards with 2 phones each, in FOLDER
//   bench_postgres page URI [SAMPLES]  a page of 30 cards with their first phones, from random
//                                      places of the name order: through the data layer (read
//                                      ahead as the browse sets it), then the same statements with
//                                      the same limits sent raw through libpq; p50 and p99
//   bench_postgres find URI            the first page of a search (100 cards, as the browse's
//                                      Find reads it) for 3-letter word prefixes, 4-digit phone
//                                      fragments and words most cards hold; p50 of each; then
//                                      saving a card with two phones, its words with them
// bench/data/time_postgres.sh runs both with `copy` between them on a throwaway cluster.

#include "BenchText.h"
#include "BulkLoad.h"
#include "data/CardFinder.h"
#include "data/DataFile.h"
#include "data/SortKey.h"
#include "data/ThreadFiles.h"
#include "data/sqlite/SqliteSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>

using namespace norva;

namespace {

constexpr int PageRows = 30;

QString serverSql(const TableDef &table, const StatementRequest &request)
{
    static const QRegularExpression parameter(QStringLiteral("\\?(\\d+)"));
    return SqliteSchema::statement(table, request).replace(parameter, QStringLiteral("$\\1"));
}

void report(const char *what, QList<qint64> nanos, const char *counted = "pages")
{
    std::sort(nanos.begin(), nanos.end());
    const auto at = [&](double share) { return nanos.at(qMin(nanos.size() - 1, qsizetype(nanos.size() * share))); };
    std::printf("%-28s p50 %8.3f ms   p99 %8.3f ms   (%lld %s)\n", what, at(0.50) / 1e6, at(0.99) / 1e6,
                static_cast<long long>(nanos.size()), counted);
}

int fill(const QString &folder, int cards)
{
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    DataFile::fixFolder(folder);
    QRandomGenerator random(42);
    return bench::bulkLoad(cards,
                           [&](int, bench::BulkCard &card, QList<bench::BulkPhone> &phones) {
                               card.name = bench::randomWord(random, 3, 9) + QLatin1Char(' ')
                                   + bench::randomWord(random, 4, 10);
                               card.contact = bench::randomWord(random, 3, 8);
                               card.address = QStringLiteral("1 High Street");
                               phones.append({QString::number(random.bounded(100000, 999999)), QStringLiteral("Work"),
                                              QStringLiteral("1")});
                               phones.append({QString::number(random.bounded(100000, 999999)), QStringLiteral("Home"),
                                              QStringLiteral("2")});
                           })
        ? 0
        : 1;
}

int page(const QString &uri, int samples)
{
    QRandomGenerator random(7);
    QStringList starts;
    for (int i = 0; i < samples; ++i)
        starts << bench::randomWord(random, 2, 4);

    // Through the data layer, as the browse reads a page.
    DataFile::setLocation(uri);
    QList<qint64> layer;
    {
        ThreadFiles files;
        if (files.cardRelations().open() != Level::Benign)
            return 1;
        files.card().setReadAhead(PageRows + 2); // as the browse reads its pages
        for (const QString &start : std::as_const(starts)) {
            QElapsedTimer timer;
            timer.start();
            ReadScope together(files.connection());
            files.card().clearBuffer();
            files.card().buffer().name = start;
            files.card().setOrder(CardFile::NameKey, SeekFrom::Buffer);
            for (int row = 0; row < PageRows && files.card().next() == Level::Benign; ++row) {
                files.phone().setOrderAtCard(files.card().buffer().cardId);
                files.phone().next();
            }
            layer << timer.nsecsElapsed();
        }
    }

    // The same statements, raw.
    PGconn *db = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(db) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(db));
        return 1;
    }
    StatementRequest cards{StatementRequest::Purpose::Page};
    cards.key = CardFile::NameKey;
    cards.bounded = cards.inclusive = true;
    StatementRequest phones = cards;
    phones.key = PhoneFile::CardKey;
    PQclear(PQprepare(db, "cards", serverSql(CardFile::tableDef(), cards).toUtf8().constData(), 0, nullptr));
    PQclear(PQprepare(db, "phones", serverSql(PhoneFile::tableDef(), phones).toUtf8().constData(), 0, nullptr));
    QList<qint64> raw;
    for (const QString &start : std::as_const(starts)) {
        QElapsedTimer timer;
        timer.start();
        PQclear(PQexec(db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        // The limits the data layer sends: the page and two more, the first phones four at a time.
        const QByteArray key = SortKey::fold(start).toUtf8(), name = start.toUtf8(), rows = "32";
        const char *cardValues[] = {rows.constData(), key.constData(), name.constData(), "0"};
        PGresult *page = PQexecPrepared(db, "cards", 4, cardValues, nullptr, nullptr, 0);
        for (int row = 0; row < qMin(PageRows, PQntuples(page)); ++row) {
            const char *phoneValues[] = {"4", PQgetvalue(page, row, 0), "", "0"};
            PQclear(PQexecPrepared(db, "phones", 4, phoneValues, nullptr, nullptr, 0));
        }
        PQclear(page);
        PQclear(PQexec(db, "COMMIT"));
        raw << timer.nsecsElapsed();
    }
    PQfinish(db);
    report("through the data layer", layer);
    report("raw through libpq", raw);
    return 0;
}

// The first page of a search, as the browse reads it: the median of runs, in milliseconds.
double firstPage(ThreadFiles &files, const QString &text, qsizetype *found)
{
    const Search::Query query = *Search::parse(text, nullptr);
    QList<qint64> nanos;
    for (int run = 0; run < 7; ++run) {
        QList<FoundCard> page;
        QElapsedTimer timer;
        timer.start();
        if (findCards(files.card(), files.phone(), query, {}, 100, &page))
            return -1;
        nanos << timer.nsecsElapsed();
        *found = page.size();
    }
    std::sort(nanos.begin(), nanos.end());
    return nanos.at(nanos.size() / 2) / 1e6;
}

int find(const QString &uri)
{
    DataFile::setLocation(uri);
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign || !files.connection().hasSearchIndex())
        return 1;
    QRandomGenerator random(11);
    const auto series = [&](const char *what, const QStringList &texts) {
        QList<double> medians;
        for (const QString &text : texts) {
            qsizetype found = 0;
            const double ms = firstPage(files, text, &found);
            if (ms < 0)
                return false;
            medians << ms;
            std::printf("  \"%s\": %.2f ms (%lld cards on it)\n", qUtf8Printable(text), ms, qlonglong(found));
        }
        std::sort(medians.begin(), medians.end());
        std::printf("%s: p50 %.2f ms, slowest %.2f ms\n", what, medians.at(medians.size() / 2), medians.constLast());
        return true;
    };
    QStringList prefixes, fragments;
    for (int i = 0; i < 9; ++i) {
        prefixes << bench::randomWord(random, 3, 3).toLower();
        fragments << QString::number(random.bounded(1000, 10000));
    }
    if (!series("first page, 3-letter word prefix", prefixes)
        || !series("first page, 4-digit phone fragment", fragments)
        || !series("first page, words most cards hold",
                   {QStringLiteral("high"), QStringLiteral("work"), QStringLiteral("street high"),
                    QStringLiteral("\"high street\""), prefixes.first() + QLatin1Char(' ') + prefixes.last()}))
        return 1;

    // Saving as the card form does: the card, then each phone, each a write of its own.
    QList<qint64> saves;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        files.card().clearBuffer();
        files.card().buffer().name =
            bench::randomWord(random, 4, 8) + QLatin1Char(' ') + bench::randomWord(random, 4, 8);
        files.card().buffer().notes = QStringLiteral("garage key, call after six");
        if (files.card().insert() != Level::Benign)
            return 1;
        const qint32 id = files.card().buffer().cardId;
        for (int p = 0; p < 2; ++p) {
            files.phone().clearBuffer();
            files.phone().buffer().cardId = id;
            files.phone().buffer().phone = QStringLiteral("(802) 555-%1").arg(random.bounded(1000, 10000));
            if (files.phone().insert() != Level::Benign)
                return 1;
        }
        saves << timer.nsecsElapsed();
    }
    report("saving a card, two phones", saves, "cards");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("fill"))
        return fill(args.at(2), args.at(3).toInt());
    if (args.size() >= 3 && args.at(1) == QLatin1String("page"))
        return page(args.at(2), args.size() > 3 ? args.at(3).toInt() : 2000);
    if (args.size() >= 3 && args.at(1) == QLatin1String("find"))
        return find(args.at(2));
    std::fprintf(stderr, "usage: bench_postgres fill FOLDER CARDS | page URI [SAMPLES] | find URI\n");
    return 2;
}
