/*
 * Tests the conversion of old card files, for both the DAT and the TopSpeed format. It covers the
 * pure helpers (note reflow and phone building), the checking of a source file, and whole
 * conversions. Old files are written into a TempWorkDir with writeDat/writeTps, and the result is
 * read back in card-number order through convertedContents. Each conversion test opens
 * phoneRelations on a ThreadFiles before it builds an OldCardFileConversion, calls open, then
 * convertNext until it returns false; it checks the tally and endMessage, and closes the relations
 * last. Failures are forced with SQL triggers run through RawSql, and messages are caught by a
 * ScriptedPresenter.
 */
#include "ConvertedFile.h"
#include "OldCardFileWriter.h"

#include "convert/OldCardConversion.h"
#include "convert/OldCardFileConversion.h"
#include "tests/support/FatalRecorder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/RawSql.h"
#include "tests/support/TempWorkDir.h"

#include <QFile>
#include <QTest>

using namespace norva;
using namespace norva::test;

using OldCards = std::vector<OldCard>;
// Registering the vector of old cards as a metatype lets it be an addColumn type and a QFETCH
// target.
Q_DECLARE_METATYPE(OldCards)

namespace {

// The line break the DAT reflow puts between its 60-character lines, used to build the expected
// notes.
const QString CRLF = QStringLiteral("\r\n");

// The fields 4 to 8 set here turn out as follows in the "every field" row: field 4 with extension
// 5 becomes "555-1234 x12", field 6 with extension 7 becomes "555-9999|Home", and field 8 becomes
// a phone of type FAX.
OldCard card(const QString &name, const QString &phone, const QString &ext, const QString &phone2, const QString &ext2,
             const QString &fax, const QString &contact = {})
{
    OldCard c = OldCard::named(name, contact);
    c.fields[4] = phone;
    c.fields[5] = ext;
    c.fields[6] = phone2;
    c.fields[7] = ext2;
    c.fields[8] = fax;
    return c;
}

// The file is named Rolodex.dat or Rolodex.tps to match the format written; an empty path comes
// back when the writer reports failure.
QString writeOld(const TempWorkDir &dir, OldFormat format, const OldCards &cards)
{
    const QString path = dir.file(format == OldFormat::Dat ? "Rolodex.dat" : "Rolodex.tps");
    const bool written = format == OldFormat::Dat ? writeDat(path, cards) : writeTps(path, cards);
    return written ? path : QString();
}

// Adds two rows, "DAT <what>" and "TopSpeed <what>", and puts the format into each as an int
// first. So every _data using this must declare "format" as its first column. rest is called once
// per row, which gives both formats the same remaining values.
void addFormatRows(const char *what, const std::function<void(QTestData &)> &rest)
{
    for (OldFormat format : {OldFormat::Dat, OldFormat::Tps}) {
        const char *label = format == OldFormat::Dat ? "DAT" : "TopSpeed";
        QTestData &row =
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(label), QLatin1String(what))));
        row << int(format);
        rest(row);
    }
}

} // namespace

class TestConversion : public QObject {
    Q_OBJECT

private slots:
    void datNoteReflow_data();
    void datNoteReflow();
    void phoneFromNumberAndExtension_data();
    void phoneFromNumberAndExtension();
    void source_data();
    void source();
    void convertsFile_data();
    void convertsFile();
    void notesByFormat_data();
    void notesByFormat();
    void failedAddsAreReportedAndCounted_data();
    void failedAddsAreReportedAndCounted();
    void anotherStationAddsBetweenBatches();
    void damagedOldFileIsToldAtTheEnd();
};

