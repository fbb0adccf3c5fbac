/*
 * Tests reading and writing phone book exchange files: the old phone book format, vCards and CSV.
 * The checks go both through the library calls (readExchangeFile, importExchangeFile,
 * writeExchangeFile, csvExportRow) and through the import and export commands, with their exit
 * statuses and one-line messages. A card is compared as one text line built by show, and
 * inDataFile reads the data file back through a ThreadFiles of its own. Each test works in a
 * TempWorkDir, where FatalRecorder and ScriptedPresenter catch fatal reports and messages and give
 * scripted answers to questions. Damaged, oversized, failing and full-disk inputs check that an
 * import keeps what it can and says what it left out.
 */
#include "SharedInput.h"
#include "FatalRecorder.h"
#include "ScriptedPresenter.h"
#include "CommandOutcome.h"
#include "RawSql.h"
#include "TempWorkDir.h"

#include "OldCardFileWriter.h"
#include "OldPhoneBookWriter.h"

#include "data/ThreadFiles.h"
#include "exchange/CsvExchange.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/OldPhoneBook.h"
#include "exchange/PhoneBookTransfer.h"
#include "exchange/StartupImport.h"
#include "exchange/TextDecoding.h"
#include "exchange/VCardReader.h"
#include "exchange/VCardWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>

#include <sys/mount.h>

#include <cstring>

using namespace norva;
using namespace norva::test;

namespace {

// The folder of fixture files, given by the build as NORVA_EXCHANGE_DATA.
const QString fixtures = QStringLiteral(NORVA_EXCHANGE_DATA);

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A card as one line, phones as "number/type/priority", for comparing whole cards at once.
QString show(const ExchangeCard &c, bool numbers = false)
{
    QStringList phones;
    // The priority is trimmed, so a padded priority such as a single blank shows as empty.
    for (const PhoneRecord &p : c.phones)
        phones << QStringLiteral("%1/%2/%3").arg(p.phone, p.phoneType, p.priority.trimmed())
                + (numbers ? QStringLiteral("#%1").arg(p.phoneId) : QString());
    // Fields run name, contact, three address lines, notes, then phones, joined by |. CR LF in the
    // notes becomes a visible \r\n so that each card stays on one line. With numbers, the card is
    // prefixed with its number and each phone suffixed with its own, giving, for example, #7 Café
    // €|Zoë|1 Rue||Paris|line one\r\nline two|555-2/HOME/1#21.
    return QStringLiteral("%1%2|%3|%4|%5|%6|%7|%8")
        .arg(numbers ? QStringLiteral("#%1 ").arg(c.card.cardId) : QString(), c.card.name, c.card.contact,
             c.card.address, c.card.address2, c.card.address3,
             QString(c.card.notes).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")), phones.join(u','));
}

QStringList shown(const std::vector<ExchangeCard> &cards, bool numbers = false)
{
    QStringList out;
    for (const ExchangeCard &c : cards)
        out << show(c, numbers);
    return out;
}

// Opens a ThreadFiles of its own and lists every card forEachCard yields. If the walk fails it
// returns the single entry unreadable, so any comparison with the expected cards fails visibly.
QStringList inDataFile(bool numbers = false)
{
    ThreadFiles files;
    QStringList cards;
    if (!forEachCard(files, [&](const ExchangeCard &c) {
            cards << show(c, numbers);
            return true;
        }))
        return {QStringLiteral("unreadable")};
    return cards;
}

// A card with only a name and phone numbers; every other card and phone field keeps its default.
ExchangeCard cardNamed(const QString &name, const QStringList &phones)
{
    ExchangeCard c;
    c.card.name = name;
    for (const QString &number : phones) {
        PhoneRecord p;
        p.phone = number;
        c.phones.push_back(p);
    }
    return c;
}

// Cards 7 and 9, with members running number, name, three address lines, contact and memo. Card 7
// carries é and € and a memo with CR LF; card 9 carries a 300-character memo.
std::vector<OldPhoneBookCard> twoOldCards()
{
    return {{7,
             QStringLiteral("Caf\u00e9 \u20ac"),
             QStringLiteral("1 Rue"),
             {},
             QStringLiteral("Paris"),
             QStringLiteral("Zo\u00eb"),
             QStringLiteral("line one\r\nline two")},
            {9, QStringLiteral("Bakery"), {}, {}, {}, {}, QString(300, u'n')}};
}

// A file whose reads fail from a point on, as a failing disk's do; it still says it has more.
class FailingDevice : public QIODevice {
public:
    // Opens itself ReadOnly on construction, so a reader can use the device at once.
    FailingDevice(QByteArray bytes, qint64 failAt) : m_bytes(std::move(bytes)), m_failAt(failAt)
    {
        open(QIODevice::ReadOnly);
    }
    // Reports the full size even past the failure point, so a reader believes more data remain.
    qint64 size() const override { return m_bytes.size(); }

protected:
    // Serves bytes up to m_failAt, then returns -1 with an error string for every later read. With
    // 100 bytes and m_failAt 50, a 64-byte read at position 0 gives 50, and the next read fails.
    qint64 readData(char *data, qint64 max) override
    {
        if (pos() >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = qMin(max, m_failAt - pos());
        std::memcpy(data, m_bytes.constData() + pos(), size_t(n));
        return n;
    }
    // Writes always fail; the device is only read.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
};

} // namespace

using OldCards = std::vector<OldPhoneBookCard>;
using OldPhones = std::vector<OldPhoneBookPhone>;
// Lets the two vector types serve as QTest data columns.
Q_DECLARE_METATYPE(OldCards)
Q_DECLARE_METATYPE(OldPhones)

class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void oldPhoneBook_data();
    void oldPhoneBook();
    void oldPhoneBookRefused_data();
    void oldPhoneBookRefused();
    void numberingGoesOnAfterImport();
    void numbersRunOut();
    void utf8AsTheDecoderTakesIt_data();
    void utf8AsTheDecoderTakesIt();
    void startupOffer_data();
    void startupOffer();
    void vCards_data();
    void vCards();
    void csv_data();
    void csv();
    void roundTrip_data();
    void roundTrip();
    void exportParsesElsewhere();
    void commands_data();
    void commands();
    void primedCardsAreNotExported();
    void strayQuote_data();
    void strayQuote();
    void valuesIntoNotes();
    void formulaCells_data();
    void formulaCells();
    void knownCardsLeftOut();
    void exportNeedsAPhoneBook();
    void refusedWriteEndsImport();
    void fullDiskKeepsNothing();
    void damagedPhoneKey();
    void hostileSizes_data();
    void hostileSizes();
    void notesBreaks_data();
    void notesBreaks();
    void singleLines_data();
    void singleLines();
    void aFailingReadEndsTheReading();
};

// The expected column lists the cards in the data file with their numbers; an empty list means
// only the count and the last card are checked.
void TestExchange::oldPhoneBook_data()
{
    QTest::addColumn<OldCards>("cards");
    QTest::addColumn<OldPhones>("phones");
    QTest::addColumn<QStringList>("expected"); // in the data file, with numbers
    QTest::addColumn<QString>("summary");

    // OldPhones members run card, number, type, priority and phone number. Card 7's phones come
    // out 555-2 with priority 1 before 555-1 with priority 2.
    QTest::newRow("cards, phones, memos, Windows-1252")
        << twoOldCards()
        << OldPhones{{7, "555-1", "FAX", "2", 20}, {7, "555-2", "HOME", "1", 21}, {9, "555-3", "", "", 22}}
        << QStringList{"#7 Caf\u00e9 \u20ac|Zo\u00eb|1 Rue||Paris|line one\\r\\nline "
                       "two|555-2/HOME/1#21,555-1/FAX/2#20",
                       "#9 Bakery|||||" + QString(300, u'n') + "|555-3//#22"}
        << "2 cards and 3 phones";
    // The phones of cards 4 and 12, neither of which exists, go under a new card numbered 10, one
    // past the highest card, 9.
    QTest::newRow("phones without a card")
        << twoOldCards() << OldPhones{{7, "555-1", "", "", 20}, {4, "555-9", "CELL", "", 30}, {12, "555-8", "", "", 31}}
        << QStringList{"#7 Caf\u00e9 \u20ac|Zo\u00eb|1 Rue||Paris|line one\\r\\nline two|555-1//#20",
                       "#9 Bakery|||||" + QString(300, u'n') + "|",
                       "#10 (phones without a card)||||||555-9/CELL/#30,555-8//#31"}
        << "3 cards and 3 phones, 2 phones without a card kept under \"(phones without a card)\"";
    // Card 1, blank in name and contact, is still imported and counted separately in the summary.
    QTest::newRow("cards blank in name and contact")
        << OldCards{{1, {}, "Somewhere", {}, {}, {}, {}}, {2, "Named", {}, {}, {}, {}, {}}}
        << OldPhones{{1, "555-7", "", "", 1}} << QStringList{"#1 ||Somewhere||||555-7//#1", "#2 Named||||||"}
        << "2 cards and 1 phone, 1 card blank in name and contact";
    // Leading blanks stay, as in "  Indented" and " HOME", while an address line of nothing but
    // blanks comes out empty.
    QTest::newRow("leading blanks kept, trailing padding gone")
        << OldCards{{3, "  Indented", "  Suite 5", "   ", {}, " Contact", {}}}
        << OldPhones{{3, "  555-1", " HOME", "", 5}}
        << QStringList{"#3   Indented| Contact|  Suite 5||||  555-1/ HOME/#5"} << "1 card and 1 phone";
    // 700 cards, each with one phone numbered like its card; only the count and the last card,
    // #700, are compared.
    OldCards many;
    OldPhones manyPhones;
    for (int i = 1; i <= 700; ++i) {
        many.push_back({i, QStringLiteral("Card %1").arg(i), {}, {}, {}, {}, {}});
        manyPhones.push_back({i, QStringLiteral("%1").arg(i), {}, {}, i});
    }
    QTest::newRow("several pages") << many << manyPhones << QStringList{} << "700 cards and 700 phones";
}

// The old file is written under a lower-case name, and findOldPhoneBook must still give that path
// for the folder. Its card count must match before the import. The import's ThreadFiles sits in an
// inner scope, so it is closed before inDataFile opens the data file again.
void TestExchange::oldPhoneBook()
{
    QFETCH(OldCards, cards);
    QFETCH(OldPhones, phones);
    QFETCH(QStringList, expected);
    QFETCH(QString, summary);
    TempWorkDir dir;
    FatalRecorder fatal;
    ScriptedPresenter presenter;
    QVERIFY(writeOldPhoneBook(dir.file("norvapbk.tps"), cards, phones));
    QCOMPARE(findOldPhoneBook(dir.path()), dir.file("norvapbk.tps"));
    QString why;
    QCOMPARE(countOldCards(dir.file("norvapbk.tps"), &why), qsizetype(cards.size()));
    {
        ExchangeSummary read;
        ThreadFiles files;
        QVERIFY2(importExchangeFile(files, dir.file("norvapbk.tps"), true, 0, {}, read, &why), qPrintable(why));
        QCOMPARE(read.summary(), summary);
    }
    const QStringList stored = inDataFile(true);
    if (expected.isEmpty()) {
        QCOMPARE(stored.size(), qsizetype(cards.size()));
        QCOMPARE(stored.last(), QStringLiteral("#700 Card 700||||||700//#700"));
    } else {
        QCOMPARE(stored, expected);
    }
    QCOMPARE(fatal.count(), 0);
}

void TestExchange::oldPhoneBookRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    OldPhoneBookOptions noPhones;
    noPhones.withPhoneTable = false;
    // A file written without the Phone table is refused with a reason naming it.
    QTest::newRow("no Phone table") << norva::test::oldPhoneBook(twoOldCards(), {}, noPhones) << "has no table Phone";
    QByteArray encrypted = norva::test::oldPhoneBook(twoOldCards(), {});
    // Overwrites four header bytes at offset 0x0E; the reader is expected to report an owner
    // password.
    encrypted.replace(0x0E, 4, "\x12\x34\x56\x78");
    QTest::newRow("encrypted") << encrypted << "owner password";
    QTest::newRow("not TopSpeed") << QByteArray("BEGIN:VCARD\r\n") << "not a TopSpeed file";
}

