/*
 * Tests the legacy DAT and TopSpeed readers and the inspect command. Shared sample files are
 * checked cell by cell and against expected CSV; files made by the test writers (writeDat,
 * writeTps, tpsFile, tpsFromLeaves) are read back, read from disk while they change, or damaged by
 * a Damage lambda from the data row before parsing. Hostile, oversized and fuzz-regression inputs
 * are split as the fuzz targets split them and held to the legacy_limits bounds. The RLE decoder
 * and the decimal, real and CSV formatters are tested alone, and runInspect is checked for exit
 * status, exact standard output and its error text.
 */
#include "SharedInput.h"
#include "HostileFiles.h"
#include "OldCardFileWriter.h"
#include "ByteWriting.h"

#include "tests/fuzz/FuzzCommon.h"

#include "legacy/DatFile.h"
#include "convert/InspectCommand.h"
#include "legacy/Inspect.h"
#include "legacy/LegacyCsv.h"
#include "legacy/TpsFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace norva;
using namespace norva::test;

namespace {

// Root of the shared format samples, from the NORVA_FORMAT_SAMPLES macro; rows that use it are
// guarded by NORVA_NEEDS_SHARED_INPUT.
const QString samplesDir = QStringLiteral(NORVA_FORMAT_SAMPLES);

// One expected value of csvRow, found by row index and by the full column header.
struct Cell {
    int row;
    // Matched exactly against csvHeader, e.g. "SMP:ID" or "record_number".
    QString column;
    QString value;
};
using Cells = QList<Cell>;

// Empty when the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A whole table as writeCsv writes it, header included.
QString csvText(const LegacyFile &file, int table)
{
    QString text;
    QTextStream out(&text);
    writeCsv(file, table, out);
    return text;
}

// The text after the last ':'; "TES:M" gives "M", and a name without ':' comes back whole because
// lastIndexOf gives −1.
QString label(const QString &name)
{
    return name.mid(name.lastIndexOf(u':') + 1);
}

// The DAT samples' own CSV: ';' separated, names without prefix, numbers in their own form,
// a group's column holding its raw bytes.
void compareWithSemicolonCsv(const LegacyFile &file, const QByteArray &expected)
{
    // A final newline leaves an empty last piece, removed below so it is not counted as a record.
    QList<QByteArray> lines = expected.split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The first line's names, each matched to our column by label.
    const QList<QByteArray> names = lines.first().split(';');
    const QStringList header = csvHeader(file.tables()[0]);
    // Every line after the header is one record.
    QCOMPARE(file.recordCount(0), lines.size() - 1);
    for (qsizetype r = 1; r < lines.size(); ++r) {
        const QList<QByteArray> cells = lines[r].split(';');
        const QStringList row = csvRow(file, 0, r - 1);
        for (qsizetype c = 0; c < names.size(); ++c) {
            qsizetype col = -1;
            // Starts at 1 to skip record_number; if two labels match, the last one wins.
            for (qsizetype h = 1; h < header.size(); ++h) {
                if (label(header[h]) == QLatin1String(names[c]))
                    col = h;
            }
            // Fails with the missing name when no column of ours carries that label.
            QVERIFY2(col > 0, names[c].constData());
            const QString ours = row[col];
            // value() gives an empty array when their line has fewer cells.
            const QByteArray theirs = cells.value(c);
            // The field is found by full header name to learn its type; a header with no field of
            // that name leaves the end iterator.
            const auto field = std::find_if(file.tables()[0].fields.begin(), file.tables()[0].fields.end(),
                                            [&](const LegacyField &f) { return f.name == header[col]; });
            bool a = false, b = false;
            const double x = ours.toDouble(&a), y = QString::fromLatin1(theirs).toDouble(&b);
            const QString where = QStringLiteral("row %1 column %2").arg(r).arg(QLatin1String(names[c]));
            // Groups are compared as the hex of their bytes.
            if (field != file.tables()[0].fields.end() && field->type == LegacyType::Group)
                QVERIFY2(ours == QString::fromLatin1(theirs.toHex()), qPrintable(where));
            else if (a && b)
                QVERIFY2(qAbs(x - y) <= 1e-12 * qMax(1.0, qAbs(y)), qPrintable(where + u' ' + ours));
            else
                QVERIFY2(ours == QString::fromLatin1(theirs), qPrintable(where + u' ' + ours));
        }
    }
}

// Hex SHA-256, for expected blob cells written as "<length> sha256:<hex>".
QByteArray sha256(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

struct FileBytes {
    QByteArray dat; // or the TopSpeed file
    // Empty for TopSpeed rows.
    QByteArray mem;
};
using Damage = std::function<void(FileBytes &)>;

// Offset of the first occurrence; the assert stops a debug build when the bytes are absent.
qsizetype find(const QByteArray &in, const QByteArray &what)
{
    const qsizetype at = in.indexOf(what);
    Q_ASSERT(at >= 0);
    return at;
}

// Reads a u32 through the readers' own Bytes, as the parser would.
quint32 u32(const QByteArray &b, qsizetype at)
{
    return Bytes(b).u32(quint64(at));
}

// Cards "Card 0" … "Card n−1" with notes "note 0" … and no contact.
std::vector<OldCard> someCards(int n)
{
    std::vector<OldCard> cards;
    for (int i = 0; i < n; ++i)
        cards.push_back(OldCard::named(QStringLiteral("Card %1").arg(i), {}, QStringLiteral("note %1").arg(i)));
    return cards;
}

} // namespace

// Registered so these types can be data columns and QFETCHed.
Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(HostileFile)

class TestLegacyReaders : public QObject {
    Q_OBJECT

private slots:
    void samples_data();
    void samples();
    void ownedDatReadsLikePlain_data();
    void ownedDatReadsLikePlain();
    void multiPageTps();
    void readFromDisk_data();
    void readFromDisk();
    void rle_data();
    void rle();
    void decimal_data();
    void decimal();
    void real_data();
    void real();
    void csvQuoting_data();
    void csvQuoting();
    void damaged_data();
    void damaged();
    void tpsEntriesBoundedByFileSize();
    void tpsTablesBoundedByFileSize();
    void hostile_data();
    void hostile();
    void oversizedFiles_data();
    void oversizedFiles();
    void fuzzRegressions();
    void inspect_data();
    void inspect();
};

// Rows with an empty table use table 0; an empty expectedCsv or Cells skips that check.
void TestLegacyReaders::samples_data()
{
    // clang-format off
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("records"); // -1: refused
    QTest::addColumn<QString>("expectedCsv");
    QTest::addColumn<Cells>("cells");

    QTest::newRow("test3.dat") << "dat/test3.dat" << "" << 7 << "dat/test.csv" << Cells{};
    QTest::newRow("test1.dat owned and encrypted") << "dat/test1.dat" << "" << 7 << "dat/test.csv" << Cells{};
    QTest::newRow("adv3.dat with memos")
        << "dat/adv3.dat" << "" << 4 << "dat/adv.csv"
        << Cells{{2, "TES:M", "Third record"}, {3, "TES:M", ""}, {0, "TES:G", "000101800000010101"}};
    QTest::newRow("table.tps") << "tps/table.tps" << "" << 1 << ""
                               << Cells{{0, "record_number", "2"}, {0, "CON1:OUDNR", "1"}, {0, "CON1:NEWNR", "1"}};
    QTest::newRow("not-encrypted.tps") << "tps/not-encrypted.tps" << "" << 17
                                       << "tps/not-encrypted.expected.csv" << Cells{};
    QTest::newRow("table-with-memos.tps") << "tps/table-with-memos.tps" << "" << 4
                                          << "tps/table-with-memos.expected.csv" << Cells{};
    QTest::newRow("SUPERFILE.TPS default table")
        << "tps/SUPERFILE.TPS" << "" << 1 << ""
        << Cells{{0, "record_number", "2"}, {0, "SBH:ID", "1"}, {0, "SBH:NAME", "base row"}};
    QTest::newRow("SUPERFILE.TPS DETAIL")
        << "tps/SUPERFILE.TPS" << "detail" << 1 << ""
        << Cells{{0, "record_number", "4"}, {0, "SDT:ID", "10"}, {0, "SDT:PARENTID", "1"},
                 {0, "SDT:TEXT", "detail row"}};

    // 12000 letters cycling from i = 1: 'B' first, then on to 'Z' at i = 25 and 'A' at 26.
    QString memo;
    for (int i = 1; i <= 12000; ++i)
        memo += QChar(u'A' + i % 26);
    // 40000 bytes of i % 251, compared through sha256 rather than in full.
    QByteArray blob;
    for (int i = 1; i <= 40000; ++i)
        blob += char(i % 251);
    QTest::newRow("COMPREHENSIVE.TPS every type")
        << "tps/COMPREHENSIVE.TPS" << "" << 2 << ""
        << Cells{{0, "SMP:ID", "1"},           {0, "SMP:MOMENT", "11:07:13.42"},
                 {0, "SMP:AMOUNT", "0.12"},    {0, "SMP:FIXEDTEXT", "AB"},
                 {0, "SMP:CSTRINGTEXT", "CString"}, {0, "SMP:PSTRINGTEXT", "Pascal"},
                 {0, "SMP:NUMBERS[0]", QString::number(0x11223344)},
                 {0, "SMP:NUMBERS[1]", QString::number(0x55667788)},
                 {0, "SMP:BIGRECORD", "X"},    {0, "SMP:LARGEMEMO", memo},
                 {0, "SMP:LARGEBLOB", "40000 sha256:" + QString::fromLatin1(sha256(blob))},
                 {1, "SMP:ID", "2"},           {1, "SMP:MOMENT", "00:00:00.00"},
                 {1, "SMP:FIXEDTEXT", "MIDNIGHT"}, {1, "SMP:CSTRINGTEXT", "C2"},
                 {1, "SMP:PSTRINGTEXT", "P2"}, {1, "SMP:LARGEMEMO", ""},
                 {1, "SMP:LARGEBLOB", ""}};
    // Both refusal rows expect "owner password" in the reason.
    QTest::newRow("bad-header.dat") << "tps/bad-header.dat" << "" << -1 << "" << Cells{};
    QTest::newRow("encrypted-a.tps") << "tps/encrypted-a.tps" << "" << -1 << "" << Cells{};
    // clang-format on
}

// Opens each sample with LegacyFile::open, checks the refusal or record count, the listed cells,
// then the whole CSV when an expected file is named.
void TestLegacyReaders::samples()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(int, records);
    QFETCH(QString, expectedCsv);
    QFETCH(Cells, cells);
    const QString path = samplesDir + u'/' + file;
    NORVA_NEEDS_SHARED_INPUT(QFileInfo::exists(path), "format samples");