// Expected reflow: lines of at most 60 characters joined by CRLF, trailing blanks of each line
// dropped, and nothing kept from a NUL on. For example, "61" gives 60 b's, CRLF, "c"; "240" gives
// four 60-character lines.
void TestConversion::datNoteReflow_data()
{
    // clang-format off
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    // a59 and b60 sit just below and exactly at the 60-character width, so a line ending there
    // needs no break.
    const QString a59(59, u'a'), b60(60, u'b');
    QTest::newRow("empty") << "" << "";
    QTest::newRow("59") << a59 << a59;
    QTest::newRow("60") << b60 << b60;
    // One character over the width starts a second line holding only that character.
    QTest::newRow("61") << b60 + "c" << b60 + CRLF + "c";
    QTest::newRow("130") << b60 + b60 + QString(10, u'd') << b60 + CRLF + b60 + CRLF + QString(10, u'd');
    QTest::newRow("240") << QString(240, u'e') << QStringList(4, QString(60, u'e')).join(CRLF);
    // 59 a's plus the first blank fill the first 60-character line, which loses that trailing
    // blank; the second blank begins the next line, " xyz".
    QTest::newRow("blanks at the cut") << a59 + "  xyz" << a59 + CRLF + " xyz";
    // A line of 60 blanks comes out empty, so two CRLFs follow each other.
    QTest::newRow("blank line inside") << b60 + QString(60, u' ') + "f" << b60 + CRLF + CRLF + "f";
    // 235 trailing blanks after "short" trim away entirely, so no line breaks appear.
    QTest::newRow("blank padded") << "short" + QString(235, u' ') << "short";
    QTest::newRow("NUL inside") << QString("abc") + QChar(0) + "def" << "abc";
    // The cut at 60 comes first, then "gh   " loses its blanks, and "ij" after the NUL is dropped.
    QTest::newRow("NUL after the cut") << b60 + "gh   " + QChar(0) + "ij" << b60 + CRLF + "gh";
    QTest::newRow("NUL first") << QString(QChar(0)) + "abc" << "";
    // clang-format on
}

void TestConversion::datNoteReflow()
{
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QCOMPARE(reflowDatNote(note), expected);
}

// Rows for buildPhone. A blank extension is ignored and digits become " x<digits>". An extension
// starting with x or X is kept as typed, and a word becomes the phone type. Blanks around either
// value are trimmed, and a blank number makes no phone whatever the extension holds.
void TestConversion::phoneFromNumberAndExtension_data()
{
    // clang-format off
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("type");
    QTest::newRow("no extension") << "555-1234      " << "          " << true << "555-1234" << "";
    QTest::newRow("numeric") << "555-1234" << "12" << true << "555-1234 x12" << "";
    QTest::newRow("numeric after blanks") << "555-1234" << "   12     " << true << "555-1234 x12" << "";
    QTest::newRow("x12") << "555-1234" << "x12" << true << "555-1234 x12" << "";
    QTest::newRow("X12") << "555-1234" << "X12" << true << "555-1234 X12" << "";
    QTest::newRow("word names the kind") << "555-1234" << "Home" << true << "555-1234" << "Home";
    QTest::newRow("word after blanks") << "555-1234" << "  Work    " << true << "555-1234" << "Work";
    QTest::newRow("blank number drops extension") << "              " << "12" << false << "" << "";
    QTest::newRow("blank number drops kind") << "" << "Home" << false << "" << "";
    // clang-format on
}

void TestConversion::phoneFromNumberAndExtension()
{
    QFETCH(QString, number);
    QFETCH(QString, extension);
    QFETCH(bool, made);
    QFETCH(QString, phone);
    QFETCH(QString, type);
    // No value when the number is blank. Phones built from a number and an extension come out with
    // fax false in every row here.
    const std::optional<ConvertedPhone> built = buildPhone(number, extension);
    QCOMPARE(built.has_value(), made);
    if (built) {
        QCOMPARE(built->phone, phone);
        QCOMPARE(built->phoneType, type);
        QVERIFY(!built->fax);
    }
}