// Both the count, which returns -1, and the read must fail with the row's reason. NoReceiver takes
// whatever the reader would deliver, and the last check shows the file is left byte for byte as
// written.
void TestExchange::oldPhoneBookRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TempWorkDir dir;
    QFile f(dir.file("NorvaPBK.TPS"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    QString why;
    QCOMPARE(countOldCards(f.fileName(), &why), qsizetype(-1));
    QVERIFY2(why.contains(reason), qPrintable(why));
    ExchangeSummary summary;
    NoReceiver nothing;
    QVERIFY(!readOldPhoneBook(f.fileName(), nothing, summary, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY(f.exists() && readAll(f.fileName()) == bytes); // only read
}

void TestExchange::numberingGoesOnAfterImport()
{
    TempWorkDir dir;
    // Cards 7 and 9, with one phone numbered 40 on card 9, set the highest numbers of both tables.
    QVERIFY(writeOldPhoneBook(dir.file("NorvaPBK.TPS"), twoOldCards(), {{9, "1", "", "", 40}}));
    ExchangeSummary summary;
    QString why;
    ThreadFiles files;
    QVERIFY(importExchangeFile(files, dir.file("NorvaPBK.TPS"), true, 0, {}, summary, &why));
    QCOMPARE(files.card().open(), Level::Benign);
    QCOMPARE(files.phone().open(), Level::Benign);
    files.card().clearBuffer();
    files.card().buffer().name = QStringLiteral("New");
    QCOMPARE(files.card().insert(), Level::Benign);
    // The first card added after the import is numbered 10, one past the imported 9, and its phone
    // 41, one past 40.
    QCOMPARE(files.card().buffer().cardId, 10);
    files.phone().clearBuffer();
    files.phone().buffer().cardId = 10;
    QCOMPARE(files.phone().insert(), Level::Benign);
    QCOMPARE(files.phone().buffer().phoneId, 41);
    // Both files are closed before the next import opens the data file through the same
    // ThreadFiles.
    files.phone().close();
    files.card().close();
    // An import numbers on from the highest numbers of both tables, read once for all its rows.
    QVERIFY(writeExchangeFile(dir.file("two.vcf"), {cardNamed("A", {"1", "2"}), cardNamed("B", {"3"})}, &why));
    QVERIFY2(importExchangeFile(files, dir.file("two.vcf"), false, 0, {}, summary, &why), qPrintable(why));
    const QStringList numbered = inDataFile(true);
    // mid(3) skips cards 7, 9 and 10, leaving the two cards of the vCard import.
    QCOMPARE(numbered.mid(3), (QStringList{"#11 A||||||1//#42,2//#43", "#12 B||||||3//#44"}));
}

void TestExchange::numbersRunOut()
{
    TempWorkDir dir;
    OldPhoneBookCard last;
    // The largest 32-bit signed card number, so there is no number left for the next card.
    last.cardId = 2147483647;
    last.name = QStringLiteral("Last");
    QVERIFY(writeOldPhoneBook(dir.file("NorvaPBK.TPS"), {last}, {}));
    ExchangeSummary summary;
    QString why;
    ThreadFiles files;
    QVERIFY(importExchangeFile(files, dir.file("NorvaPBK.TPS"), true, 0, {}, summary, &why));
    QVERIFY(writeExchangeFile(dir.file("one.vcf"), {cardNamed("One too many", {})}, &why));
    ScriptedPresenter presenter;
    // The scripted answer goes to the one message expected, the auto-increment error.
    presenter.script({2}); // not again
    QVERIFY(!importExchangeFile(files, dir.file("one.vcf"), false, 0, {}, summary, &why));
    QVERIFY2(why.startsWith(QStringLiteral("card 1 could not be added")), qPrintable(why));
    QCOMPARE(presenter.titles(), QStringList{"Auto Increment Error"});
    // Only the imported card is in the data file; the refused vCard import added nothing.
    QCOMPARE(inDataFile(), QStringList{"Last||||||"});
}

void TestExchange::utf8AsTheDecoderTakesIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII, longer than a word") << QByteArray("plain text of more than eight bytes");
    QTest::newRow("two, three and four bytes") << QByteArray("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80 and more");
    QTest::newRow("Windows-1252") << QByteArray("Caf\xe9 au lait, eight+");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::newRow("overlong three") << QByteArray("\xe0\x80\xaf");
    QTest::newRow("overlong four") << QByteArray("\xf0\x80\x80\xaf");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("last before surrogates") << QByteArray("\xed\x9f\xbf");
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    QTest::newRow("U+10FFFF") << QByteArray("\xf4\x8f\xbf\xbf");
    QTest::newRow("noncharacter") << QByteArray("\xef\xbf\xbe");
    QTest::newRow("cut short at the end") << QByteArray("12345678\xe2\x82");
    QTest::newRow("lone continuation") << QByteArray("12345678\x80");
    QTest::newRow("lead then ASCII") << QByteArray("\xe2\x41\x42");
    QTest::newRow("F5 and above") << QByteArray("\xf8\x88\x80\x80\x80");
}

// isValidUtf8 must agree with Qt's UTF-8 decoder on every row, valid or not. The Stateless flag
// keeps no state between calls, so a sequence cut short at the end of the input counts as an error
// rather than being held for more bytes.
void TestExchange::utf8AsTheDecoderTakesIt()
{
    QFETCH(QByteArray, bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    QCOMPARE(isValidUtf8(bytes), !utf8.hasError());
}

// A file name starting with @ means that 600 bytes of x are written under the rest of the name
// instead of an old phone book.
void TestExchange::startupOffer_data()
{
    // clang-format off
    QTest::addColumn<QString>("file");     // in the folder beside nothing else
    QTest::addColumn<bool>("declinedBefore");
    QTest::addColumn<int>("answer");       // to the question; 0: not asked
    QTest::addColumn<int>("cancelAt");     // cards done when the progress window is cancelled; 0: never
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("cardsAfter");   // in a data file; -1: there is none
    QTest::newRow("Yes") << "NorvaPBK.TPS" << false << 1 << 0 << int(StartupImport::Imported) << 600;
    QTest::newRow("any case of the name") << "norvapbk.tps" << false << 1 << 0 << int(StartupImport::Imported) << 600;
    QTest::newRow("No") << "NorvaPBK.TPS" << false << 2 << 0 << int(StartupImport::Declined) << -1;
    // The progress callback refuses to go on once 256 cards are done, which must end the import as
    // cancelled and leave no data file.
    QTest::newRow("cancelled half-way") << "NorvaPBK.TPS" << false << 1 << 256 << int(StartupImport::Cancelled) << -1;
    QTest::newRow("declined before") << "NorvaPBK.TPS" << true << 0 << 0 << int(StartupImport::NotOffered) << -1;
    QTest::newRow("no old phone book") << "other.tps" << false << 0 << 0 << int(StartupImport::NotOffered) << -1;
    QTest::newRow("unreadable") << "@NorvaPBK.TPS" << false << 0 << 0 << int(StartupImport::Unreadable) << -1;
    // clang-format on
}

// Builds a folder holding only the row's file and scripts the answer when a question is expected.
// offerOldPhoneBook's outcome must match the row, the folder must hold nothing new beyond the data
// file when one is expected, and the old file must keep its bytes.
void TestExchange::startupOffer()
{
    QFETCH(QString, file);
    QFETCH(bool, declinedBefore);
    QFETCH(int, answer);
    QFETCH(int, cancelAt);
    QFETCH(int, result);
    QFETCH(int, cardsAfter);
    TempWorkDir dir;
    ScriptedPresenter presenter;
    if (file.startsWith(u'@')) {
        QFile f(dir.file(file.mid(1)));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(600, 'x')) == 600);
    } else {
        OldCards cards;
        for (int i = 1; i <= 600; ++i)
            cards.push_back({i, QStringLiteral("Card %1").arg(i), {}, {}, {}, {}, {}});
        QVERIFY(writeOldPhoneBook(dir.file(file), cards, {{1, "555", "", "", 1}}));
    }
    if (answer)
        presenter.script({answer});
    // mid drops the leading @ of generated names, so the bytes read are those of the file actually
    // written.
    const QByteArray before = readAll(dir.file(file.mid(file.startsWith(u'@') ? 1 : 0)));
    // Returns false, which stops the import, once done reaches cancelAt; with cancelAt 0 the
    // import always goes on.
    const auto progress = [&](qsizetype done, qsizetype) { return cancelAt == 0 || done < cancelAt; };
    // The progress window goes before the import's end is told.
    int toldBeforeEnd = -1;
    // The last callback records how many messages had been shown when the import's end is told.
    QCOMPARE(int(offerOldPhoneBook(dir.path(), declinedBefore, progress, [&] { toldBeforeEnd = presenter.count(); })),
             result);
    if (answer == 1)
        QCOMPARE(toldBeforeEnd, 1); // the question only
    if (answer) {
        QCOMPARE(
            presenter.shown().first().text,
            QStringLiteral("A phone book of the earlier program was found in this folder (600 cards).|Import it now?"));
    }
    if (result == int(StartupImport::Imported))
        QCOMPARE(presenter.last().text, QStringLiteral("Imported 600 cards and 1 phone."));
    if (result == int(StartupImport::Unreadable))
        QVERIFY2(presenter.last().text.contains(QLatin1String("cannot be read")), qPrintable(presenter.last().text));
    // Only our data file is left beside the old one, which is unchanged (and the stations file
    // of whoever wrote the data file).
    QStringList expected{file.mid(file.startsWith(u'@') ? 1 : 0)};
    if (cardsAfter >= 0)
        expected << "NorvaPBK.db";
    // Hidden entries are listed too, so a data file's leftover companion files would show up.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // The settings file and the stations file are allowed beside the data file and are taken out
    // before comparing.
    left.removeAll(QStringLiteral(NORVA_SETTINGS_FILE));
    left.removeAll(QStringLiteral("NorvaPBK.db-stations"));
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(readAll(dir.file(file.mid(file.startsWith(u'@') ? 1 : 0))), before);
    if (cardsAfter >= 0)
        QCOMPARE(inDataFile().size(), cardsAfter);
}

void TestExchange::vCards_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QList<int>>("skipped");
    QTest::newRow("2.1: quoted-printable, character sets, bare types")
        << "v21.vcf"
        << QStringList{"B\u00e4ckerei Gr\u00fcn|Hans M\u00fcller|Hauptstr. 1|10115 Berlin|Germany|First "
                       "line\\r\\nSecond line|"
                       "+49 170 5555/CELL/,+49 30 1234/WORK/"}
        << QList<int>{};
    QTest::newRow("3.0: folded lines, several TEL and ADR")
        << "v30.vcf"
        << QStringList{"Anna Berg||12 Long Road|LS1 4AA Leeds|UK|A note that is folded over two lines because it is "
                       "rather long, with a comma|555-0100/WORK/,555-0101/HOME/,555-0102/FAX/",
                       "Carl||||||555-0200//"}
        << QList<int>{};
    // A value without a field of its own, such as the organisation's unit, goes into the notes as
    // its label, a colon and a no-break space.
    QTest::newRow("4.0: tel URIs, PREF, label, the ORG's unit in Notes")
        << "v40.vcf"
        << QStringList{"Diaz & Sons|Dora Diaz|Pier 4|Harbour Road|Port Town|Organization:\u00a0Diaz & Sons, Shipping|"
                       "+1-555-0301/WORK/,+1-555-0300/CELL TEXT/"}
        << QList<int>{};
    QTest::newRow("broken cards skipped, the rest read")
        << "broken.vcf" << QStringList{"Good One||||||", "Good Two||||||"} << QList<int>{5, 10};
    QTest::newRow("a byte order mark before BEGIN")
        << "bom.vcf" << QStringList{"Byte Order||||||555-0700//"} << QList<int>{};
}