    QString why;
    const std::unique_ptr<LegacyFile> f = LegacyFile::open(path, &why);
    if (records < 0) {
        QVERIFY(!f);
        // A refused file must say why in words about the owner password.
        QVERIFY2(why.contains(QLatin1String("owner password")), qPrintable(why));
        return;
    }
    QVERIFY2(f, qPrintable(why));
    // A sample that opens must open without warnings.
    QVERIFY(f->warnings().isEmpty());
    // The DETAIL row passes "detail", so the lookup must find the table without regard to case.
    const int t = table.isEmpty() ? 0 : f->findTable(table);
    QVERIFY(t >= 0);
    QCOMPARE(f->recordCount(t), records);
    const QStringList header = csvHeader(f->tables()[size_t(t)]);
    for (const Cell &c : cells) {
        const qsizetype col = header.indexOf(c.column);
        QVERIFY2(col >= 0, qPrintable(c.column));
        QCOMPARE(csvRow(*f, t, c.row).at(col), c.value);
    }
    if (expectedCsv.isEmpty())
        return;
    const QByteArray expected = readAll(samplesDir + u'/' + expectedCsv);
    // A ';' in the expected file marks the DAT samples' own CSV; any other expected file must
    // match our CSV text byte for byte once decoded as UTF-8.
    if (expected.contains(';'))
        compareWithSemicolonCsv(*f, expected);
    else
        QCOMPARE(csvText(*f, t), QString::fromUtf8(expected));
}