// A source is accepted by extension in either case, but only if its content matches that
// extension. A TopSpeed file named .dat is refused, and so is a DAT whose field layout differs.
void TestConversion::source_data()
{
    // clang-format off
    QTest::addColumn<QString>("write");  // dat, tps, other (another program's DAT) or none
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");     // -1: refused
    QTest::newRow("DAT") << "dat" << "Rolodex.dat" << int(OldFormat::Dat);
    QTest::newRow("DAT in capitals") << "dat" << "ROLODEX.DAT" << int(OldFormat::Dat);
    QTest::newRow("TopSpeed") << "tps" << "Rolodex.tps" << int(OldFormat::Tps);
    QTest::newRow("TopSpeed named .dat") << "tps" << "Rolodex.dat" << -1;
    QTest::newRow("another program's DAT") << "other" << "Stock.dat" << -1;
    QTest::newRow("other extension") << "dat" << "Rolodex.txt" << -1;
    QTest::newRow("missing") << "none" << "Rolodex.dat" << -1;
    // clang-format on
}

void TestConversion::source()
{
    QFETCH(QString, write);
    QFETCH(QString, name);
    QFETCH(int, format);
    TempWorkDir dir;
    const QString path = dir.file(name);
    const OldCards cards{OldCard::named("Alice")};
    // Only field 4's label differs from the default layout, and that alone makes the check refuse
    // the file as another program's DAT.
    OldLayout other;
    other.fields[4].label = "PRICE";
    if (write == QLatin1String("dat"))
        QVERIFY(writeDat(path, cards));
    else if (write == QLatin1String("tps"))
        QVERIFY(writeTps(path, cards));
    else if (write == QLatin1String("other"))
        QVERIFY(writeDat(path, cards, other));
    QString why;
    // found holds the format when the file is accepted; otherwise why receives the reason.
    const std::optional<OldFormat> found = checkConversionSource(path, &why);
    QCOMPARE(found ? int(*found) : -1, format);
    // On acceptance, oldCardFilePath returns the path that was just checked, which shows the check
    // records it per format.
    if (found)
        QCOMPARE(oldCardFilePath(*found), path);
    else
        QVERIFY(!why.isEmpty());
}

// expected lists the data file as convertedContents prints it. Card lines start with a name and
// phone lines with two blanks. nameless, unlisted and skipped are the tally counts the conversion
// must report.
void TestConversion::convertsFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<OldCards>("cards");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("nameless");
    QTest::addColumn<int>("unlisted"); // no name and no contact: no tab lists them
    QTest::addColumn<int>("skipped");

    // The trailing blanks of the name are trimmed. The extension "Home" of the second phone
    // becomes its type, and the fax gets the type FAX. Every phone shows a single blank as its
    // priority, and the notes stay empty.
    OldCard full = card("Smith Co.   ", "555-1234", "12", "555-9999", "Home", "555-0000", "Ann Smith");
    full.fields[1] = "1 Main St";
    full.fields[2] = "Suite 2";
    full.fields[3] = "Springfield";
    const QStringList fullLines{"Smith Co.|1 Main St|Suite 2|Springfield|Ann Smith|", "  555-1234 x12|| ",
                                "  555-9999|Home| ", "  555-0000|FAX| "};
    addFormatRows("every field", [&](QTestData &row) { row << OldCards{full} << fullLines << 0 << 0 << 0; });
    addFormatRows("fax only", [&](QTestData &row) {
        // The extension 12 belongs to a blank number and is dropped, so the fax is the only phone.
        row << OldCards{card("Fax Ltd", "", "12", "", "", "555-7777")}
            << QStringList{"Fax Ltd|||||", "  555-7777|FAX| "} << 0 << 0 << 0;
    });
    addFormatRows("no numbers", [&](QTestData &row) {
        // Extensions without numbers give no phones at all.
        row << OldCards{card("Quiet", "", "Home", "", "x9", "")} << QStringList{"Quiet|||||"} << 0 << 0 << 0;
    });

    // Named ones in name order first, then the blank-named ones in stored order; a record
    // blank in every field is left out, a deleted one never seen.
    OldCard addressOnly = OldCard::named("");
    addressOnly.fields[1] = "2 Elm St";
    OldCard deleted = OldCard::named("Zed");
    deleted.deleted = true;
    // Outcome: Alice and bob first, by name. Then, in stored order, the amy-contact card, the
    // address-only card and the note-only card (nameless 3, of which 2 have no contact, so
    // unlisted 2). "   " is blank in every field (skipped 1); the deleted Zed is not counted
    // anywhere.
    const OldCards mixed{card("bob", "1", "", "", "", ""),
                         card("", "2", "", "", "", "", "amy"),
                         OldCard::named("Alice"),
                         OldCard::named("   "),
                         deleted,
                         addressOnly,
                         OldCard::named("", "", "only a note")};
    addFormatRows("blank names after the named", [&](QTestData &row) {
        row << mixed << QStringList{"Alice|||||", "bob|||||",      "  1|| ",          "||||amy|",
                                    "  2|| ",     "|2 Elm St||||", "|||||only a note"}
            << 3 << 2 << 1;
    });
    // An old file with no records converts to nothing and counts nothing.
    addFormatRows("empty old file", [&](QTestData &row) { row << OldCards{} << QStringList{} << 0 << 0 << 0; });
}