// Reads each fixture straight into a CardList, with no data file involved.
void TestExchange::vCards()
{
    QFETCH(QString, file);
    QFETCH(QStringList, cards);
    QFETCH(QList<int>, skipped);
    CardList read;
    ExchangeSummary summary;
    QString why;
    QVERIFY2(readExchangeFile(fixtures + u'/' + file, read, summary, &why), qPrintable(why));
    QCOMPARE(shown(read.cards), cards);
    QCOMPARE(summary.skippedLines, skipped);
}

void TestExchange::csv_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QList<int>>("skipped");
    QTest::newRow("Outlook, Windows-1252, commas")
        << "outlook.csv"
        << QStringList{"Caf\u00e9 Sol|Jos\u00e9 Ruiz|Calle 5|Madrid 28001||Open \"late\"\\r\\nclosed Mondays|"
                       "91 555 01/WORK/,91 555 02/HOME/,91 555 03/FAX/",
                       "Eve Adams||||||555-0400/HOME/,555-0401/CELL/"}
        << QList<int>{};
    QTest::newRow("Google, UTF-8 without BOM")
        << "google.csv"
        << QStringList{"Frank Ode|||||\u0141\u00f3d\u017a|+44 7700 900000/Mobile/,+44 20 7946 0000/Work/"}
        << QList<int>{};
    QTest::newRow("ours: BOM, semicolons, quotes, short and long rows, a quote left open")
        << "ours-semicolon.csv"
        << QStringList{"Smith; Jones|Ann|1 \"Main\" St|||two\\r\\nlines|555-1/HOME/,555-2/FAX/", "Short row|Bob|||||",
                       "Long row||||||555-3/WORK/,555-4/CELL/", "||||||"}
        << QList<int>{7};
    QTest::newRow("Google's current columns: labels, organisation, several values a cell")
        << "google-current.csv"
        << QStringList{"Navy Lab|Grace Hopper|1 Ship Road|Arlington VA 22201|USA|Bug hunter\\r\\nTitle:\u00a0Rear "
                       "Admiral"
                       "\\r\\nDepartment:\u00a0Computing\\r\\nBirthday:\u00a01906-12-09\\r\\nE-mail:\u00a0grace@"
                       "example.org"
                       "\\r\\nE-mail:\u00a0g.hopper@example.net\\r\\nWeb:\u00a0https://example.org/grace|"
                       "+1 202 555 0101/Mobile/,+1 202 555 0102/Mobile/,+1 202 555 0199/Work/",
                       "Ada Lovelace||||||020 7946 0001/Home/"}
        << QList<int>{};
    QTest::newRow("one phone with a plain Type column")
        << "plain-type.csv" << QStringList{"Adams||||||555-0100/Home Phone/", "Baker||||||555-0199//"} << QList<int>{};
    // The @ name makes csv() write the file itself: a quoted notes field of 3 << 20, that is
    // 3,145,728 bytes, spanning two lines, then an After row.
    QTest::newRow("a field longer than any card's: its row skipped, the next read")
        << "@long.csv" << QStringList{"After||||||"} << QList<int>{2};
}