void TestLegacyReaders::ownedDatReadsLikePlain_data()
{
    QTest::addColumn<qint64>("deletedCount");
    // With no deleted records the key sits in the header; with many it has to be searched for.
    QTest::newRow("key in the header") << qint64(-1);
    QTest::newRow("key searched by checksum") << qint64(0x00120000);
}

// The same cards written plain and owned must give the same CSV.
void TestLegacyReaders::ownedDatReadsLikePlain()
{
    QFETCH(qint64, deletedCount);
    QTemporaryDir dir;
    std::vector<OldCard> cards = someCards(5);
    // Five cards, one deleted, so four records are expected.
    cards[2].deleted = true;
    cards[1].notes = QString(240, u'n'); // an even and an odd record length are both covered
    OldLayout layout;
    layout.datDeletedCount = deletedCount;
    QVERIFY(writeDat(dir.filePath("plain.dat"), cards, layout));
    // The extra argument makes the second file owned and encrypted, as checked below.
    QVERIFY(writeDat(dir.filePath("owned.dat"), cards, layout, 0x5AC3));
    QString why;
    auto plain = DatFile::load(dir.filePath("plain.dat"), &why);
    QVERIFY2(plain, qPrintable(why));
    auto owned = DatFile::load(dir.filePath("owned.dat"), &why);
    QVERIFY2(owned, qPrintable(why));
    QVERIFY(owned->isOwned() && owned->isEncrypted());
    QCOMPARE(owned->recordCount(0), 4);
    // Decrypted records read exactly like the plain file's.
    QCOMPARE(csvText(*owned, 0), csvText(*plain, 0));
}

void TestLegacyReaders::multiPageTps()
{
    // Several compressed leaves under an inner page; records and memos come back in order.
    std::vector<OldCard> cards = someCards(1000);
    // The last record gets a longer memo than the "note i" of the others.
    cards[999].notes = QString(240, u'z');
    TpsOptions options;
    // 1000 records at 90 a page fill 12 leaves, the last holding 10.
    options.recordsPerPage = 90;
    QString why;
    auto file = TpsFile::parse(tpsFile(cards, {}, options), &why);
    QVERIFY2(file, qPrintable(why));
    QVERIFY(file->warnings().isEmpty());
    QCOMPARE(file->recordCount(0), 1000);
    // First, middle and last record, spread over the leaves.
    for (qsizetype i : {qsizetype(0), qsizetype(499), qsizetype(999)}) {
        const QStringList row = csvRow(*file, 0, i);
        // Column 0 is record_number, column 1 the name; the last column is the notes memo.
        QCOMPARE(row[1], QStringLiteral("Card %1").arg(i));
        QCOMPARE(row.last(), cards[size_t(i)].notes);
    }
}

void TestLegacyReaders::readFromDisk_data()
{
    QTest::addColumn<bool>("tps");
    QTest::newRow("DAT") << false;
    QTest::newRow("TopSpeed") << true;
}