void TestConversion::convertsFile()
{
    QFETCH(int, format);
    QFETCH(OldCards, cards);
    QFETCH(QStringList, expected);
    QFETCH(int, nameless);
    QFETCH(int, unlisted);
    QFETCH(int, skipped);

    TempWorkDir dir;
    ScriptedPresenter presenter;
    const auto old = checkConversionSource(writeOld(dir, OldFormat(format), cards));
    QVERIFY(old);
    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    OldCardFiles sources;
    {
        // The conversion lives in this block so that it is destroyed before the contents and the
        // source's open count are checked.
        OldCardFileConversion conversion(files, sources, *old);
        QCOMPARE(conversion.open(), Level::Benign);
        // Starts at 1 because the final convertNext, the one returning false, is not counted
        // inside the loop.
        int batches = 1;
        while (conversion.convertNext(2)) // batches that end inside each phase
            ++batches;
        const OldCardFileConversion::Tally &tally = conversion.tally();
        QVERIFY(conversion.isFinished());
        QVERIFY(!conversion.isStopped());
        QCOMPARE(tally.processed, tally.toProcess); // the progress reaches its end
        // Converted cards are the expected lines that do not start with a blank; phones are those
        // starting with two blanks.
        QCOMPARE(tally.converted, qint64(expected.filter(QRegularExpression("^[^ ]")).size()));
        QCOMPARE(tally.failed, 0);
        QCOMPARE(tally.nameless, nameless);
        QCOMPARE(tally.skipped, skipped);
        QCOMPARE(tally.phones, qint64(expected.filter(QRegularExpression("^  ")).size()));
        // With at most 2 old records a batch, the number of calls must be at least half of
        // toProcess.
        QVERIFY(batches >= int(tally.toProcess / 2));
        // In these rows nothing fails, so the end message exists only when some card has no name.
        QCOMPARE(conversion.endMessage().isEmpty(), nameless == 0);
        if (nameless > 0)
            QVERIFY(conversion.endMessage().contains(QStringLiteral("%1 cards have no name").arg(nameless)));
        QCOMPARE(tally.unlisted, unlisted);
        QCOMPARE(
            conversion.endMessage().contains(QStringLiteral("%1 of them have no contact person either: they are "
                                                            "in the file, but no tab of the phone book lists them.")
                                                 .arg(unlisted)),
            unlisted > 0);
    }
    QCOMPARE(convertedContents(files), expected);
    // The presenter made at the start would have caught any message shown during the conversion.
    QCOMPARE(presenter.count(), 0); // no message at the end of a clean conversion
    // Once the conversion is gone, the source file it opened through sources is no longer open.
    QCOMPARE(sources.file(*old).openCount(), 0);
    files.phoneRelations().close();
}