void TestExchange::csv()
{
    QFETCH(QString, file);
    QFETCH(QStringList, cards);
    QFETCH(QList<int>, skipped);
    TempWorkDir dir;
    QString path = fixtures + u'/' + file;
    // The generated file goes into the work folder, where the TempWorkDir cleans it away.
    if (file.startsWith(u'@')) {
        path = dir.file(file.mid(1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name,Notes\r\nHuge,\"" + QByteArray(3 << 20, 'x') + "\r\nmore\"\r\nAfter,\r\n");
    }
    CardList read;
    ExchangeSummary summary;
    QString why;
    QVERIFY2(readExchangeFile(path, read, summary, &why), qPrintable(why));
    QCOMPARE(shown(read.cards), cards);
    QCOMPARE(summary.skippedLines, skipped);
}

void TestExchange::roundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("vCard") << "out.vcf";
    QTest::newRow("CSV") << "out.csv";
}

// The cards cover separators, quotes, a backslash, a caret, blank lines in the notes, €, CJK and
// an emoji, blank names, and a 40-character name. The first card also has four phones typed
// Mobile, FAX, home and Zentrale.
void TestExchange::roundTrip()
{
    // Export then import into an empty file gives the same cards and phones.
    QFETCH(QString, file);
    TempWorkDir dir;
    std::vector<ExchangeCard> cards;
    auto card = [](const char *name, const char *contact, const QString &notes = {}) {
        ExchangeCard c;
        c.card.name = QString::fromUtf8(name);
        c.card.contact = QString::fromUtf8(contact);
        c.card.notes = notes;
        return c;
    };
    cards.push_back(card("Acme, Inc; \"Tools\"", "Bob \\ Smith", QStringLiteral("one\r\n\r\nthree, with \u20ac")));
    cards.back().card.address = QStringLiteral("1 Main St");
    cards.back().card.address3 = QStringLiteral("Far \u00c5way ^ end");
    for (const char *type : {"Mobile", "FAX", "home", "Zentrale"}) {
        PhoneRecord p;
        // The phones are numbered by their position: +1 555 0 x12 up to +1 555 3 x12.
        p.phone = QStringLiteral("+1 555 %1 x12").arg(int(cards.back().phones.size()));
        p.phoneType = QString::fromUtf8(type);
        cards.back().phones.push_back(p);
    }
    cards.push_back(card("Same", "Same"));
    cards.push_back(card("", "Only Contact"));
    cards.push_back(card("", ""));
    cards.push_back(card(QByteArray(40, 'L').constData(), "\u4e2d\u6587 \U0001F600 contact"));
    QString why;
    {
        ThreadFiles files;
        QVERIFY(addCards(files, cards, false, &why));
    }
    const QStringList before = inDataFile();
    QString errText;
    // Normal output goes to stdout and error output into errText.
    QTextStream err(&errText), out(stdout);
    QCOMPARE(runExport({dir.file(file)}, out, err), 0);
    // The old data file is moved aside and its write-ahead log and shared-memory files removed.
    // The import then makes a new, empty data file instead of finding a log left from the old one
    // beside it.
    QVERIFY(QFile::rename(dir.file("NorvaPBK.db"), dir.file("old.db")));
    QFile::remove(dir.file("NorvaPBK.db-wal"));
    QFile::remove(dir.file("NorvaPBK.db-shm"));
    QCOMPARE(runImport({dir.file(file)}, out, err), 0);
    // The reimported data file must list the same cards, in the same order, as before the export.
    QCOMPARE(inDataFile(), before);
}

