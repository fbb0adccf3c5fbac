/*
 * Checks OldCardFile, the reader of version 1.0 card files in DAT and TopSpeed form, against files
 * the test writers produce. Each test writes cards, then sets the format's path variable with
 * setOldCardFilePath, and only then probes or opens an OldCardFile of that format. The reader
 * reads by name or contact key (from the start, the end or the buffer's value) or in stored order.
 * next and previous fill buffer() with space-padded fields, which rtrim strips before comparing.
 * Probing accepts only the exact card layout, and opening a file of another layout ends in a fatal
 * error shown through the presenter.
 */
#include "SharedInput.h"
#include "OldCardFileWriter.h"
#include "SampleOldCards.h"

#include "convert/OldCardFile.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/ScriptedPresenter.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace norva;
using namespace norva::test;

namespace {

// Directory of sample files supplied at build time, used only by probeRefusesSamples.
const QString samplesDir = QStringLiteral(NORVA_FORMAT_SAMPLES);

// Stored order: blank names, names differing only in case, Windows-1252 text, a deleted card.
std::vector<OldCard> mixedCards()
{
    // Ten cards, stored in this order. Index 5 (Aaron) is marked deleted, so readers see nine. ""
    // and "   " are both blank names, and carol has a blank contact.
    std::vector<OldCard> cards = {
        OldCard::named("bob", "Zed"),   OldCard::named("Alice"),        OldCard::named("", "amy"),
        OldCard::named("   ", "Bob"),   OldCard::named("ALICE", "zed"), OldCard::named("Aaron", "Aaron"),
        OldCard::named("Émile"),        OldCard::named("alice", "AMY"), OldCard::named("carol", "  "),
        OldCard::named("Bob", "Émile"),
    };
    cards[5].deleted = true;
    return cards;
}

QString rtrim(QString s)
{
    // Fields come back space-padded to their width. Only trailing spaces are stripped; leading
    // ones stay.
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

// Writes the cards in the format and points that format's name variable at the file.
QString writeCards(const QTemporaryDir &dir, OldFormat format, const std::vector<OldCard> &cards,
                   const OldLayout &layout = {})
{
    const QString path = dir.filePath(format == OldFormat::Dat ? "CARDS.DAT" : "CARDS.TPS");
    const bool ok = format == OldFormat::Dat ? writeDat(path, cards, layout) : writeTps(path, cards, layout);
    Q_ASSERT(ok);
    // Later OldCardFile objects of this format open whatever this variable names, so it must be
    // set before open or probe.
    setOldCardFilePath(format, path);
    return path;
}

void addFormatRows(const char *what)
{
    // Adds one row per format, named after what, with the format stored as an int.
    QTest::newRow(qPrintable(QStringLiteral("DAT %1").arg(QLatin1String(what)))) << int(OldFormat::Dat);
    QTest::newRow(qPrintable(QStringLiteral("TopSpeed %1").arg(QLatin1String(what)))) << int(OldFormat::Tps);
}

} // namespace

// Lets OldLayout be a column type for QTest::addColumn and QFETCH in probe.
Q_DECLARE_METATYPE(OldLayout)

class TestOldCardFile : public QObject {
    Q_OBJECT

private slots:
    void probe_data();
    void probe();
    void probeRefusesSamples();
    void keyOrder_data();
    void keyOrder();
    void tiesKeepStoredOrder_data();
    void tiesKeepStoredOrder();
    void storedOrder_data();
    void storedOrder();
    void seekFromBuffer_data();
    void seekFromBuffer();
    void recordContents_data();
    void recordContents();
    void opening_data();
    void opening();
    void nameVariables();
};

void TestOldCardFile::probe_data()
{
    // clang-format off
    QTest::addColumn<QString>("writeAs"); // "dat", "tps" or "" for no file
    QTest::addColumn<int>("probeAs");
    QTest::addColumn<OldLayout>("layout");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("pathSuffix");
    QTest::addColumn<int>("ownerKey");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("cards"); // beyond one: on pages of 7 records, notes on every third card

    const int dat = int(OldFormat::Dat), tps = int(OldFormat::Tps);
    // In v1 the field widths 30+30+30+30+14+10+14+10+14+30 add up to the record length of 212.
    // Each variant below changes a single thing about v1.
    const OldLayout v1;
    OldLayout otherPrefix = v1;
    otherPrefix.prefix = "ROL";
    OldLayout longer = v1;
    // The last field grows from 30 to 31 bytes, and the record from 212 to 213.
    longer.fields.back().length = 31;
    longer.recordLength = 213;
    OldLayout renamed = v1;
    renamed.fields[4].label = "PHONE1";
    OldLayout notText = v1;
    notText.fields[5].text = false;
    OldLayout swapped = v1;
    std::swap(swapped.fields[2].label, swapped.fields[3].label);
    OldLayout noMemo = v1;
    noMemo.memo = false;
    OldLayout shortMemo = v1;
    shortMemo.memoLength = 200;
    OldLayout otherMemo = v1;
    otherMemo.memoLabel = "REMARKS";
    OldLayout extraField = v1;
    // EMAIL starts at offset 212, right after the last v1 field, and its 10 bytes bring the record
    // to 222.
    extraField.fields.push_back({"EMAIL", 212, 10});
    extraField.recordLength = 222;
    OldLayout blob = v1;
    blob.blob = true;

    QTest::newRow("DAT version 1.0") << "dat" << dat << v1 << QByteArray() << "" << 0 << true << 1;
    QTest::newRow("DAT other prefix") << "dat" << dat << otherPrefix << QByteArray() << "" << 0 << true << 1;
    QTest::newRow("DAT field one byte longer") << "dat" << dat << longer << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT renamed field") << "dat" << dat << renamed << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT LONG field") << "dat" << dat << notText << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT fields swapped") << "dat" << dat << swapped << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT without memo") << "dat" << dat << noMemo << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT memo of 200") << "dat" << dat << shortMemo << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT memo of another name") << "dat" << dat << otherMemo << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("DAT extra field") << "dat" << dat << extraField << QByteArray() << "" << 0 << false << 1;
    // Same layout, but a nonzero owner key, which probing refuses.
    QTest::newRow("DAT owned") << "dat" << dat << v1 << QByteArray() << "" << 0x1234 << false << 1;
    QTest::newRow("TopSpeed version 1.0") << "tps" << tps << v1 << QByteArray("UNNAMED") << "" << 0 << true << 1;
    // The table named Cards is reached with the "\!Cards" suffix on the path. Without the suffix
    // (next row) it is refused, while an UNNAMED table needs no suffix.
    QTest::newRow("TopSpeed named table") << "tps" << tps << v1 << QByteArray("Cards") << "\\!Cards" << 0 << true << 1;
    QTest::newRow("TopSpeed named table, default asked") << "tps" << tps << v1 << QByteArray("Cards") << "" << 0 << false << 1;
    QTest::newRow("TopSpeed CSTRING field") << "tps" << tps << notText << QByteArray("UNNAMED") << "" << 0 << false << 1;
    QTest::newRow("TopSpeed BLOB") << "tps" << tps << blob << QByteArray("UNNAMED") << "" << 0 << false << 1;
    QTest::newRow("TopSpeed field one byte longer") << "tps" << tps << longer << QByteArray("UNNAMED") << "" << 0 << false << 1;
    // A file taken as the other format is refused in both directions.
    QTest::newRow("DAT file taken as TopSpeed") << "dat" << tps << v1 << QByteArray() << "" << 0 << false << 1;
    QTest::newRow("TopSpeed file taken as DAT") << "tps" << dat << v1 << QByteArray("UNNAMED") << "" << 0 << false << 1;
    // Nothing is written, but the path variable still points at OLD.dat.
    QTest::newRow("missing file") << "" << dat << v1 << QByteArray() << "" << 0 << false << 1;
    // Only the layout is read: the definition found among many pages, before or at a leaf's
    // start, ahead of the memos; the table's name after them.
    QTest::newRow("DAT of many records") << "dat" << dat << v1 << QByteArray() << "" << 0 << true << 300;
    QTest::newRow("DAT of many records, extra field") << "dat" << dat << extraField << QByteArray() << "" << 0 << false << 300;
    QTest::newRow("TopSpeed, definition inside a page") << "tps" << tps << v1 << QByteArray("UNNAMED") << "" << 0 << true << 299;
    QTest::newRow("TopSpeed, definition first on a page") << "tps" << tps << v1 << QByteArray("UNNAMED") << "" << 0 << true << 300;
    QTest::newRow("TopSpeed of many pages, named table") << "tps" << tps << v1 << QByteArray("Cards") << "\\!Cards" << 0 << true << 300;
    QTest::newRow("TopSpeed of many pages, other name asked") << "tps" << tps << v1 << QByteArray("Cards") << "" << 0 << false << 300;
    QTest::newRow("TopSpeed of many pages, field one byte longer") << "tps" << tps << longer << QByteArray("UNNAMED") << "" << 0 << false << 299;
    // clang-format on
}

