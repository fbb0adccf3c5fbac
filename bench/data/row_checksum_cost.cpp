// What a checksum of every card row, written and checked by the access layer, would cost: the
// same 100,000 cards written and read back through SQLite with and without a checksum of the
// row's text (64-bit FNV-1a over its columns, kept in one more column).
// Run: build/bench/data/row_checksum_cost [CARDS]

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <sqlite3.h>

namespace {

QByteArray word(QRandomGenerator &random, int length)
{
    QByteArray w(length, 'a');
    for (char &c : w)
        c = char('a' + random.bounded(26));
    return w;
}

// FNV-1a, 64 bits: a cheap checksum that still finds any one flipped bit.
quint64 fnv(quint64 sum, const char *bytes, int n)
{
    for (int i = 0; i < n; ++i)
        sum = (sum ^ quint8(bytes[i])) * 0x100000001b3ULL;
    return sum ^ 0xFF; // ends each column, so that moving a byte across columns shows
}

constexpr quint64 FnvStart = 0xcbf29ce484222325ULL;

quint64 rowChecksum(sqlite3_stmt *row, int columns)
{
    quint64 sum = FnvStart;
    for (int c = 0; c < columns; ++c)
        sum = fnv(sum, reinterpret_cast<const char *>(sqlite3_column_text(row, c)), sqlite3_column_bytes(row, c));
    return sum;
}

// Milliseconds to write the cards (in one transaction) and to read them all back.
QPair<qint64, qint64> run(const QString &path, int cards, bool withChecksum)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE Name (CARDID INTEGER PRIMARY KEY, NAME TEXT, ADDRESS TEXT, CONTACT TEXT, NOTES TEXT, "
                 "VERSION INTEGER, CHECKSUM INTEGER)",
                 nullptr, nullptr, nullptr);
    QRandomGenerator random(23);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *add = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Name VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)", -1, &add, nullptr);
    for (int id = 1; id <= cards; ++id) {
        const QByteArray fields[4] = {word(random, 20), word(random, 25), word(random, 15), word(random, 200)};
        sqlite3_bind_int(add, 1, id);
        quint64 sum = FnvStart;
        for (int f = 0; f < 4; ++f) {
            sqlite3_bind_text(add, f + 2, fields[f].constData(), int(fields[f].size()), SQLITE_STATIC);
            if (withChecksum)
                sum = fnv(sum, fields[f].constData(), int(fields[f].size()));
        }
        if (withChecksum)
            sqlite3_bind_int64(add, 6, qint64(sum));
        else
            sqlite3_bind_null(add, 6);
        sqlite3_step(add);
        sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const qint64 written = timer.restart();
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db, "SELECT NAME, ADDRESS, CONTACT, NOTES, CHECKSUM FROM Name ORDER BY CARDID", -1, &read,
                       nullptr);
    qint64 mismatches = 0, bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c)
            bytes += sqlite3_column_bytes(read, c) + (sqlite3_column_text(read, c) ? 0 : 1);
        if (withChecksum && quint64(sqlite3_column_int64(read, 4)) != rowChecksum(read, 4))
            ++mismatches;
    }
    sqlite3_finalize(read);
    const qint64 readMs = timer.elapsed();
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (mismatches)
        qFatal("%lld rows read back with another checksum", mismatches);
    Q_UNUSED(bytes);
    return {written, readMs};
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    const int cards = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    for (int round = 0; round < 3; ++round) {
        for (bool checksum : {false, true}) {
            const QString path = QDir(dir.path()).filePath(QStringLiteral("c%1%2.db").arg(round).arg(checksum));
            const auto [written, read] = run(path, cards, checksum);
            out << (checksum ? "with checksum:    " : "without checksum: ") << "write " << written << " ms, read "
                << read << " ms, file " << QFileInfo(path).size() / 1024 << " KB" << Qt::endl;
        }
    }
    return 0;
}