void TestExchange::exportParsesElsewhere()
{
    // A second parser, Debian's python3-vobject, reads our vCards as we meant them.
    // Debian's own interpreter first: another one on the PATH may lack Debian's modules.
    QString python;
    // Takes the first candidate interpreter that can import vobject; an empty candidate, when
    // python3 is not on the PATH, is skipped.
    for (const QString &candidate :
         {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (!python.isEmpty() || candidate.isEmpty())
            continue;
        QProcess probe;
        probe.start(candidate, {"-c", "import vobject"});
        // The probe may take up to 30 seconds; an interpreter that times out or fails the import
        // is not used.
        if (probe.waitForFinished(30000) && probe.exitCode() == 0)
            python = candidate;
    }
    NORVA_NEEDS_SHARED_INPUT(!python.isEmpty(), "python3-vobject");
    TempWorkDir dir;
    ExchangeCard c;
    c.card.name = QStringLiteral("Acme; \"Tools\", Inc");
    c.card.contact = QStringLiteral("B\u00f6b Smith");
    c.card.address = QStringLiteral("1 Main St");
    c.card.address2 = QStringLiteral("Springfield");
    // Notes with CR LF, a € and a trailing blank, plus 200 x's, so the outside parser has to read
    // one long value.
    c.card.notes = QStringLiteral("line one\r\nline two, \u20ac ") + QString(200, u'x');
    PhoneRecord p;
    p.phone = QStringLiteral("555-1234 x5");
    p.phoneType = QStringLiteral("Mobile");
    p.priority = QStringLiteral("1");
    // Two identical phones on each of two identical cards; the script inspects the second card.
    c.phones = {p, p};
    QString why;
    QVERIFY(writeExchangeFile(dir.file("a.vcf"), {c, c}, &why));
    QProcess py;
    // The script prints, one per line: the number of cards, the second card's organisation, its FN
    // values, the repr of its note and its phones with their TYPE parameters.
    py.start(python,
             {"-c",
              "import sys, vobject\n"
              "cards = list(vobject.readComponents(open(sys.argv[1], encoding='utf-8').read(), validate=True))\n"
              "c = cards[1]\n"
              "print(len(cards))\n"
              "print(c.org.value[0])\n"
              "print([f.value for f in c.contents['fn']])\n"
              "print(repr(c.note.value))\n"
              "print([(t.value, t.params.get('TYPE')) for t in c.contents['tel']])\n",
              dir.file("a.vcf")});
    QVERIFY(py.waitForFinished(30000));
    const QString said = QString::fromUtf8(py.readAllStandardOutput());
    QVERIFY2(py.exitCode() == 0, qPrintable(QString::fromUtf8(py.readAllStandardError())));
    // The expected output shows the name coming back as both ORG and the first FN, the contact as
    // a second FN, the notes' CR LF as \n, and Mobile written as the cell type.
    QCOMPARE(said.split(u'\n').mid(0, 5),
             QStringList({"2", "Acme; \"Tools\", Inc", "['Acme; \"Tools\", Inc', 'B\u00f6b Smith']",
                          "'line one\\nline two, \u20ac " + QString(200, u'x') + "'",
                          "[('555-1234 x5', ['cell']), ('555-1234 x5', ['cell'])]"}));
}

// Exit statuses: 0 when everything was imported, 1 when the import is partial or the old file is
// damaged, 2 when nothing was imported.
void TestExchange::commands_data()
{
    // clang-format off
    QTest::addColumn<QString>("source");  // fixture, "@tps", "@tps-full": an old phone book, the data file holding cards
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errPart");
    QTest::newRow("vCard") << "v30.vcf" << 0 << "imported 2 cards and 4 phones";
    QTest::newRow("broken lines listed, partial") << "broken.vcf" << 1 << "2 entries could not be read (lines 5, 10)";
    QTest::newRow("old phone book") << "@tps" << 0 << "imported 2 cards and 1 phone";
    QTest::newRow("old phone book over cards") << "@tps-full" << 2 << "the data file already holds cards";
    QTest::newRow("damaged old phone book") << "@tps-damaged" << 1 << "; the file is damaged: ";
    QTest::newRow("nothing readable") << "@empty.vcf" << 2 << "no card could be read";
    QTest::newRow("unknown kind") << "@x.txt" << 2 << "not a .vcf, .csv or .tps file";
    QTest::newRow("CSV without known columns") << "@bad.csv" << 2 << "names no column";
    // clang-format on
}

// The @tps sources write an old phone book as NorvaPBK.TPS in the work folder. The damaged one
// first gets 300 extra cards and then a damaged leaf, and the full one starts from a data file
// already holding one blank card. Every other @ name is written with the same two CSV lines.
void TestExchange::commands()
{
    QFETCH(QString, source);
    QFETCH(int, status);
    QFETCH(QString, errPart);
    TempWorkDir dir;
    FatalRecorder fatal;
    QString path = fixtures + u'/' + source;
    if (source.startsWith(QLatin1String("@tps"))) {
        path = dir.file("NorvaPBK.TPS");
        std::vector<OldPhoneBookCard> cards = twoOldCards();
        // The extra 300 cards are added only for the damaged source, so that there is a full leaf
        // for damageFullestLeaf to damage.
        for (int i = 0; source == QLatin1String("@tps-damaged") && i < 300; ++i)
            cards.push_back({100 + i, QStringLiteral("Card %1").arg(i), {}, {}, {}, {}, {}});
        QVERIFY(writeOldPhoneBook(path, cards, {{7, "555", "", "", 3}}));
        if (source == QLatin1String("@tps-damaged"))
            QVERIFY(damageFullestLeaf(path) > 0);
        if (source == QLatin1String("@tps-full")) {
            ThreadFiles files;
            QString why;
            QVERIFY(addCards(files, std::vector<ExchangeCard>(1), false, &why));
        }
    } else if (source.startsWith(u'@')) {
        path = dir.file(source.mid(1));
        QFile f(path);
        // The same Foo,Bar content serves every generated name; the extension alone decides which
        // refusal the row expects.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Foo,Bar\r\n1,2\r\n") > 0);
    }
    QString errText;
    QTextStream err(&errText), out(stdout);
    const int returned = runImport({path}, out, err);
    QVERIFY2(errText.contains(errPart), qPrintable(errText));
    QCOMPARE(returned, status);
    // The command's whole report on the error stream must be one line.
    QCOMPARE(errText.count(u'\n'), 1);
}

// A card still being entered on a form, or left by a station that stopped, is no card yet.
void TestExchange::primedCardsAreNotExported()
{
    TempWorkDir dir;
    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    // The card file has to be open here for the insert, since only the phone relations were
    // opened.
    files.card().buffer().name = "Kept";
    QCOMPARE(files.card().insert(), Level::Benign);
    files.card().clearBuffer();
    // primeAutoInc takes a card number without a finished card. The phone inserted next is
    // attached to that number, and the export must leave both out.
    QCOMPARE(files.card().primeAutoInc(), Level::Benign);
    files.phone().clearBuffer();
    files.phone().buffer().cardId = files.card().buffer().cardId;
    files.phone().buffer().phone = "555";
    QCOMPARE(files.phone().insert(), Level::Benign);
    files.phoneRelations().close(); // the primed card stays: its station still runs
    const QStringList exported = inDataFile();
    QCOMPARE(exported.size(), 1);
    QVERIFY2(exported.first().contains("Kept"), qPrintable(exported.first()));
}

namespace {

QByteArray csvOf(const QList<QByteArray> &lines)
{
    // CR LF follows every line, the last one included.
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

// True only when the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Good rows "Good n,555-n,Home" for n in [from, to).
QList<QByteArray> goodRows(int from, int to)
{
    QList<QByteArray> rows;
    for (int i = from; i < to; ++i)
        rows << QStringLiteral("Good %1,555-%1,Home").arg(i).toUtf8();
    return rows;
}

// Counts the TEL properties in an exported vCard file; each one starts after a CR LF.
int phonesIn(const QString &vcf)
{
    return int(readAll(vcf).count("\r\nTEL"));
}

} // namespace

void TestExchange::strayQuote_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QList<int>>("skipped");
    QTest::addColumn<QString>("lastCard");
    const QByteArray header = "Name,Phone 1,Type 1";
    QTest::newRow("never closed: the rest read again")
        << csvOf(QList<QByteArray>{header, "Good 0,555-0,Home", "\"Broken, 555-2,Work"} + goodRows(1, 501)) << 501
        << QList<int>{3} << "Good 500||||||555-500/Home/";
    // Read again from well behind what the reader holds of the file.
    QTest::newRow("never closed, its line megabytes back")
        << csvOf(QList<QByteArray>{header, "\"Broken, 555-2,Work"} + goodRows(1, 70001)) << 70000 << QList<int>{2}
        << "Good 70000||||||555-70000/Home/";
    QTest::newRow("closed by a later field's quote")
        << csvOf(QList<QByteArray>{header, "\"Broken, 555-2,Work"} + goodRows(1, 20)
                 + QList<QByteArray>{"\"Quoted, Inc\",555-9,Work"} + goodRows(20, 30))
        << 30 << QList<int>{2} << "Good 29||||||555-29/Home/";
    // Each stray quote is dropped on its own line, 2 and 4, and the good rows between them are
    // read.
    QTest::newRow("two stray quotes, every skipped line listed")
        << csvOf(QList<QByteArray>{header, "\"One", "Good 1,1,", "\"Two", "Good 2,2,"}) << 2 << QList<int>{2, 4}
        << "Good 2||||||2//";
    // A quoted field holding a line break is valid CSV, so nothing is skipped.
    QTest::newRow("a field of several lines still read")
        << csvOf({header, "\"Two\nlines\",555,Home", "After,1,"}) << 2 << QList<int>{} << "After||||||1//";
}

// Reads the file through the library first, then imports it with the command. A file with skipped
// lines must give status 1 and still add every card read.
void TestExchange::strayQuote()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, cards);
    QFETCH(QList<int>, skipped);
    QFETCH(QString, lastCard);
    TempWorkDir dir;
    QVERIFY(writeFile(dir.file("in.csv"), csv));
    CardList read;
    ExchangeSummary summary;
    QString why;
    QVERIFY2(readExchangeFile(dir.file("in.csv"), read, summary, &why), qPrintable(why));
    QCOMPARE(int(read.cards.size()), cards);
    QCOMPARE(summary.skippedLines, skipped);
    QCOMPARE(show(read.cards.back()), lastCard);
    // The command adds what was read and says it is partial.
    const CommandOutcome run = runCommand(runImport, {dir.file("in.csv")});
    // Status 0 when nothing was skipped, 1 when the import is partial.
    QCOMPARE(run.status, skipped.isEmpty() ? 0 : 1);
    QCOMPARE(inDataFile().size(), cards);
    if (!skipped.isEmpty()) {
        QVERIFY2(run.err.contains(QStringLiteral("could not be read (line")), qPrintable(run.err));
        // The window's question is one sentence naming the lines left out.
        QVERIFY2(summary.question().startsWith(QStringLiteral("Add %1 cards and").arg(cards)),
                 qPrintable(summary.question()));
        QVERIFY2(summary.question().endsWith(QStringLiteral(", which could not be read?")),
                 qPrintable(summary.question()));
        QCOMPARE(summary.question().count(u'.'), 0);
    }
}