void TestOldCardFile::probe()
{
    QFETCH(QString, writeAs);
    QFETCH(int, probeAs);
    QFETCH(OldLayout, layout);
    QFETCH(QByteArray, table);
    QFETCH(QString, pathSuffix);
    QFETCH(int, ownerKey);
    QFETCH(bool, accepted);
    QFETCH(int, cards);

    QTemporaryDir dir;
    const std::vector<OldCard> written =
        cards == 1 ? std::vector<OldCard>{OldCard::named("Alice", "Bob", "note")} : sampleOldCards(cards);
    const QString path = dir.filePath("OLD." + (writeAs.isEmpty() ? QStringLiteral("dat") : writeAs));
    if (writeAs == QLatin1String("dat")) {
        QVERIFY(writeDat(path, written, layout, quint16(ownerKey)));
    } else if (writeAs == QLatin1String("tps")) {
        TpsOptions options;
        options.tableName = table;
        // Seven records a page, so 299 and 300 cards spread over many TopSpeed pages.
        options.recordsPerPage = 7;
        QVERIFY(writeTps(path, written, layout, options));
    }
    const auto format = OldFormat(probeAs);
    setOldCardFilePath(format, path + pathSuffix);
    QCOMPARE(OldCardFile::probe(format), accepted);
}

