// Many stations on one phone book at once, each a process of its own, through the code the
// browse and the card form use: a person at each types in the locator at 5 keys a second (each
// key a seek by name and a page of 30 rows with their first phones, CardPager::locate), re-reads
// the page when another station's change is announced (CardPager::refresh, as the browse does),
// and every 10 seconds opens a card, keeps it open a few seconds and saves it through the
// relation manager with its version check. Half the saves go to a few "hot" cards every station
// works on, so that saves over a card another station changed meanwhile happen.
//
//   bench_stations station STORE INDEX SECONDS HOT LOG   one station; what it did goes to LOG
//   bench_stations check STORE LOG...                     the figures, and the stored cards held
//                                                         against every save that succeeded
// STORE is a data file's path or a postgresql:// URI. bench/data/time_stations.sh runs it all.
//
// The check: a save that succeeded over version v made v + 1, so on each card the successful
// saves must make one unbroken run of versions (two saves over the same version means one was
// lost), the store must hold the last of them, and every save refused as changed by another
// station must have said so ("Record Was Not Updated") over a version another save replaced.

#include "BenchText.h"
#include "browse/CardPager.h"
#include "data/ChangeWatch.h"
#include "data/Connection.h"
#include "data/DataFile.h"
#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>

using namespace norva;

namespace {

constexpr int PageRows = 30;
constexpr int KeyMs = 200;    // 5 keys a second
constexpr int SaveMs = 10000; // a save every 10 seconds

// Takes the default button of every message, as nobody is there, and keeps the last title.
class KeptMessages : public MessagePresenter {
public:
    int present(const MessageRequest &request) override
    {
        last = request.title;
        return 1;
    }
    QString take() { return std::exchange(last, QString()); }
    QString last;
};

class Station : public QObject {
public:
    Station(int index, int seconds, int hot, QTextStream &log)
        : m_random(quint32(1000 + index)), m_seconds(seconds), m_hot(hot), m_index(index), m_log(log),
          m_pager(m_files.card(), m_files.phone())
    {
    }