// extras.vcf carries six values with no card field: an organisation unit, a title, two e-mail
// addresses, a web page and a birthday. All six go into the notes and are counted.
void TestExchange::valuesIntoNotes()
{
    // Values a card has no field for go into Notes, counted; a vCard round trip gives them back.
    CardList read;
    ExchangeSummary summary;
    QString why;
    QVERIFY2(readExchangeFile(fixtures + QStringLiteral("/extras.vcf"), read, summary, &why), qPrintable(why));
    QCOMPARE(
        shown(read.cards),
        QStringList{"Vale & Co|Iris Vale||||Met at the fair\\r\\nOrganization:\u00a0Vale & Co, Sales, North"
                    "\\r\\nTitle:\u00a0Buyer\\r\\nE-mail:\u00a0iris@example.com\\r\\nE-mail:\u00a0iris.vale@example.net"
                    "\\r\\nWeb:\u00a0https://example.com/iris\\r\\nBirthday:\u00a019800229|555-0800//"});
    QCOMPARE(summary.toNotes, 6);
    QCOMPARE(summary.notesFull, 0);
    QVERIFY2(summary.summary().contains(QStringLiteral("6 values kept in Notes")), qPrintable(summary.summary()));

    // A line typed like one of ours (a plain blank after the colon) stays in the notes.
    TempWorkDir dir;
    std::vector<ExchangeCard> cards = read.cards;
    // A line typed with a plain blank after the colon is not taken as one of the program's own
    // lines. It stays in NOTE on export, while the lines with a no-break space go back out as
    // EMAIL and BDAY.
    cards.front().card.notes.prepend(QStringLiteral("E-mail: typed@example.com\r\n"));
    QVERIFY(writeExchangeFile(dir.file("out.vcf"), cards, &why));
    const QByteArray out = readAll(dir.file("out.vcf"));
    QVERIFY2(out.contains("EMAIL:iris@example.com\r\n") && out.contains("BDAY:19800229\r\n")
                 && out.contains("NOTE:E-mail: typed@example.com\\nMet at the fair\\nOrganization"),
             out.constData());
    CardList again;
    QVERIFY(readExchangeFile(dir.file("out.vcf"), again, summary, &why));
    // Reading the exported file again gives the cards as they went out, typed line included.
    QCOMPARE(shown(again.cards), shown(cards));

    // What does not fit in the notes is left out and counted; the import is partial.
    QVERIFY(writeFile(dir.file("full.vcf"),
                      "BEGIN:VCARD\r\nFN:Full\r\nNOTE:" + QByteArray(4090, 'n')
                          + "\r\nEMAIL:a@example.com\r\nURL:https://example.com\r\nEND:VCARD\r\n"));
    const CommandOutcome run = runCommand(runImport, {dir.file("full.vcf")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("left out: 2 values that did not fit in Notes")), qPrintable(run.err));
}

// A CSV cell starting with =, +, -, @, a tab or a CR gets an apostrophe in front, so a spreadsheet
// takes it as text rather than a formula, and an apostrophe of the cell's own is doubled. A phone
// in its usual form is written as it is, unless it holds a formula; the same text in the notes is
// guarded.
void TestExchange::formulaCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("written");
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")" << false << "'=HYPERLINK(\"http://x\")";
    QTest::newRow("plus") << "+cmd|' /C calc'!A0" << false << "'+cmd|' /C calc'!A0";
    QTest::newRow("minus") << "-2+3" << false << "'-2+3";
    QTest::newRow("at") << "@SUM(1)" << false << "'@SUM(1)";
    QTest::newRow("tab") << "\t=1" << false << "'\t=1";
    QTest::newRow("carriage return") << "\r\n=1" << false << "'\r\n=1";
    QTest::newRow("an apostrophe of its own kept") << "'=1" << false << "''=1";
    QTest::newRow("plain text") << "Acme" << false << "Acme";
    QTest::newRow("phone in its usual form") << "+1 (555) 010-0.1" << true << "+1 (555) 010-0.1";
    QTest::newRow("a minus and digits as a phone") << "-5550100" << true << "-5550100";
    QTest::newRow("a phone that is a formula") << "+1+SUM(A1)" << true << "'+1+SUM(A1)";
    QTest::newRow("a usual phone as a name is guarded") << "+1 555" << false << "'+1 555";
}

// Puts the row's text into the first phone or into the notes. csvExportRow is then checked at
// column 6 for a phone and column 5 for notes, and a CSV round trip must take the apostrophe off
// again.
void TestExchange::formulaCells()
{
    QFETCH(QString, text);
    QFETCH(bool, phone);
    QFETCH(QString, written);
    ExchangeCard c;
    (phone ? c.phones.emplace_back().phone : c.card.notes) = text;
    const QStringList row = csvExportRow(c, 1);
    QCOMPARE(row.value(phone ? 6 : 5), written);
    // Our own import takes the apostrophe off again.
    TempWorkDir dir;
    QString why;
    QVERIFY(writeExchangeFile(dir.file("out.csv"), {c}, &why));
    CardList read;
    ExchangeSummary summary;
    QVERIFY(readExchangeFile(dir.file("out.csv"), read, summary, &why));
    QCOMPARE(read.cards.size(), size_t(1));
    if (phone)
        QCOMPARE(read.cards.front().phones.front().phone, text);
    else
        QCOMPARE(read.cards.front().card.notes, importedNotes(text));
}

void TestExchange::knownCardsLeftOut()
{
    TempWorkDir dir;
    const QString file = fixtures + QStringLiteral("/v30.vcf");
    // The first import of the two fixture cards must succeed in full.
    QCOMPARE(runCommand(runImport, {file}).status, 0);
    const QStringList once = inDataFile();
    QCOMPARE(once.size(), 2);
    // The same file again adds nothing and says so.
    const CommandOutcome again = runCommand(runImport, {file});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.err.contains(
                 QStringLiteral("imported 0 cards and 0 phones; left out: 2 cards already in the phone book")),
             qPrintable(again.err));
    QCOMPARE(inDataFile(), once);
    ExchangeSummary summary;
    QString why;
    {
        ThreadFiles files;
        QVERIFY(countExchangeFile(files, file, summary, &why));
    }
    // countExchangeFile finds both cards of the file already in the data file and puts them in its
    // question.
    QCOMPARE(summary.duplicates, qsizetype(2));
    QVERIFY2(summary.question().contains(QStringLiteral("leaving out 2 cards already in it")),
             qPrintable(summary.question()));
    // --all adds them anyway.
    QCOMPARE(runCommand(runImport, {QStringLiteral("--all"), file}).status, 0);
    QCOMPARE(inDataFile().size(), 4);
}