// The note is 58 n's, two blanks and "rest of the note   ". DAT cuts it at 60, where the two
// blanks end the first line and are trimmed, then trims the second line. TopSpeed keeps the note
// as it is, trailing blanks included.
void TestConversion::notesByFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("DAT reflowed") << int(OldFormat::Dat) << QString(58, u'n') + CRLF + "rest of the note";
    QTest::newRow("TopSpeed copied") << int(OldFormat::Tps) << QString(58, u'n') + "  rest of the note   ";
}

void TestConversion::notesByFormat()
{
    QFETCH(int, format);
    QFETCH(QString, expected);
    TempWorkDir dir;
    const auto old = checkConversionSource(
        writeOld(dir, OldFormat(format), {OldCard::named("Noted", {}, QString(58, u'n') + "  rest of the note   ")}));
    QVERIFY(old);
    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *old);
    QCOMPARE(conversion.open(), Level::Benign);
    // One batch of 10 covers the single card, so the first call already reports that nothing is
    // left.
    QVERIFY(!conversion.convertNext(10));
    QCOMPARE(convertedContents(files), QStringList{"Noted|||||" + expected});
    files.phoneRelations().close();
}

void TestConversion::failedAddsAreReportedAndCounted_data()
{
    QTest::addColumn<int>("format");
    addFormatRows("failures", [](QTestData &) {});
}