void TestLegacyReaders::readFromDisk()
{
    // Records and memos are read from the file as they are asked for, in any order; a file that
    // changes meanwhile gives blank records and says so rather than wrong ones.
    QFETCH(bool, tps);
    // Every seventh card gets its note repeated (i % 5) + 1 times, e.g. card 7 "note 7note 7",
    // card 14 three times; the others keep "note i".
    std::vector<OldCard> cards = someCards(1000);
    for (size_t i = 0; i < cards.size(); i += 7)
        cards[i].notes = QStringLiteral("note %1").arg(i).repeated(int(i % 5) + 1);
    TpsOptions options;
    options.recordsPerPage = 90;
    QTemporaryDir dir;
    const QString path = dir.filePath(tps ? "CARDS.TPS" : "CARDS.DAT");
    QVERIFY(tps ? writeTps(path, cards, {}, options) : writeDat(path, cards));
    QString why;
    std::unique_ptr<LegacyFile> file = tps ? std::unique_ptr<LegacyFile>(TpsFile::load(path, &why))
                                           : std::unique_ptr<LegacyFile>(DatFile::load(path, &why));
    QVERIFY2(file, qPrintable(why));
    // Out of order, so a reader that only works forwards would fail.
    for (qsizetype i : {999, 0, 499, 7, 994, 350, 1}) {
        const QStringList row = csvRow(*file, 0, i);
        QCOMPARE(row[1], QStringLiteral("Card %1").arg(i));
        QCOMPARE(row.last(), cards[size_t(i)].notes);
    }
    // No read error before the file is touched.
    QCOMPARE(file->readError(), QString());
    QFile f(path);
    // Shrinks the file under the open reader to 0x300 bytes.
    QVERIFY(f.resize(0x300));
    // A record now past the end comes back as recordLength zero bytes, not as other bytes.
    QCOMPARE(file->recordData(0, 700), QByteArray(qsizetype(file->tables()[0].recordLength), '\0'));
    // The read error reports the change.
    QVERIFY2(file->readError().contains(QLatin1String("changed")), qPrintable(file->readError()));
}

// Each row gives the packed bytes, the page size asked for, and the expected page; empty output
// means decodeRle must fail.
void TestLegacyReaders::rle_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("output"); // empty: refused
    QTest::newRow("literal and repeat") << QByteArray::fromHex("013107") << 8 << QByteArray(8, '1');
    QTest::newRow("two runs") << QByteArray::fromHex("01310702323303") << 13 << QByteArray("1111111123333");
    QTest::newRow("literal only") << QByteArray::fromHex("0131") << 1 << QByteArray("1");
    QTest::newRow("two-byte literal count")
        << QByteArray::fromHex("8001") + QByteArray(128, '\0') + QByteArray::fromHex("10") << 144
        << QByteArray(144, '\0');
    QTest::newRow("two-byte repeat count") << QByteArray::fromHex("01318001") << 129 << QByteArray(129, '1');
    QTest::newRow("lone trailing zero") << QByteArray::fromHex("01310700") << 8 << QByteArray(8, '1');
    QTest::newRow("literal past the input") << QByteArray::fromHex("0531") << 5 << QByteArray();
    QTest::newRow("longer than the page") << QByteArray::fromHex("013107") << 5 << QByteArray();
    QTest::newRow("shorter than the page") << QByteArray::fromHex("0131") << 3 << QByteArray();
    QTest::newRow("count cut short") << QByteArray::fromHex("013181") << 1 << QByteArray();
}

void TestLegacyReaders::rle()
{
    QFETCH(QByteArray, input);
    QFETCH(int, size);
    QFETCH(QByteArray, output);
    QByteArray out;
    // Returns whether the input decoded to exactly size bytes; out is compared only then.
    const bool ok = TpsFile::decodeRle(Bytes(input), size, out);
    QCOMPARE(ok, !output.isEmpty());
    if (ok)
        QCOMPARE(out, output);
}

// Each row gives packed bytes, decimal places and the text formatDecimal must give.
void TestLegacyReaders::decimal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("text");
    QTest::newRow("positive") << QByteArray::fromHex("00066020") << 2 << "660.20";
    QTest::newRow("negative") << QByteArray::fromHex("f0000100") << 2 << "-1.00";
    QTest::newRow("DAT sign nibble") << QByteArray::fromHex("833333333333") << 2 << "-333333333.33";
    QTest::newRow("fraction only") << QByteArray::fromHex("000012") << 4 << "0.0012";
    QTest::newRow("negative zero") << QByteArray::fromHex("800000") << 2 << "0.00";
    QTest::newRow("no places") << QByteArray::fromHex("012345") << 0 << "12345";
    // Bytes that are not valid digits come back as their hex.
    QTest::newRow("not BCD") << QByteArray::fromHex("0a1b") << 1 << "0a1b";
}

void TestLegacyReaders::decimal()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, places);
    QFETCH(QString, text);
    QCOMPARE(formatDecimal(bytes, places), text);
}

// Each row gives a double and the shortest text that reads back as it, with no exponent.
void TestLegacyReaders::real_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("negative") << -333333333.33 << "-333333333.33";
    QTest::newRow("whole") << 1.0 << "1";
    QTest::newRow("large, no exponent") << 1e21 << "1000000000000000000000";
    QTest::newRow("small, no exponent") << 1.5e-7 << "0.00000015";
}