    bool start()
    {
        installMessagePresenter(&m_messages);
        if (m_files.cardRelations().open() != Level::Benign)
            return false;
        m_pager.setPageSize(PageRows);
        m_cards = countCards();
        // The browse re-reads its page at each notice of another station's commit.
        ChangeWatch &watch = m_files.connection().changeWatch();
        connect(&watch, &ChangeWatch::changed, this, [this] {
            QElapsedTimer timer;
            timer.start();
            m_pager.refresh(m_typed.toUpper());
            m_log << "R " << timer.nsecsElapsed() / 1000 << '\n';
        });
        watch.watch();
        m_clock.start();
        nextKey();
        // Stations start their save rhythm at different points of the 10 seconds.
        QTimer::singleShot(m_random.bounded(SaveMs), this, &Station::openCard);
        QTimer::singleShot(m_seconds * 1000, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    int countCards()
    {
        // The highest card number: the cards are numbered from 1 without gaps in these runs.
        m_files.card().clearBuffer();
        m_files.card().setOrder(CardFile::IdKey, SeekFrom::End);
        const int last = m_files.card().previous() == Level::Benign ? m_files.card().buffer().cardId : 1;
        m_files.card().clearBuffer();
        return last;
    }

    // Keys come at fixed times whatever this station is doing: one it could not take at once waits.
    void nextKey()
    {
        const qint64 dueMs = qint64(m_keyCount + 1) * KeyMs;
        QTimer::singleShot(std::max<qint64>(0, dueMs - m_clock.elapsed()), Qt::PreciseTimer, this, &Station::key);
    }

    // One key in the locator: a letter more of the word being typed, or a fresh word.
    void key()
    {
        ++m_keyCount;
        const qint64 dueUs = qint64(m_keyCount) * KeyMs * 1000;
        if (m_typed.size() >= m_word.size()) {
            m_word = bench::randomWord(m_random, 3, 7);
            m_typed.clear();
        }
        m_typed += m_word.at(m_typed.size());
        QElapsedTimer timer;
        timer.start();
        m_pager.locate(m_typed.toUpper());
        const qint64 locateUs = timer.nsecsElapsed() / 1000;
        // And from when the key was due to the page: with the wait behind this station's other
        // work and behind the other processes of the machine.
        m_log << "K " << locateUs << ' ' << (m_clock.nsecsElapsed() / 1000 - dueUs) << '\n';
        nextKey();
    }

    // The card form opens: the card as it is now, its version the one the save goes over.
    void openCard()
    {
        const bool hot = m_random.bounded(2) == 0;
        const qint32 cardId = hot ? 1 + qint32(m_random.bounded(m_hot)) : 1 + qint32(m_random.bounded(m_cards));
        CardFile &card = m_files.card();
        card.clearBuffer();
        card.buffer().cardId = cardId;
        if (!card.refetch().ok()) {
            m_log << "F " << cardId << " 0 open\n";
        } else {
            m_form = card.buffer();
            // The person keeps the form open 1 to 4 seconds.
            QTimer::singleShot(1000 + m_random.bounded(3000), this, &Station::save);
        }
        QTimer::singleShot(SaveMs, this, &Station::openCard);
    }

    // OK on the form: its values over the version it opened, as CardForm::takeControls leaves them.
    void save()
    {
        const qint64 base = m_form.rowVersion;
        const QString address = QStringLiteral("S%1 %2").arg(m_index).arg(++m_saves);
        CardRecord &buffer = m_files.card().buffer();
        buffer = m_form;
        buffer.address = address;
        m_messages.take();
        QElapsedTimer timer;
        timer.start();
        const Level result = m_files.cardRelations().update(UpdateOrigin::Form);
        const qint64 us = timer.nsecsElapsed() / 1000;
        const QString said = m_messages.take();
        if (result == Level::Benign) {
            m_log << "S " << m_form.cardId << ' ' << base << ' ' << buffer.rowVersion << ' ' << us << ' ' << address
                  << '\n';
        } else if (result == Level::Notify) {
            // The form now shows the other station's version.
            m_log << "C " << m_form.cardId << ' ' << base << ' ' << buffer.rowVersion << ' '
                  << (said == QLatin1String("Record Was Not Updated") ? 1 : 0) << '\n';
        } else {
            m_log << "F " << m_form.cardId << ' ' << base << ' ' << said << '\n';
        }
    }

    QRandomGenerator m_random;
    int m_seconds;
    int m_hot;
    int m_index;
    QTextStream &m_log;
    KeptMessages m_messages;
    ThreadFiles m_files;
    CardPager m_pager;
    int m_cards = 1;
    QElapsedTimer m_clock;
    int m_keyCount = 0;
    QString m_word;
    QString m_typed;
    CardRecord m_form;
    int m_saves = 0;
};

int runStation(const QStringList &args)
{
    DataFile::setLocation(args.at(2));
    QFile file(args.at(6));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    QTextStream log(&file);
    Station station(args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt(), log);
    if (!station.start()) {
        std::fprintf(stderr, "station %s: the phone book did not open\n", qPrintable(args.at(3)));
        return 2;
    }
    QCoreApplication::exec();
    return 0;
}

double percentileMs(QList<qint64> us, double share)
{
    if (us.isEmpty())
        return 0;
    std::sort(us.begin(), us.end());
    return double(us.at(std::min<qsizetype>(us.size() - 1, qsizetype(double(us.size()) * share)))) / 1000.0;
}

void printTimes(const char *what, const QList<qint64> &us)
{
    std::printf("%-34s p50 %8.2f ms  p99 %8.2f ms  worst %8.2f ms  (%lld)\n", what, percentileMs(us, 0.5),
                percentileMs(us, 0.99), percentileMs(us, 1.0), static_cast<long long>(us.size()));
}

struct Save {
    qint64 base = 0;
    qint64 made = 0;
    QString address;
};

struct Conflict {
    qint64 base = 0;
    bool said = false;
};

int check(const QStringList &args)
{
    QList<qint64> locate, keyLate, refresh, saveTimes;
    QHash<qint32, QList<Save>> saves;
    QHash<qint32, QList<Conflict>> conflicts;
    int failures = 0;
    for (qsizetype i = 3; i < args.size(); ++i) {
        QFile file(args.at(i));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "no log %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList w = in.readLine().split(QLatin1Char(' '));
            if (w.at(0) == QLatin1String("K") && w.size() >= 3) {
                locate << w.at(1).toLongLong();
                keyLate << std::max(w.at(1).toLongLong(), w.at(2).toLongLong());
            } else if (w.at(0) == QLatin1String("R") && w.size() >= 2) {
                refresh << w.at(1).toLongLong();
            } else if (w.at(0) == QLatin1String("S") && w.size() >= 6) {
                saves[w.at(1).toInt()].append({w.at(2).toLongLong(), w.at(3).toLongLong(), w.mid(5).join(' ')});
                saveTimes << w.at(4).toLongLong();
            } else if (w.at(0) == QLatin1String("C") && w.size() >= 5) {
                conflicts[w.at(1).toInt()].append({w.at(2).toLongLong(), w.at(4) == QLatin1String("1")});
            } else if (w.at(0) == QLatin1String("F")) {
                ++failures;
                std::fprintf(stderr, "save failed: %s\n", qPrintable(w.join(' ')));
            }
        }
    }
    const qsizetype stations = args.size() - 3;
    std::printf("%lld stations\n", static_cast<long long>(stations));
    printTimes("key to page (locate alone)", locate);
    printTimes("key to page (from the key's time)", keyLate);
    printTimes("re-read at another's commit", refresh);
    printTimes("save (update and commit)", saveTimes);

    DataFile::setLocation(args.at(2));
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign)
        return 2;
    int succeeded = 0, lost = 0, brokenRuns = 0, refused = 0, unsaid = 0, baseless = 0;
    for (auto it = saves.begin(); it != saves.end(); ++it) {
        QList<Save> &made = it.value();
        succeeded += int(made.size());
        std::sort(made.begin(), made.end(), [](const Save &a, const Save &b) { return a.made < b.made; });
        for (qsizetype i = 0; i < made.size(); ++i) {
            if (made.at(i).made != made.at(i).base + 1)
                ++brokenRuns;
            if (i > 0 && made.at(i).base != made.at(i - 1).made) {
                ++brokenRuns; // two over the same version, or a version nobody here made
                std::fprintf(stderr, "card %d: save over %lld after one that made %lld\n", it.key(),
                             static_cast<long long>(made.at(i).base), static_cast<long long>(made.at(i - 1).made));
            }
        }
        files.card().clearBuffer();
        files.card().buffer().cardId = it.key();
        if (!files.card().refetch().ok() || files.card().buffer().rowVersion != made.last().made
            || files.card().buffer().address != made.last().address) {
            ++lost;
            std::fprintf(stderr, "card %d holds version %lld \"%s\", the last save made %lld \"%s\"\n", it.key(),
                         static_cast<long long>(files.card().buffer().rowVersion),
                         qPrintable(files.card().buffer().address), static_cast<long long>(made.last().made),
                         qPrintable(made.last().address));
        }
    }
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it) {
        const QList<Save> made = saves.value(it.key());
        for (const Conflict &conflict : it.value()) {
            ++refused;
            if (!conflict.said)
                ++unsaid;
            // Refused rightly only when another save replaced the version it went over.
            if (std::none_of(made.begin(), made.end(), [&](const Save &s) { return s.base == conflict.base; }))
                ++baseless;
        }
    }
    std::printf("saves: %d succeeded, %d refused as changed by another station, %d failed otherwise\n", succeeded,
                refused, failures);
    std::printf("lost updates: %d (store not holding the last successful save), %d saves over a version another "
                "save also went over\n",
                lost, brokenRuns);
    std::printf("conflicts: %d not said as \"Record Was Not Updated\", %d refused with no change made meanwhile\n",
                unsaid, baseless);
    return lost + brokenRuns + unsaid + baseless + failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args.at(1) == QLatin1String("station"))
        return runStation(args);
    if (args.size() >= 4 && args.at(1) == QLatin1String("check"))
        return check(args);
    std::fprintf(stderr, "usage: bench_stations station STORE INDEX SECONDS HOT LOG | check STORE LOG...\n");
    return 2;
}