void TestOldCardFile::probeRefusesSamples()
{
    // None of the samples holds the card layout, whatever the format they are taken for.
    NORVA_NEEDS_SHARED_INPUT(QFileInfo::exists(samplesDir), "format samples");
    QDirIterator it(samplesDir, {"*.dat", "*.DAT", "*.tps", "*.TPS"}, QDir::Files, QDirIterator::Subdirectories);
    int probed = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        for (OldFormat format : {OldFormat::Dat, OldFormat::Tps}) {
            QString why;
            // Each sample must fail under both formats and give a non-empty reason.
            QVERIFY2(!OldCardFile::probePath(format, path, &why).ok(), qPrintable(path));
            QVERIFY(!why.isEmpty());
        }
        ++probed;
    }
    // At least eight samples must be found, so an empty or misplaced directory cannot pass.
    QVERIFY(probed >= 8);
}

void TestOldCardFile::keyOrder_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("expected");
    // Blank names are counted by recordCount but absent from the key. Alice, ALICE and alice tie
    // regardless of case and keep stored order (1, 4, 7), as bob (0) and Bob (9) do.
    const QStringList names{"Alice", "ALICE", "alice", "bob", "Bob", "carol", "Émile"};
    // Ties keep stored order: amy (2) before AMY (7), Zed (0) before zed (4). Blank contacts are
    // left out.
    const QStringList contacts{"amy", "AMY", "Bob", "Zed", "zed", "Émile"}; // é folds above z
    for (OldFormat f : {OldFormat::Dat, OldFormat::Tps}) {
        const QString fmt = f == OldFormat::Dat ? QStringLiteral("DAT") : QStringLiteral("TopSpeed");
        QTest::newRow(qPrintable(fmt + " name")) << int(f) << int(OldCardFile::NameKey) << names;
        QTest::newRow(qPrintable(fmt + " contact")) << int(f) << int(OldCardFile::ContactKey) << contacts;
    }
}