void TestExchange::exportNeedsAPhoneBook()
{
    TempWorkDir dir;
    // The work folder has no data file, so the export must refuse with status 2 and create neither
    // the data file nor the output file.
    const CommandOutcome run = runCommand(runExport, {dir.file("out.vcf")});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(QStringLiteral("there is no NorvaPBK.db")), qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.file("NorvaPBK.db")));
    QVERIFY(!QFile::exists(dir.file("out.vcf")));
}

void TestExchange::refusedWriteEndsImport()
{
    // A file whose header allows reading only: the import ends at once and says why.
    TempWorkDir dir;
    {
        ThreadFiles files;
        QString why;
        // Creates the data file with one blank card.
        QVERIFY(addCards(files, std::vector<ExchangeCard>(1), false, &why));
    }
    {
        RawSql sql;
        // Leaving WAL mode copies the log into the main file. The header byte changed next is then
        // the one the library reads when it next opens the file.
        QVERIFY(sql.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
    }
    QFile db(dir.file("NorvaPBK.db"));
    QVERIFY(db.open(QIODevice::ReadWrite));
    QVERIFY(db.seek(18) && db.write("\x03", 1) == 1); // write version: newer than this library writes
    db.close();
    FatalRecorder fatal;
    const CommandOutcome run = runCommand(runImport, {fixtures + QStringLiteral("/v30.vcf")});
    QCOMPARE(run.status, 2);
    // The last line of the error output must name the refusal; the whole report is limited to
    // three lines.
    const QString last = run.err.trimmed().split(u'\n').last();
    QVERIFY2(last.contains(QStringLiteral("cannot be written")) && last.contains(QStringLiteral("Access Denied")),
             qPrintable(run.err));
    QVERIFY2(run.err.count(u'\n') <= 3, qPrintable(run.err));
}

namespace {

// A small tmpfs over a folder for the scope, where the system lets a test mount one.
class SmallDisk {
public:
    // Mounts a tmpfs of the given size, such as size=1m, over the folder. Mounting needs
    // privileges, so mounted() is false wherever the system refuses.
    SmallDisk(const QString &path, const char *size) : m_path(path.toLocal8Bit())
    {
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, size) == 0;
    }
    // MNT_DETACH unmounts lazily, so the unmount goes ahead even if something still holds the
    // mount.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace

// The source of 3,000 vCards, each with a 1,500-character note, lies outside the work folder; a 1
// MiB tmpfs then covers the work folder. The import must fail with status 2, say the disk is full
// and nothing was added, and leave the data file with its one card.
void TestExchange::fullDiskKeepsNothing()
{
    QTemporaryDir source;
    QByteArray vcf;
    for (int i = 0; i < 3000; ++i)
        vcf += QStringLiteral("BEGIN:VCARD\r\nFN:Card %1\r\nNOTE:%2\r\nTEL:555-%1\r\nEND:VCARD\r\n")
                   .arg(i)
                   .arg(QString(1500, u'n'))
                   .toUtf8();
    QVERIFY(writeFile(source.filePath("big.vcf"), vcf));
    TempWorkDir dir;
    {
        SmallDisk disk(dir.path(), "size=1m");
        // Without a mount the test is skipped rather than failed.
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here");
        {
            ThreadFiles files;
            QString why;
            QVERIFY(addCards(files, std::vector<ExchangeCard>(1), false, &why));
        }
        FatalRecorder fatal;
        const CommandOutcome run = runCommand(runImport, {source.filePath("big.vcf")});
        QCOMPARE(run.status, 2);
        const QString last = run.err.trimmed().split(u'\n').last();
        QVERIFY2(last.contains(QStringLiteral("The disk is full"))
                     && last.contains(QStringLiteral("nothing was added")),
                 qPrintable(run.err));
        // A full disk must be reported as such, without a message about a station.
        QVERIFY2(!run.err.contains(QStringLiteral("station")), qPrintable(run.err));
        QCOMPARE(inDataFile().size(), 1);
        // An export onto a disk too small for it says so too, and leaves no file.
        {
            ThreadFiles files;
            QString why;
            // 300 cards with one blank phone each, enough that the export does not fit the 16 KiB
            // tmpfs mounted next.
            QVERIFY(addCards(files, std::vector<ExchangeCard>(300, ExchangeCard{{}, {PhoneRecord{}}}), false, &why));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
        SmallDisk out(dir.file("out"), "size=16k");
        // Once the first tmpfs mounted, the second must too, so this is checked rather than
        // skipped. Being declared later, it is unmounted before the first.
        QVERIFY(out.mounted());
        const CommandOutcome exported = runCommand(runExport, {dir.file("out/all.vcf")});
        QVERIFY2(exported.status == 2, qPrintable(exported.err));
        QVERIFY2(exported.err.contains(QStringLiteral("the disk is full")), qPrintable(exported.err));
        // The failed export leaves nothing in the folder, not even a partial file.
        QVERIFY(QDir(dir.file("out")).isEmpty());
    }
}

void TestExchange::damagedPhoneKey()
{
    // 2,000 cards with 2 phones each; one card number in a page of the phone key flipped.
    TempWorkDir dir;
    std::vector<ExchangeCard> cards(2000);
    for (int i = 0; i < 2000; ++i) {
        cards[size_t(i)].card.name = QStringLiteral("Card %1").arg(i);
        cards[size_t(i)].phones.resize(2);
        cards[size_t(i)].phones[0].phone = QStringLiteral("%1-1").arg(i);
        cards[size_t(i)].phones[1].phone = QStringLiteral("%1-2").arg(i);
    }
    QString why;
    {
        ThreadFiles files;
        QVERIFY(addCards(files, cards, false, &why));
    }
    int rootPage = 0, pageSize = 0;
    {
        RawSql sql;
        // The checkpoint copies the write-ahead log into the main file and empties the log, so the
        // bytes read next hold the whole Phone_CardKey index.
        QVERIFY(sql.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        rootPage = sql.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Phone_CardKey'")).toInt();
        pageSize = sql.value(QStringLiteral("PRAGMA page_size")).toInt();
    }
    QVERIFY(rootPage > 0 && pageSize > 0);
    QFile db(dir.file("NorvaPBK.db"));
    QVERIFY(db.open(QIODevice::ReadWrite));
    QByteArray bytes = db.readAll();
    // Pages are numbered from 1; with 4,096-byte pages, page 3 starts at byte 8,192. u16 reads a
    // big-endian 16-bit value, as the SQLite file format stores them.
    auto page = [&](int number) { return qsizetype(number - 1) * pageSize; };
    auto u16 = [&](qsizetype at) { return (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]); };
    // The root's middle child, a leaf; in it the middle entry: its card number's two bytes.
    const qsizetype root = page(rootPage);
    // In the SQLite file format, 0x02 marks an interior index page. Its cell count sits at offset
    // 3 and its cell pointers start at offset 12; each cell starts with the 4-byte number of its
    // left child page.
    QCOMPARE(quint8(bytes[root]), quint8(0x02));
    const int children = u16(root + 3);
    const qsizetype cell = root + u16(root + 12 + 2 * (children / 2));
    const int leafPage = int(qFromBigEndian<quint32>(bytes.constData() + cell));
    const qsizetype leaf = page(leafPage);
    // 0x0A marks a leaf index page, whose cell pointers start at offset 8. The middle cell is
    // taken again.
    QCOMPARE(quint8(bytes[leaf]), quint8(0x0A));
    const qsizetype entry = leaf + u16(leaf + 8 + 2 * (u16(leaf + 3) / 2));
    // payload size, header size, serial types (card number: 2 bytes), then the card number.
    QCOMPARE(quint8(bytes[entry + 2]), quint8(2));
    // The record starts after the one-byte payload size, and its header size counts itself, so the
    // first column's bytes begin at entry + 1 + header size.
    const qsizetype number = entry + 1 + quint8(bytes[entry + 1]);
    const int was = u16(number);
    // Flipping bit 2 of the high byte moves the card number by 1,024: 300, which is 0x012C,
    // becomes 0x052C, which is 1,324.
    bytes[number] = char(quint8(bytes[number]) ^ 0x04); // +1024 or -1024: far out of order
    QVERIFY(db.seek(0) && db.write(bytes) == bytes.size());
    db.close();
    QVERIFY(was > 0);

    FatalRecorder fatal;
    const CommandOutcome run = runCommand(runExport, {dir.file("out.vcf")});
    QCOMPARE(run.status, 1);
    static const QRegularExpression count(QStringLiteral("(\\d+) phones? could not be read"));
    const QRegularExpressionMatch unread = count.match(run.err);
    QVERIFY2(unread.hasMatch(), qPrintable(run.err));
    const int exported = phonesIn(dir.file("out.vcf"));
    // Every one of the 4,000 phones is either exported or counted as unread. At most 10 are lost
    // to the damage, and all 2,000 cards are still exported.
    QCOMPARE(exported + unread.captured(1).toInt(), 4000);
    QVERIFY2(exported >= 3990, qPrintable(QString::number(exported)));
    QVERIFY2(run.err.contains(QStringLiteral("exported 2000 cards")), qPrintable(run.err));
}

void TestExchange::hostileSizes_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errPart");
    // 3 << 20 is 3,145,728 bytes, past the 1 MB limit named in the messages.
    const QByteArray mb(3 << 20, 'x');
    QByteArray folded;
    // 40,000 continuation lines of a blank, 74 f's and CR LF unfold to 2,960,000 characters of
    // note, past the limit even though no single line is long.
    for (int i = 0; i < 40000; ++i)
        folded += " " + QByteArray(74, 'f') + "\r\n";
    QTest::newRow("one long line")
        << "a.vcf" << "BEGIN:VCARD\r\nFN:" + mb + "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Next\r\nEND:VCARD\r\n" << 1
        << "2 cards and 0 phones, 1 card blank in name and contact; left out: 1 value longer than 1 MB";
    QTest::newRow("a folded note over the limit")
        << "b.vcf" << "BEGIN:VCARD\r\nFN:Kept\r\nNOTE:x\r\n" + folded + "TEL:1\r\nEND:VCARD\r\n" << 1
        << "imported 1 card and 1 phone; left out: 1 value longer than 1 MB";
    QTest::newRow("a CSV field over the limit") << "c.csv" << "Name,Notes\r\nHuge," + mb + "\r\nNext,\r\n" << 1
                                                << "1 card and 0 phones; 1 entry could not be read (line 2)";
    // A stray quote in the header leaves no columns to read the 200,000 rows by, so the import
    // refuses with status 2.
    QTest::newRow("a stray quote in the header")
        << "d.csv" << "\"Name,Phone 1\r\n" + QByteArray("A,1\r\n").repeated(200000) << 2 << "its header line could not be read";
    // A header of 1,500 phone columns and one row filling them all; the card keeps 1,000 phones
    // and the other 500 are counted as left out.
    QByteArray phones = "Name";
    QByteArray row = "Many";
    for (int i = 1; i <= 1500; ++i) {
        phones += ",Phone " + QByteArray::number(i);
        row += "," + QByteArray::number(i);
    }
    QTest::newRow("phones past the limit of a card")
        << "e.csv" << phones + "\r\n" + row + "\r\n" << 1 << "1 card and 1000 phones; left out: 500 phones past 1000 on a card";
    // clang-format on
}

void TestExchange::hostileSizes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, errPart);
    TempWorkDir dir;
    QVERIFY(writeFile(dir.file(name), bytes));
    const CommandOutcome run = runCommand(runImport, {dir.file(name)});
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(errPart), qPrintable(run.err));
    // Only the row with 1,500 phone columns is exported back, to check the width of its own line.
    if (name == QLatin1String("e.csv")) {
        // The largest card's export: its own row only as long as its phones.
        QCOMPARE(runCommand(runExport, {dir.file("out.csv")}).status, 0);
        const QList<QByteArray> lines = readAll(dir.file("out.csv")).split('\n');
        // The line after the header must have 2,005 commas: 5 between the six card fields and 2
        // for each of the 1,000 phones, not the width of the import's 1,500 columns.
        QCOMPARE(lines.value(1).count(','), 5 + 2 * 1000);
    }
}