void TestLegacyReaders::real()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatReal(value), text);
    // The text must parse back to the very same double.
    QCOMPARE(text.toDouble(), value);
}

void TestLegacyReaders::csvQuoting_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    // Quoted because of the comma.
    QTest::newRow("plain") << "Smith, J" << "\"Smith, J\"";
    QTest::newRow("untouched") << "Smith" << "Smith";
    // The quote is doubled inside the quoted field.
    QTest::newRow("quote") << "5\" disk" << "\"5\"\" disk\"";
    QTest::newRow("line break") << "a\r\nb" << "\"a\r\nb\"";
    // clang-format on
}

void TestLegacyReaders::csvQuoting()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
}

// Each row writes three cards, applies its damage to the bytes and expects a refusal, or a record
// count and a warning, and optionally the last record's memo length.
void TestLegacyReaders::damaged_data()
{
    // clang-format off
    QTest::addColumn<bool>("dat");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<int>("records"); // -1: refused
    QTest::addColumn<QString>("message"); // in the refusal or a warning
    QTest::addColumn<int>("memoLength"); // of the last record; -1: not checked

    // A DAT file of 3 cards: header 85, 10 fields and 2 keys of descriptors, records from 405.
    constexpr int Records = 405, RecLen = 217;
    // The self-pointing chain must end: three records read, the last memo 252 characters long.
    QTest::newRow("DAT memo chain back to itself")
        << true << Damage([](FileBytes &f) {
               putU16(f.dat, 0x43, 600); // room for three blocks
               putU32(f.mem, 6 + 2 * 256, 3); // the last card's block points to itself
           })
        << 3 << "" << 252;
    QTest::newRow("DAT memo block past the memo file")
        << true << Damage([](FileBytes &f) { putU32(f.dat, Records + 2 * RecLen + 1, 999); }) << 3 << "" << 0;
    QTest::newRow("DAT absurd record count")
        << true << Damage([](FileBytes &f) { putU32(f.dat, 0x05, 0xFFFFFFFF); }) << 3 << "" << -1;
    QTest::newRow("DAT cut inside a record")
        << true << Damage([](FileBytes &f) { f.dat.chop(100); }) << 2 << "" << -1;
    QTest::newRow("DAT field past the record")
        << true << Damage([](FileBytes &f) { putU16(f.dat, 85 + 9 * 27 + 19, 31); }) << -1
        << "reaches past the record" << -1;
    // The byte right after the 85-byte header is set to 9, and the refusal names an unknown type.
    QTest::newRow("DAT unknown field type")
        << true << Damage([](FileBytes &f) { f.dat[85] = 9; }) << -1 << "unknown type" << -1;
    QTest::newRow("DAT descriptors past the records")
        << true << Damage([](FileBytes &f) { putU16(f.dat, 0x0D, 2000); }) << -1 << "run past" << -1;
    QTest::newRow("DAT memo file of another kind")
        << true << Damage([](FileBytes &f) { f.mem[0] = 'X'; }) << -1 << "not a memo file" << -1;
    // 50 bytes is less than the 85-byte header.
    QTest::newRow("DAT cut inside the header")
        << true << Damage([](FileBytes &f) { f.dat.truncate(50); }) << -1 << "shorter than its header" << -1;

    // The first leaf, with the first card, is lost; the rest is read.
    QTest::newRow("TopSpeed page referring to itself")
        << false << Damage([](FileBytes &f) {
               // The page number at 0x1C and the byte offset derived from it, root·0x100 + 0x200 +
               // 13, come from the writer's layout used in this row.
               const quint32 root = u32(f.dat, 0x1C);
               putU32(f.dat, qsizetype(root) * 0x100 + 0x200 + 13, root);
           })
        << 2 << "referenced twice" << -1;
    // The file still opens, with no records and a warning.
    QTest::newRow("TopSpeed root past the end")
        << false << Damage([](FileBytes &f) { putU32(f.dat, 0x1C, 0x7FFFFFFF); }) << 0 << "past the end" << -1;
    QTest::newRow("TopSpeed file cut short")
        << false << Damage([](FileBytes &f) { f.dat.truncate(f.dat.size() - 0x400); }) << 0 << "bytes long" << -1;
    // The leaf claims 60000 records; the three real ones are still read and a warning given.
    QTest::newRow("TopSpeed leaf claiming more records")
        << false << Damage([](FileBytes &f) { putU16(f.dat, 0x200 + 10, 60000); }) << 3
        << "fewer records than it says" << -1;
    QTest::newRow("TopSpeed definition cut short")
        << false << Damage([](FileBytes &f) { putU16(f.dat, find(f.dat, QByteArray::fromHex("0100d400")) + 4, 60000); })
        << 0 << "cut short" << -1;
    QTest::newRow("TopSpeed absurd array")
        << false << Damage([](FileBytes &f) {
               // The two u16 right after the name's 10 bytes are set to their largest value.
               const qsizetype at = find(f.dat, QByteArray("OLD1:NAME\0", 10)) + 10;
               putU16(f.dat, at, 0xFFFF); // elements
               putU16(f.dat, at + 2, 0xFFFF); // their length
           })
        << 0 << "implausible array dimensions" << -1;
    QTest::newRow("TopSpeed header without its mark")
        << false << Damage([](FileBytes &f) { f.dat[0x0E] = 'X'; }) << -1 << "owner password" << -1;
    // clang-format on
}