void TestOldCardFile::keyOrder()
{
    QFETCH(int, format);
    QFETCH(int, key);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    writeCards(dir, OldFormat(format), mixedCards());

    OldCardFiles files;
    OldCardFile &file = files.file(OldFormat(format));
    QCOMPARE(files.relations(OldFormat(format)).open(), Level::Benign);
    QCOMPARE(file.recordCount(), 9); // blank names counted, the deleted card not

    // Reads the current record's value for whichever key the row tests.
    auto value = [&] { return rtrim(key == OldCardFile::NameKey ? file.buffer().name : file.buffer().contact); };
    QCOMPARE(file.setOrder(key, SeekFrom::Start), Level::Benign);
    QStringList forward;
    while (file.next() == Level::Benign)
        forward << value();
    QCOMPARE(forward, expected);
    // Running off the end leaves RecordNotAvailable as the last error.
    QCOMPARE(file.lastError(), int(DriverCode::RecordNotAvailable));

    QCOMPARE(file.setOrder(key, SeekFrom::End), Level::Benign);
    QStringList backward;
    while (file.previous() == Level::Benign)
        backward.prepend(value());
    QCOMPARE(backward, expected);
    files.relations(OldFormat(format)).close();
    // Closing the relations closes the file as well.
    QVERIFY(!file.isOpen());
}

void TestOldCardFile::tiesKeepStoredOrder_data()
{
    QTest::addColumn<int>("format");
    addFormatRows("ties");
}

void TestOldCardFile::tiesKeepStoredOrder()
{
    // Enough equal names that an unstable sort would show it.
    QFETCH(int, format);
    std::vector<OldCard> cards;
    const QStringList spellings{"smith", "SMITH", "Smith", "sMiTh"};
    // Every seventh card (0, 7, ..., 56; nine cards) is Jones. The other 51 use four spellings of
    // smith that compare equal regardless of case. fields[1], read back as address, holds the
    // stored index i.
    for (int i = 0; i < 60; ++i) {
        OldCard c = OldCard::named(i % 7 == 0 ? QStringLiteral("Jones") : spellings[i % 4]);
        c.fields[1] = QString::number(i);
        cards.push_back(c);
    }
    QTemporaryDir dir;
    writeCards(dir, OldFormat(format), cards);
    OldCardFile file{OldFormat(format)};
    QCOMPARE(file.open(), Level::Benign);
    QCOMPARE(file.setOrder(OldCardFile::NameKey, SeekFrom::Start), Level::Benign);
    QList<int> jones, smiths;
    while (file.next() == Level::Benign) {
        const int stored = rtrim(file.buffer().address).toInt();
        (rtrim(file.buffer().name) == QLatin1String("Jones") ? jones : smiths) << stored;
        // Jones sorts before smith, so no Jones may follow a smith. Rising stored indices within
        // each group show that ties kept their stored order.
        QVERIFY2(smiths.isEmpty() || rtrim(file.buffer().name) != QLatin1String("Jones"), "Jones after Smith");
    }
    QCOMPARE(jones.size() + smiths.size(), 60);
    QVERIFY(std::is_sorted(jones.begin(), jones.end()));
    QVERIFY(std::is_sorted(smiths.begin(), smiths.end()));
}

void TestOldCardFile::storedOrder_data()
{
    QTest::addColumn<int>("format");
    addFormatRows("stored order");
}