void TestExchange::notesBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notes");
    QTest::newRow("CR LF kept") << "a\r\nb"
                                << "a\r\nb";
    // A lone LF and a lone CR each become CR LF.
    QTest::newRow("LF, CR and CR LF mixed") << "a\nb\rc\r\nd"
                                            << "a\r\nb\r\nc\r\nd";
    // CR followed by CR LF is two breaks, and LF followed by CR is two breaks as well, not one
    // reversed pair.
    QTest::newRow("CR before CR LF, LF before CR") << "a\r\r\nb\n\rc"
                                                   << "a\r\n\r\nb\r\n\r\nc";
    QTest::newRow("breaks at both ends") << "\nmid\r"
                                         << "\r\nmid\r\n";
}

void TestExchange::notesBreaks()
{
    // Notes keep their lines with CR LF, whatever another program broke them with.
    QFETCH(QString, text);
    QFETCH(QString, notes);
    QCOMPARE(importedNotes(text), notes);
}

void TestExchange::singleLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("line");
    // capacity is counted in characters; each row traces what singleLine keeps of the text.
    QTest::newRow("plain, kept as is") << "M\u00fcller & S\u00f6hne" << 20 << "M\u00fcller & S\u00f6hne";
    // Blanks, tabs and the no-break space are trimmed from both ends.
    QTest::newRow("blanks at the ends") << " \tName \u00a0" << 20 << "Name";
    // CR and LF each become one blank, so CR LF gives two, while a tab and U+2028 give one each.
    QTest::newRow("breaks and tabs part words") << "a\r\nb\tc\u2028d" << 20 << "a  b c d";
    QTest::newRow("controls and direction marks dropped") << "a\u0001b\u202ec\u2066" << 20 << "abc";
    QTest::newRow("cut at the capacity") << "abcdef" << 4 << "abcd";
    // With capacity 3 the emoji's surrogate pair counts as one character and is kept whole.
    QTest::newRow("a pair of surrogates is one character") << "ab\U0001F600cd" << 3 << "ab\U0001F600";
}

void TestExchange::singleLines()
{
    // What an imported value keeps of itself in a field of one line.
    QFETCH(QString, text);
    QFETCH(int, capacity);
    QFETCH(QString, line);
    QCOMPARE(singleLine(text, capacity), line);
}

void TestExchange::aFailingReadEndsTheReading()
{
    // Past the failure nothing more comes: the readers end rather than wait for it forever, with
    // what they read before it.
    QByteArray vcf, csv = "Name,Phone 1\r\n";
    // 40,000 cards in each format, so half of either file holds many complete cards before the
    // failure.
    for (int i = 0; i < 40000; ++i) {
        vcf += "BEGIN:VCARD\r\nFN:Card " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
        csv += "Card " + QByteArray::number(i) + ",555\r\n";
    }
    for (const bool isVCard : {true, false}) {
        const QByteArray &bytes = isVCard ? vcf : csv;
        // Reads start failing at half the file's size.
        FailingDevice device(bytes, bytes.size() / 2);
        CardList read;
        ExchangeSummary summary;
        QString why;
        // Both readers must end without hanging and report success for what they read before the
        // failure; only the CSV reader takes the why argument.
        QVERIFY(isVCard ? readVCards(device, TextEncoding::Utf8, read, summary)
                        : readCsvCards(device, TextEncoding::Utf8, read, summary, &why));
        // Loose bounds: well over 1,000 cards read, but fewer than the 40,000 in the whole file.
        QVERIFY2(read.cards.size() > 1000 && read.cards.size() < 40000, qPrintable(QString::number(read.cards.size())));
    }
}

// Builds main on a core application without a GUI, running every private slot of TestExchange.
QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