// Writes three cards, damages the bytes, parses them from memory and checks the outcome, then
// writes every table in full to prove whatever was read can be shown.
void TestLegacyReaders::damaged()
{
    QFETCH(bool, dat);
    QFETCH(Damage, damage);
    QFETCH(int, records);
    QFETCH(QString, message);
    QFETCH(int, memoLength);

    std::vector<OldCard> cards = someCards(3);
    FileBytes bytes;
    QTemporaryDir dir;
    if (dat) {
        QVERIFY(writeDat(dir.filePath("C.DAT"), cards));
        bytes.dat = readAll(dir.filePath("C.DAT"));
        bytes.mem = readAll(dir.filePath("C.MEM"));
    } else {
        // Uncompressed leaves of two records under an inner page, so bytes can be found and changed.
        TpsOptions options;
        options.compress = false;
        options.recordsPerPage = 2;
        bytes.dat = tpsFile(cards, {}, options);
    }
    // The row's lambda changes the bytes in place.
    damage(bytes);

    QString why;
    std::unique_ptr<LegacyFile> file;
    // The DAT reader gets the memo bytes by pointer.
    if (dat)
        file = DatFile::parse(bytes.dat, &bytes.mem, &why);
    else
        file = TpsFile::parse(bytes.dat, &why);
    if (records < 0) {
        QVERIFY(!file);
        QVERIFY2(why.contains(message), qPrintable(why));
        return;
    }
    QVERIFY2(file, qPrintable(why));
    // A file with no tables counts as 0 records.
    const qsizetype count = file->tables().empty() ? 0 : file->recordCount(0);
    QCOMPARE(count, records);
    if (!message.isEmpty())
        QVERIFY2(file->warnings().join(u'\n').contains(message), qPrintable(file->warnings().join(u'\n')));
    if (memoLength >= 0)
        QCOMPARE(file->memo(0, count - 1, 0).size(), memoLength);
    // Whatever was read can be shown in full.
    QString sink;
    QTextStream out(&sink);
    describeLayout(*file, out);
    for (size_t t = 0; t < file->tables().size(); ++t)
        writeCsv(*file, int(t), out);
}

void TestLegacyReaders::tpsEntriesBoundedByFileSize()
{
    // Each leaf: one empty data record, then 64999 copies of it by prefix sharing, one byte each
    // before run-length coding. A few hundred bytes per page would make millions of entries.
    QByteArray payload = QByteArray::fromHex("c0"
                                             "0900"
                                             "0900"
                                             "00000001"
                                             "f3"
                                             "00000002");
    payload += QByteArray(64999, char(0x09));
    // 40 leaves each claiming 65000 records would make 2,600,000 entries from a file kept under 40
    // KiB.
    const QByteArray tps = tpsFromLeaves(std::vector<TpsLeaf>(40, TpsLeaf{payload, 65000}));
    QVERIFY(tps.size() < 40 * 1024);
    QString why;
    QVERIFY(!TpsFile::parse(tps, &why));
    // The whole file is refused with a reason, not read with a warning.
    QVERIFY2(why.contains(QLatin1String("implausibly much")), qPrintable(why));
}

void TestLegacyReaders::tpsTablesBoundedByFileSize()
{
    // Many small table definitions, each with the largest arrays a record allows: the elements
    // of all tables together stay within what the file's size allows.
    QByteArray def = QByteArray::fromHex("0100ffff04000000"
                                         "0000");
    // Four fields F0 … F3 per definition.
    for (int f = 0; f < 4; ++f) {
        def += QByteArray::fromHex("010000") + "F" + QByteArray::number(f) + '\0';
        def += QByteArray::fromHex("ffff0000000000") + char(f) + '\0';
    }
    std::vector<TpsLeaf> leaves(1);
    // 300 tables, each record starting with its table number written high byte first.
    for (quint32 t = 1; t <= 300; ++t) {
        QByteArray rec;
        for (int s = 24; s >= 0; s -= 8)
            rec += char(t >> s);
        rec += QByteArray::fromHex("fa0000") + def;
        // Begins a new leaf before one passes 60000 bytes; at 77 bytes a record all 300 fit in the
        // first.
        if (leaves.back().payload.size() + rec.size() > 60000)
            leaves.emplace_back();
        leaves.back().payload += QByteArray::fromHex("c0") + char(rec.size()) + '\0' + char(7) + '\0' + rec;
        ++leaves.back().count;
    }
    const QByteArray tps = tpsFromLeaves(leaves, false);
    QString why;
    const auto file = TpsFile::parse(tps, &why);
    QVERIFY2(file, qPrintable(why));
    quint64 elements = 0;
    for (const LegacyTable &t : file->tables()) {
        for (const LegacyField &f : t.fields)
            elements += f.elementOffsets.size();
    }
    QVERIFY(!file->tables().empty());
    // All array elements of all tables together stay within the bound for the file's size.
    QVERIFY2(elements <= legacy_limits::maxElementsInFile(quint64(tps.size())), qPrintable(QString::number(elements)));
    // Arrays beyond that bound are dropped with a warning, not read.
    QVERIFY(file->warnings().join(u'\n').contains(QLatin1String("implausible array dimensions")));
}