void TestOldCardFile::storedOrder()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    writeCards(dir, OldFormat(format), mixedCards());
    OldCardFile file{OldFormat(format)};
    QCOMPARE(file.open(), Level::Benign);
    QCOMPARE(file.setStoredOrder(), Level::Benign);
    QStringList names;
    while (file.next() == Level::Benign)
        names << rtrim(file.buffer().name);
    // Stored order skips the deleted Aaron but keeps both blank names.
    QCOMPARE(names, (QStringList{"bob", "Alice", "", "", "ALICE", "Émile", "alice", "carol", "Bob"}));
}

void TestOldCardFile::seekFromBuffer_data()
{
    QTest::addColumn<int>("format");
    addFormatRows("seek");
}

void TestOldCardFile::seekFromBuffer()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    writeCards(dir, OldFormat(format), mixedCards());
    OldCardFile file{OldFormat(format)};
    QCOMPARE(file.open(), Level::Benign);

    // The first name at or after the buffer's, without regard to case; ties from the first.
    const QList<std::pair<QString, QString>> cases = {
        {"BO", "bob"}, {"alice", "Alice"}, {"b", "bob"}, {"d", "Émile"}, {"", "Alice"}};
    for (const auto &[seek, found] : cases) {
        file.clearBuffer();
        file.buffer().name = seek;
        QCOMPARE(file.setOrder(OldCardFile::NameKey, SeekFrom::Buffer), Level::Benign);
        QCOMPARE(file.next(), Level::Benign);
        QCOMPARE(rtrim(file.buffer().name), found);
    }
    // ÿ seeks past every name, so next reports Notify, and previous from there yields the last
    // name.
    file.buffer().name = QStringLiteral("ÿ");
    QCOMPARE(file.setOrder(OldCardFile::NameKey, SeekFrom::Buffer), Level::Benign);
    QCOMPARE(file.next(), Level::Notify);
    QCOMPARE(file.previous(), Level::Benign); // turning round at the end gives the last
    QCOMPARE(rtrim(file.buffer().name), QStringLiteral("Émile"));
}

void TestOldCardFile::recordContents_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("notes");
    const QString cp1252 = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇ");
    QString full;
    // Repeats the text until it has at least 240 characters, then cuts it to exactly 240. The last
    // row adds TAIL, which the reader must drop.
    while (full.size() < 240)
        full += cp1252;
    const QString exact = full.left(240);
    for (OldFormat f : {OldFormat::Dat, OldFormat::Tps}) {
        const QString fmt = f == OldFormat::Dat ? QStringLiteral("DAT") : QStringLiteral("TopSpeed");
        QTest::newRow(qPrintable(fmt + " no notes")) << int(f) << QString();
        QTest::newRow(qPrintable(fmt + " one line")) << int(f) << QStringLiteral("Call after 5, ask for Zoë");
        QTest::newRow(qPrintable(fmt + " 240 characters")) << int(f) << exact;
        QTest::newRow(qPrintable(fmt + " more than 240")) << int(f) << exact + QStringLiteral("TAIL");
    }
}

void TestOldCardFile::recordContents()
{
    QFETCH(int, format);
    QFETCH(QString, notes);
    OldCard card;
    card.fields = {"Müller & Söhne “GmbH”",
                   "Straße 1",
                   "Œuvre – 2nd floor",
                   "Zürich",
                   "+41 44 123 45",
                   "x12",
                   "555-0199",
                   "Modem",
                   "555-0100",
                   "Ève Dupré"};
    card.notes = notes;
    QTemporaryDir dir;
    writeCards(dir, OldFormat(format), {card});
    OldCardFile file{OldFormat(format)};
    QCOMPARE(file.open(), Level::Benign);
    QCOMPARE(file.setOrder(OldCardFile::NameKey, SeekFrom::Start), Level::Benign);
    QCOMPARE(file.next(), Level::Benign);
    const OldCardRecord &r = file.buffer();
    // Field widths in buffer order, adding up to the 212-byte record.
    const int widths[10] = {30, 30, 30, 30, 14, 10, 14, 10, 14, 30};
    const QString got[10] = {r.name, r.address, r.address2, r.address3, r.phone,
                             r.ext,  r.phone2,  r.ext2,     r.fax,      r.contact};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(got[i], card.fields[size_t(i)].leftJustified(widths[i], u' '));
    QCOMPARE(r.notes, notes.left(240));
    // The file holds one card, so a second next reports Notify.
    QCOMPARE(file.next(), Level::Notify);
}

