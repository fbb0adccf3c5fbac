// How long another station's save takes to show in an open browse: from the
// writer's COMMIT to the browse's list model holding the new row. The browse is the program's
// own window (offscreen), watching at the program's interval of one second; the writer is a
// second process that renames the card the browse highlights, once every 0.3 to 1.7 s (so that
// commits fall at every point of the browse's second), and says when each commit ended on the
// clock both processes share (CLOCK_MONOTONIC). Prints p50, p90, p99 and the worst.
//
//   QT_QPA_PLATFORM=offscreen build/bench/browse/bench_liverefresh [saves=200] [cards=100000] [STORE]
//
// Without STORE, a data file of `cards` cards is made in a temporary folder. STORE (a
// postgresql:// URI or a data file's path, as --data takes) is a phone book already filled, of at
// least 500 cards; bench/browse/time_liverefresh.sh fills a server and runs it there.

#include "BulkLoad.h"
#include "browse/BrowseWindow.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "shell/LogicalThread.h"
#include "shell/SettingsManager.h"
#include "shell/ThreadRegistry.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace norva;

namespace {

constexpr qint32 WatchedCard = 500; // highlighted in the browse, renamed by the writer

qint64 monotonicUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

QString savedName(int save)
{
    return QStringLiteral("Live %1").arg(save, 6, 10, QLatin1Char('0'));
}

// The other station: renames the card, then tells when the commit ended: "<save> <us>".
int runWriter(int saves, const QString &store)
{
    if (!store.isEmpty())
        DataFile::setLocation(store);
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign)
        return 2;
    QRandomGenerator random(20261213);
    for (int save = 1; save <= saves; ++save) {
        QThread::msleep(300 + random.bounded(1400));
        files.card().buffer().clear();
        files.card().buffer().cardId = WatchedCard;
        if (!files.card().refetch().ok())
            return 3;
        files.card().buffer().name = savedName(save);
        if (files.cardRelations().update(UpdateOrigin::Program) != Level::Benign)
            return 3;
        printf("%d %lld\n", save, static_cast<long long>(monotonicUs()));
        fflush(stdout);
    }
    return 0;
}

// The name the browse is typed to: card 500's as stored.
QString watchedName()
{
    ThreadFiles files;
    if (files.cardRelations().open() != Level::Benign)
        return {};
    files.card().buffer().clear();
    files.card().buffer().cardId = WatchedCard;
    return files.card().refetch().ok() ? files.card().buffer().name : QString();
}

qint64 percentile(QList<qint64> sorted, double p)
{
    if (sorted.isEmpty())
        return 0;
    return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * double(sorted.size()))));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        return runWriter(argc > 2 ? atoi(argv[2]) : 200, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    const int saves = argc > 1 ? atoi(argv[1]) : 200;
    const int cards = argc > 2 ? atoi(argv[2]) : 100'000;
    const QString store = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("NORVAPBK_CONFIG_DIR", dir.path().toLocal8Bit());
    if (store.isEmpty()) {
        DataFile::fixFolder(dir.path());
        fprintf(stderr, "%d cards in %s, %d saves ...\n", cards, qPrintable(dir.path()), saves);
        const bool loaded = bench::bulkLoad(cards, [](int id, bench::BulkCard &card, QList<bench::BulkPhone> &phones) {
            card.name = QStringLiteral("Card %1").arg(id, 7, 10, QLatin1Char('0'));
            phones.append({QString::number(5550000 + id), QStringLiteral("Work"), QStringLiteral(" ")});
        });
        if (!loaded)
            return 2;
    } else {
        DataFile::setLocation(store);
        fprintf(stderr, "%d cards in %s, %d saves ...\n", cards, qPrintable(store), saves);
    }
    const QString watched = watchedName();
    if (watched.isEmpty())
        return 2;

    SettingsManager::start();
    registerBrowseProcedures();
    LogicalThread *thread = ThreadRegistry::instance().startNow(QStringLiteral("BrowsePhonebook"));
    QCoreApplication::processEvents();
    auto *browse = thread ? qobject_cast<BrowseWindow *>(thread->mainWindow()) : nullptr;
    if (!browse)
        return 2;
    auto *list = browse->findChild<QTableView *>(QStringLiteral("BROWSE_1"));
    // Highlight the watched card, as a person would: by typing its name.
    for (QChar c : watched.toUpper()) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(list, &press);
    }
    // Then a line down and back: the locator lets go, and the browse follows the card itself.
    for (int key : {Qt::Key_Down, Qt::Key_Up}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &press);
    }
    const QAbstractItemModel *model = list->model();

    QHash<int, qint64> committedUs;
    QHash<int, qint64> shownUs;
    QList<qint64> latenciesUs;
    int lastShown = 0;
    auto settle = [&](int save) {
        if (committedUs.contains(save) && shownUs.contains(save))
            latenciesUs.append(shownUs.take(save) - committedUs.take(save));
    };
    auto look = [&] {
        int save = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString name = model->index(row, 0).data().toString();
            if (name.startsWith(QLatin1String("Live ")))
                save = std::max(save, name.mid(5).toInt());
        }
        if (save <= lastShown)
            return;
        const qint64 now = monotonicUs();
        for (int s = lastShown + 1; s <= save; ++s) { // a save folded into a later look shows then
            shownUs.insert(s, now);
            settle(s);
        }
        lastShown = save;
    };
    QObject::connect(model, &QAbstractItemModel::dataChanged, look);
    QObject::connect(model, &QAbstractItemModel::modelReset, look);

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&writer, &QProcess::readyReadStandardOutput, [&] {
        while (writer.canReadLine()) {
            const QList<QByteArray> words = writer.readLine().trimmed().split(' ');
            if (words.size() != 2)
                continue;
            const int save = words.at(0).toInt();
            committedUs.insert(save, words.at(1).toLongLong());
            settle(save);
        }
    });
    QObject::connect(&writer, &QProcess::finished, &app, [&] {
        // The last save shows within a second of the writer's end.
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    });
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), QString::number(saves), store});
    app.exec();

    if (writer.exitCode() != 0 || latenciesUs.size() != saves) {
        fprintf(stderr, "writer exit %d, %lld of %d saves seen\n", writer.exitCode(),
                static_cast<long long>(latenciesUs.size()), saves);
        return 1;
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    printf("commit to browse, %d saves on %d cards (ms): p50 %.1f  p90 %.1f  p99 %.1f  worst %.1f\n", saves, cards,
           percentile(latenciesUs, 0.50) / 1000.0, percentile(latenciesUs, 0.90) / 1000.0,
           percentile(latenciesUs, 0.99) / 1000.0, latenciesUs.last() / 1000.0);
    ThreadRegistry::instance().cancelAll();
    ThreadRegistry::instance().endAll();
    SettingsManager::shutdown();
    return 0;
}