void TestConversion::failedAddsAreReportedAndCounted()
{
    // A failing add shows the file layer's message, then the conversion's own (for either
    // source; none of its own for a fax); the conversion goes on and counts the failure.
    QFETCH(int, format);
    TempWorkDir dir;
    ScriptedPresenter presenter;
    // Each message is answered with the number of '|'-separated entries in its buttons text.
    presenter.onPresent([&](const MessageRequest &request) { presenter.answerNext(request.buttons.count(u'|') + 1); });
    const auto old = checkConversionSource(
        writeOld(dir, OldFormat(format),
                 {card("Refused", "555-1", "", "", "", ""), card("Bob", "555-FAIL", "", "555-2", "", ""),
                  card("Carl", "", "", "", "", "555-FAIL"), card("Dora", "555-3", "", "", "", "")}));
    QVERIFY(old);
    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    // The triggers refuse the card named Refused and any phone "555-FAIL". They are added after
    // the files are opened, and they turn the inserts into failures that the file layer reports.
    QVERIFY(RawSql().exec("CREATE TRIGGER refuseCard BEFORE INSERT ON Name WHEN NEW.NAME = 'Refused' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END; "
                          "CREATE TRIGGER refusePhone BEFORE INSERT ON Phone WHEN NEW.PHONE = '555-FAIL' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *old);
    QCOMPARE(conversion.open(), Level::Benign);
    while (conversion.convertNext(10)) {}
    QVERIFY(conversion.isFinished());
    // Cards go in name order: Bob, Carl, Dora, Refused. Bob's failed phone gives a file message
    // and the conversion's own; Carl's fax gives only the file message. Dora adds nothing, and
    // Refused gives both kinds last.
    QCOMPARE(presenter.titles(),
             (QStringList{"Record Insert Error", "", "Record Insert Error", "Record Insert Error", ""}));
    QCOMPARE(presenter.shown().at(1).text, QString("Error while inserting Bob Phone: 555-FAIL"));
    QCOMPARE(presenter.shown().at(4).text, QString("Error while inserting:Refused"));
    const OldCardFileConversion::Tally &tally = conversion.tally();
    // Only Dora converts fully. The 3 phones written are 555-2, 555-3 and Refused's 555-1.
    QCOMPARE(tally.converted, 1);
    QCOMPARE(tally.failed, 3);
    QCOMPARE(tally.phones, 3);
    const QString end = conversion.endMessage();
    // The end message joins its parts with '|'.
    QVERIFY2(end.startsWith("1 of the 4 old cards was converted.|3 could not be converted completely"),
             qPrintable(end));
    // The phones of the card that could not be written stay with its numbered blank card.
    QCOMPARE(convertedContents(files),
             (QStringList{"Bob|||||", "  555-2|| ", "Carl|||||", "Dora|||||", "  555-3|| ", "|||||", "  555-1|| "}));
    files.phoneRelations().close();
}

void TestConversion::anotherStationAddsBetweenBatches()
{
    // A batch numbers on from the file's last numbers, read when its transaction starts: what
    // another station added before then is never numbered over.
    TempWorkDir dir;
    ScriptedPresenter presenter;
    // A, B and C are named, so they convert in that order, one a batch.
    const auto old = checkConversionSource(
        writeOld(dir, OldFormat::Tps,
                 {card("A", "1", "", "", "", ""), card("B", "2", "", "", "", ""), card("C", "3", "", "", "", "")}));
    QVERIFY(old);
    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *old);
    QCOMPARE(conversion.open(), Level::Benign);
    // The first batch converts A as card 1 with phone 1 and reports that more is left.
    QVERIFY(conversion.convertNext(1));
    // Another station's card 2 and phone 2 are written between batches, straight into the tables.
    QVERIFY(RawSql().exec(
        "INSERT INTO Name (CARDID, NAME, VERSION, NAME_KEY, CONTACT_KEY) VALUES (2, 'Station', 1, 'station', ''); "
        "INSERT INTO Phone (PHONEID, CARDID, PHONE, VERSION, PRIORITY_KEY) VALUES (2, 2, 'S', 1, ' ')"));
    // B and C are then numbered after the station's rows: cards 3 and 4, phones 3 and 4.
    while (conversion.convertNext(1)) {}
    QCOMPARE(conversion.tally().converted, 3);
    QCOMPARE(conversion.tally().failed, 0);
    QCOMPARE(presenter.count(), 0);
    // Listed in card-number order, which puts Station between A and B.
    QCOMPARE(convertedContents(files),
             (QStringList{"A|||||", "  1|| ", "Station|||||", "  S|| ", "B|||||", "  2|| ", "C|||||", "  3|| "}));
    QCOMPARE(RawSql().value("SELECT group_concat(PHONEID) FROM Phone"), QString("1,2,3,4"));
    files.phoneRelations().close();
}

// The window's closing message says what a damaged old file kept back.
void TestConversion::damagedOldFileIsToldAtTheEnd()
{
    TempWorkDir dir;
    ScriptedPresenter presenter;
    OldCards cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back(OldCard::named(QStringLiteral("Card %1").arg(i, 3, 10, QLatin1Char('0'))));
    const QString path = writeOld(dir, OldFormat::Dat, cards);
    // Cutting the file short leaves fewer records readable than its header promises.
    QVERIFY(QFile(path).resize(12828)); // its header still counts 300 records
    const auto old = checkConversionSource(path);
    QVERIFY(old);
    ThreadFiles files;
    QCOMPARE(files.phoneRelations().open(), Level::Benign);
    OldCardFiles sources;
    OldCardFileConversion conversion(files, sources, *old);
    QCOMPARE(conversion.open(), Level::Benign);
    while (conversion.convertNext(100)) {}
    const qint64 lost = conversion.tally().unreadable;
    QVERIFY(lost > 0);
    // Every record the header counts is either converted or counted as unreadable.
    QCOMPARE(conversion.tally().converted + lost, 300);
    QVERIFY2(conversion.endMessage().contains(
                 QStringLiteral("The old file is damaged: %1 of its records could not be read").arg(lost)),
             qPrintable(conversion.endMessage()));
    files.phoneRelations().close();
}

// The conversion layer needs no widgets, so a core application runs these tests.
QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