void TestOldCardFile::opening_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("content"); // "missing", "cards", "foreign"
    QTest::addColumn<int>("fatals");
    QTest::addColumn<int>("records");
    for (OldFormat f : {OldFormat::Dat, OldFormat::Tps}) {
        const QString fmt = f == OldFormat::Dat ? QStringLiteral("DAT ") : QStringLiteral("TopSpeed ");
        QTest::newRow(qPrintable(fmt + "card file")) << int(f) << "cards" << 0 << 2;
        // Declared CREATE: a missing file reads as an empty one, and nothing is written.
        QTest::newRow(qPrintable(fmt + "missing")) << int(f) << "missing" << 0 << 0;
        // A layout without a memo is foreign and must cause exactly one fatal error.
        QTest::newRow(qPrintable(fmt + "foreign layout")) << int(f) << "foreign" << 1 << 0;
    }
}

void TestOldCardFile::opening()
{
    QFETCH(int, format);
    QFETCH(QString, content);
    QFETCH(int, fatals);
    QFETCH(int, records);
    ScriptedPresenter presenter;
    FatalRecorder fatal;
    QTemporaryDir dir;
    const OldFormat f = OldFormat(format);
    const QString path = dir.filePath(f == OldFormat::Dat ? "OLD.DAT" : "OLD.TPS");
    OldLayout foreign;
    foreign.memo = false;
    if (content == QLatin1String("cards") || content == QLatin1String("foreign")) {
        const std::vector<OldCard> cards{OldCard::named("A"), OldCard::named("")};
        const OldLayout layout = content == QLatin1String("foreign") ? foreign : OldLayout{};
        QVERIFY(f == OldFormat::Dat ? writeDat(path, cards, layout) : writeTps(path, cards, layout));
    }
    // Three trailing blanks are added to the variable. The file still opens, and displayName drops
    // them.
    setOldCardFilePath(f, path + QStringLiteral("   "));

    OldCardFile file(f);
    const Level opened = file.open();
    QCOMPARE(fatal.count(), fatals);
    QCOMPARE(file.displayName(), path); // %File: the variable without trailing blanks
    if (fatals) {
        QCOMPARE(presenter.last().title, QStringLiteral("File Access Error"));
        QVERIFY(presenter.last().text.contains(path));
        QVERIFY(!file.isOpen());
        return;
    }
    QCOMPARE(opened, Level::Benign);
    QCOMPARE(presenter.count(), 0);
    QCOMPARE(file.recordCount(), records);
    // A missing file is not created by opening it.
    QCOMPARE(QFileInfo::exists(path), content != QLatin1String("missing"));
    // Key names carry a prefix for each format: OLD1 for DAT, OLD2 for TopSpeed.
    QCOMPARE(file.keyName(OldCardFile::NameKey),
             f == OldFormat::Dat ? QStringLiteral("OLD1:NAME_KEY") : QStringLiteral("OLD2:NAME_KEY"));
}

void TestOldCardFile::nameVariables()
{
    // One variable per format for the whole process, holding up to 147 characters.
    const QString longPath = QStringLiteral("/") + QString(200, u'p');
    // Setting the paths from another thread and reading them on this one after join shows the
    // variables are shared across threads.
    std::thread other([&] {
        setOldCardFilePath(OldFormat::Dat, longPath);
        setOldCardFilePath(OldFormat::Tps, QStringLiteral("b.tps"));
    });
    other.join();
    QCOMPARE(oldCardFilePath(OldFormat::Dat), longPath.left(147));
    QCOMPARE(oldCardFilePath(OldFormat::Tps), QStringLiteral("b.tps"));
}

QTEST_GUILESS_MAIN(TestOldCardFile)
#include "tst_oldcardfile.moc"