// Splits input as the DAT fuzz target does: a u32 length, the .DAT bytes, then the .MEM bytes, the
// length capped to what follows; e.g. 10 bytes claiming 100 give a .DAT of 6 bytes and no memo
// file.
static std::unique_ptr<LegacyFile> parseFuzzInput(bool dat, const QByteArray &input, QString *why)
{
    if (!dat)
        return TpsFile::parse(input, why);
    const quint32 n = qMin<quint32>(Bytes(input).u32(0), quint32(qMax<qsizetype>(input.size() - 4, 0)));
    const QByteArray datPart = input.mid(4, n), mem = input.mid(4 + n);
    // An empty memo part is passed as null, as if there were no memo file.
    return DatFile::parse(datPart, mem.isEmpty() ? nullptr : &mem, why);
}

void TestLegacyReaders::hostile_data()
{
    QTest::addColumn<HostileFile>("hostile");
    for (const HostileFile &h : hostileFiles())
        QTest::newRow(qPrintable(h.name)) << h;
}

// Parses the hostile input; ReaderRefuses must fail with its reason, and the other outcomes must
// open and stay within the yield limits, the last also being refused by inspect.
void TestLegacyReaders::hostile()
{
    QFETCH(HostileFile, hostile);
    QString why;
    const std::unique_ptr<LegacyFile> file = parseFuzzInput(hostile.dat, hostile.input, &why);
    if (hostile.outcome == HostileFile::ReaderRefuses) {
        QVERIFY(!file);
        QVERIFY2(why.contains(hostile.reason), qPrintable(why));
        return;
    }
    QVERIFY2(file, qPrintable(why));
    // The bound for all values formatted, from the file's source size.
    const quint64 limit = legacy_limits::maxYield(file->sourceSize());
    quint64 values = 0, memos = 0;
    for (size_t t = 0; t < file->tables().size(); ++t) {
        for (qsizetype i = 0; i < file->recordCount(int(t)); ++i) {
            // Counts the cost of each record's values, not the formatted text.
            values += valueCostPerRecord(file->tables()[t]);
            for (size_t m = 0; m < file->tables()[t].memos.size(); ++m)
                memos += quint64(file->memo(int(t), i, int(m)).size());
        }
    }
    QVERIFY(values <= limit);
    // Memos together may not hold more bytes than the file has.
    QVERIFY(memos <= file->sourceSize());
    if (hostile.outcome == HostileFile::Bounded)
        return;

    // inspect refuses it in one line, before writing any record.
    QTemporaryDir dir;
    const QString path = dir.filePath(hostile.dat ? "h.dat" : "h.tps");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(hostile.input) == hostile.input.size());
    f.close();
    QBuffer outBuffer;
    outBuffer.open(QIODevice::WriteOnly);
    QTextStream out(&outBuffer);
    QString errText;
    QTextStream err(&errText);
    // Exit status 2, nothing written to standard output, and the reason in standard error.
    QCOMPARE(runInspect({path}, out, err), 2);
    out.flush();
    QVERIFY(outBuffer.data().isEmpty());
    QVERIFY2(errText.contains(hostile.reason), qPrintable(errText.right(300)));
}

void TestLegacyReaders::oversizedFiles_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("reason");
    // Relies on the list ending with this TopSpeed row.
    const HostileFile tps = hostileFiles().back();
    QVERIFY(tps.name == QLatin1String("tps-header-says-3gb"));
    QByteArray plain = tps.input.left(0x200);
    plain.replace(0x06, 8, QByteArray(8, '\0'));
    QTest::newRow("TopSpeed") << plain << "larger than any card file";
    // The first hostile file is a DAT input; skipping its 4-byte length leaves the 85-byte header.
    QTest::newRow("DAT") << hostileFiles().front().input.mid(4, 85) << "larger than any card file";
    // Bytes of neither format get the same reason, so the size is checked first.
    QTest::newRow("neither") << QByteArray("not an old file") << "larger than any card file";
}

void TestLegacyReaders::oversizedFiles()
{
    // A sparse file of 3 GB: refused before its bytes are read.
    QFETCH(QByteArray, start);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.tps");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(start) == start.size());
    // Grows the file to 3 GiB (3 << 30 bytes) without writing the bytes; skipped where the file
    // system cannot.
    if (!f.resize(qint64(3) << 30))
        QSKIP("no room for a sparse file of 3 GB here");
    f.close();
    QString why;
    // Every way in refuses it: the generic open and both readers' load.
    QVERIFY(!LegacyFile::open(path, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY(!TpsFile::load(path, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY(!DatFile::load(path, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

// Reads every file of the regression folders, parses it as the fuzz targets do and runs
// exerciseFile on what opens.
void TestLegacyReaders::fuzzRegressions()
{
    // Inputs that once broke a reader, in the fuzz targets' own input form, run as the fuzz
    // targets run them.
    int seen = 0;
    for (const QString &reader : {QStringLiteral("dat"), QStringLiteral("tps")}) {
        const QDir dir(QStringLiteral(NORVA_FUZZ_REGRESSIONS) + u'/' + reader);
        for (const QString &name : dir.entryList(QDir::Files)) {
            QString why;
            if (auto file = parseFuzzInput(reader == QLatin1String("dat"), readAll(dir.filePath(name)), &why))
                exerciseFile(*file);
            ++seen;
        }
    }
    // Checked after the loop, so a missing or empty folder is caught.
    NORVA_NEEDS_SHARED_INPUT(seen > 0, "fuzz regression inputs");
}

void TestLegacyReaders::inspect_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");    // exactly, as bytes
    QTest::addColumn<QString>("errPart");  // somewhere in standard error

    const QString superfile = samplesDir + QStringLiteral("/tps/SUPERFILE.TPS");
    // Status 2 is expected of every failure row, 0 of the rows that print a table.
    QTest::newRow("no file") << QStringList{} << 2 << QByteArray() << "usage: norvapbk inspect";
    QTest::newRow("missing file") << QStringList{"/nonexistent/x.tps"} << 2 << QByteArray() << "cannot read";
    QTest::newRow("second table") << QStringList{superfile, "--table", "DETAIL"} << 0
                                  << QByteArray("record_number,SDT:ID,SDT:PARENTID,SDT:TEXT\r\n4,10,1,detail row\r\n")
                                  << "field SDT:TEXT STRING offset 8 length 20";
    QTest::newRow("unknown table") << QStringList{superfile, "--table", "NOPE"} << 2 << QByteArray()
                                   << "no table named NOPE";
    QTest::newRow("encrypted") << QStringList{samplesDir + QStringLiteral("/tps/encrypted-a.tps")} << 2
                               << QByteArray() << "encrypted with an owner password";
    QTest::newRow("no readable table") << QStringList{"@noTable"} << 2 << QByteArray()
                                       << "it holds no readable table (page reference";
    // Neither would ever end: a pipe nobody writes to, a device without an end.
    QTest::newRow("pipe") << QStringList{"@pipe"} << 2 << QByteArray() << "not a regular file";
    // A device that never ends must be refused before reading.
    QTest::newRow("device") << QStringList{"/dev/zero"} << 2 << QByteArray() << "not a regular file";
    // Written here: Windows-1252 text comes out as UTF-8, a memo with a comma and a line is quoted.
    QTest::newRow("card file") << QStringList{"@cards"} << 0
                               << QByteArray("record_number,OLD1:NAME,OLD1:ADDRESS,OLD1:ADDRESS2,OLD1:ADDRESS3,"
                                             "OLD1:PHONE,OLD1:EXT,OLD1:PHONE2,OLD1:EXT2,OLD1:FAX,OLD1:CONTACT,"
                                             "OLD1:NOTES\r\n"
                                             "2,Caf\xc3\xa9 \xe2\x82\xac,,,,,,,,,Zo\xc3\xab,\"one, two\r\nthree\"\r\n")
                               << "memo OLD1:NOTES MEMO(240)";
    // clang-format on
}

// Replaces the '@' names with files made in a temporary folder, runs inspect and compares status,
// exact output bytes and a part of standard error.
void TestLegacyReaders::inspect()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QString, errPart);
    QTemporaryDir dir;
    if (args.value(0) == QLatin1String("@cards")) {
        // One card with non-ASCII text and a memo holding a comma and a line break.
        args[0] = dir.filePath("cards.tps");
        QVERIFY(writeTps(
            args[0],
            {OldCard::named(QStringLiteral("Café €"), QStringLiteral("Zoë"), QStringLiteral("one, two\r\nthree"))}));
    } else if (args.value(0) == QLatin1String("@noTable")) {
        args[0] = dir.filePath("lost.tps");
        QByteArray tps = tpsFile(someCards(1));
        putU32(tps, 0x1C, 0x7FFFFFFF); // the root page lies past the end
        QFile f(args[0]);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(tps) == tps.size());
    } else if (args.value(0) == QLatin1String("@pipe")) {
        args[0] = dir.filePath("pipe.tps");
        // mkfifo makes a named pipe that nobody writes to.
        QVERIFY(mkfifo(QFile::encodeName(args[0]).constData(), 0600) == 0);
    } else if (!args.isEmpty() && args[0].startsWith(samplesDir)) {
        NORVA_NEEDS_SHARED_INPUT(QFileInfo::exists(args[0]), "format samples");
    }
    QBuffer outBuffer;
    outBuffer.open(QIODevice::WriteOnly);
    QTextStream outStream(&outBuffer);
    QString errText;
    QTextStream errStream(&errText);
    QCOMPARE(runInspect(args, outStream, errStream), status);
    // Flushed so the buffer holds all the output before the byte comparison.
    outStream.flush();
    QCOMPARE(outBuffer.data(), out);
    QVERIFY2(errText.contains(errPart), qPrintable(errText));
    if (errText.contains(QLatin1String("cannot read")))
        QCOMPARE(errText.count(u'\n'), 1); // one line saying why
}

QTEST_GUILESS_MAIN(TestLegacyReaders)
#include "tst_legacyreaders.moc"
