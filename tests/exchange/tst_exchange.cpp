#include "SharedInput.h"
#include "FatalRecorder.h"
#include "ScriptedPresenter.h"
#include "TempWorkDir.h"

#include "OldPhoneBookWriter.h"

#include "data/ThreadFiles.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/OldPhoneBook.h"
#include "exchange/PhoneBookTransfer.h"
#include "exchange/StartupImport.h"
#include "exchange/VCardWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace norva;
using namespace norva::test;

namespace {

const QString fixtures = QStringLiteral(NORVA_EXCHANGE_DATA);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A card as one line, phones as "number/type/priority", for comparing whole cards at once.
QString show(const ExchangeCard &c, bool numbers = false)
{
    QStringList phones;
    for (const PhoneRecord &p : c.phones)
        phones << QStringLiteral("%1/%2/%3").arg(p.phone, p.phoneType, p.priority.trimmed())
                      + (numbers ? QStringLiteral("#%1").arg(p.phoneId) : QString());
    return QStringLiteral("%1%2|%3|%4|%5|%6|%7|%8")
        .arg(numbers ? QStringLiteral("#%1 ").arg(c.card.cardId) : QString(), c.card.name, c.card.contact,
             c.card.address, c.card.address2, c.card.address3, QString(c.card.notes).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")),
             phones.join(u','));
}

QStringList shown(const std::vector<ExchangeCard> &cards, bool numbers = false)
{
    QStringList out;
    for (const ExchangeCard &c : cards)
        out << show(c, numbers);
    return out;
}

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

std::vector<OldPhoneBookCard> twoOldCards()
{
    return {{7, QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("1 Rue"), {}, QStringLiteral("Paris"), QStringLiteral("Zo\u00eb"),
             QStringLiteral("line one\r\nline two")},
            {9, QStringLiteral("Bakery"), {}, {}, {}, {}, QString(300, u'n')}};
}

} // namespace

using OldCards = std::vector<OldPhoneBookCard>;
using OldPhones = std::vector<OldPhoneBookPhone>;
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
};

void TestExchange::oldPhoneBook_data()
{
    QTest::addColumn<OldCards>("cards");
    QTest::addColumn<OldPhones>("phones");
    QTest::addColumn<QStringList>("expected"); // in the data file, with numbers
    QTest::addColumn<QString>("summary");

    QTest::newRow("cards, phones, memos, Windows-1252")
        << twoOldCards()
        << OldPhones{{7, "555-1", "FAX", "2", 20}, {7, "555-2", "HOME", "1", 21}, {9, "555-3", "", "", 22}}
        << QStringList{"#7 Caf\u00e9 \u20ac|Zo\u00eb|1 Rue||Paris|line one\\r\\nline two|555-2/HOME/1#21,555-1/FAX/2#20",
                       "#9 Bakery|||||" + QString(300, u'n') + "|555-3//#22"}
        << "2 cards and 3 phones";
    QTest::newRow("phones without a card")
        << twoOldCards() << OldPhones{{7, "555-1", "", "", 20}, {4, "555-9", "CELL", "", 30}, {12, "555-8", "", "", 31}}
        << QStringList{"#7 Caf\u00e9 \u20ac|Zo\u00eb|1 Rue||Paris|line one\\r\\nline two|555-1//#20",
                       "#9 Bakery|||||" + QString(300, u'n') + "|",
                       "#10 (phones without a card)||||||555-9/CELL/#30,555-8//#31"}
        << "3 cards and 3 phones, 2 phones without a card kept under \"(phones without a card)\"";
    QTest::newRow("cards blank in name and contact")
        << OldCards{{1, {}, "Somewhere", {}, {}, {}, {}}, {2, "Named", {}, {}, {}, {}, {}}}
        << OldPhones{{1, "555-7", "", "", 1}}
        << QStringList{"#1 ||Somewhere||||555-7//#1", "#2 Named||||||"}
        << "2 cards and 1 phones, 1 cards blank in name and contact";
    OldCards many;
    OldPhones manyPhones;
    for (int i = 1; i <= 700; ++i) {
        many.push_back({i, QStringLiteral("Card %1").arg(i), {}, {}, {}, {}, {}});
        manyPhones.push_back({i, QStringLiteral("%1").arg(i), {}, {}, i});
    }
    QTest::newRow("several pages") << many << manyPhones << QStringList{} << "700 cards and 700 phones";
}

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
    QTest::newRow("no Phone table") << norva::test::oldPhoneBook(twoOldCards(), {}, noPhones) << "has no table Phone";
    QByteArray encrypted = norva::test::oldPhoneBook(twoOldCards(), {});
    encrypted.replace(0x0E, 4, "\x12\x34\x56\x78");
    QTest::newRow("encrypted") << encrypted << "owner password";
    QTest::newRow("not TopSpeed") << QByteArray("BEGIN:VCARD\r\n") << "not a TopSpeed file";
}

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
    QCOMPARE(files.card().buffer().cardId, 10);
    files.phone().clearBuffer();
    files.phone().buffer().cardId = 10;
    QCOMPARE(files.phone().insert(), Level::Benign);
    QCOMPARE(files.phone().buffer().phoneId, 41);
    files.phone().close();
    files.card().close();
}

void TestExchange::startupOffer_data()
{
    QTest::addColumn<QString>("file");     // in the folder beside nothing else
    QTest::addColumn<bool>("declinedBefore");
    QTest::addColumn<int>("answer");       // to the question; 0: not asked
    QTest::addColumn<int>("cancelAt");     // cards done when the progress window is cancelled; 0: never
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("cardsAfter");   // in a data file; -1: there is none
    QTest::newRow("Yes") << "NorvaPBK.TPS" << false << 1 << 0 << int(StartupImport::Imported) << 600;
    QTest::newRow("any case of the name") << "norvapbk.tps" << false << 1 << 0 << int(StartupImport::Imported) << 600;
    QTest::newRow("No") << "NorvaPBK.TPS" << false << 2 << 0 << int(StartupImport::Declined) << -1;
    QTest::newRow("cancelled half-way") << "NorvaPBK.TPS" << false << 1 << 256 << int(StartupImport::Cancelled) << -1;
    QTest::newRow("declined before") << "NorvaPBK.TPS" << true << 0 << 0 << int(StartupImport::NotOffered) << -1;
    QTest::newRow("no old phone book") << "other.tps" << false << 0 << 0 << int(StartupImport::NotOffered) << -1;
    QTest::newRow("unreadable") << "@NorvaPBK.TPS" << false << 0 << 0 << int(StartupImport::Unreadable) << -1;
}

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
    const QByteArray before = readAll(dir.file(file.mid(file.startsWith(u'@') ? 1 : 0)));
    const auto progress = [&](qsizetype done, qsizetype) { return cancelAt == 0 || done < cancelAt; };
    // The progress window goes before the import's end is told.
    int toldBeforeEnd = -1;
    QCOMPARE(int(offerOldPhoneBook(dir.path(), declinedBefore, progress, [&] { toldBeforeEnd = presenter.count(); })),
             result);
    if (answer == 1)
        QCOMPARE(toldBeforeEnd, 1); // the question only
    if (answer) {
        QCOMPARE(presenter.shown().first().text,
                 QStringLiteral("A phone book of the earlier program was found in this folder (600 cards).|Import it now?"));
    }
    if (result == int(StartupImport::Imported))
        QCOMPARE(presenter.last().text, QStringLiteral("Imported 600 cards and 1 phones."));
    if (result == int(StartupImport::Unreadable))
        QVERIFY2(presenter.last().text.contains(QLatin1String("cannot be read")), qPrintable(presenter.last().text));
    // Only our data file is left beside the old one, which is unchanged.
    QStringList expected{file.mid(file.startsWith(u'@') ? 1 : 0)};
    if (cardsAfter >= 0)
        expected << "NorvaPBK.db";
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral(NORVA_SETTINGS_FILE));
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
        << QStringList{"B\u00e4ckerei Gr\u00fcn|Hans M\u00fcller|Hauptstr. 1|10115 Berlin|Germany|First line\\r\\nSecond line|"
                       "+49 170 5555/CELL/,+49 30 1234/WORK/"}
        << QList<int>{};
    QTest::newRow("3.0: folded lines, several TEL and ADR")
        << "v30.vcf"
        << QStringList{"Anna Berg||12 Long Road|LS1 4AA Leeds|UK|A note that is folded over two lines because it is "
                       "rather long, with a comma|555-0100/WORK/,555-0101/HOME/,555-0102/FAX/",
                       "Carl||||||555-0200//"}
        << QList<int>{};
    QTest::newRow("4.0: tel URIs, PREF, label")
        << "v40.vcf"
        << QStringList{"Diaz & Sons|Dora Diaz|Pier 4|Harbour Road|Port Town||+1-555-0301/WORK/,+1-555-0300/CELL TEXT/"}
        << QList<int>{};
    QTest::newRow("broken cards skipped, the rest read")
        << "broken.vcf" << QStringList{"Good One||||||", "Good Two||||||"} << QList<int>{5, 10};
}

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
        << "google.csv" << QStringList{"Frank Ode|||||\u0141\u00f3d\u017a|+44 7700 900000/Mobile/,+44 20 7946 0000/Work/"}
        << QList<int>{};
    QTest::newRow("ours: BOM, semicolons, quotes, short and long rows, a quote left open")
        << "ours-semicolon.csv"
        << QStringList{"Smith; Jones|Ann|1 \"Main\" St|||two\\r\\nlines|555-1/HOME/,555-2/FAX/", "Short row|Bob|||||",
                       "Long row||||||555-3/WORK/,555-4/CELL/", "||||||"}
        << QList<int>{7};
    QTest::newRow("one phone with a plain Type column")
        << "plain-type.csv" << QStringList{"Adams||||||555-0100/Home Phone/", "Baker||||||555-0199//"}
        << QList<int>{};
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
    QTextStream err(&errText), out(stdout);
    QCOMPARE(runExport({dir.file(file)}, out, err), 0);
    QVERIFY(QFile::rename(dir.file("NorvaPBK.db"), dir.file("old.db")));
    QFile::remove(dir.file("NorvaPBK.db-wal"));
    QFile::remove(dir.file("NorvaPBK.db-shm"));
    QCOMPARE(runImport({dir.file(file)}, out, err), 0);
    QCOMPARE(inDataFile(), before);
}

void TestExchange::exportParsesElsewhere()
{
    // A second parser, Debian's python3-vobject, reads our vCards as we meant them.
    // Debian's own interpreter first: another one on the PATH may lack Debian's modules.
    QString python;
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (!python.isEmpty() || candidate.isEmpty())
            continue;
        QProcess probe;
        probe.start(candidate, {"-c", "import vobject"});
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
    c.card.notes = QStringLiteral("line one\r\nline two, \u20ac ") + QString(200, u'x');
    PhoneRecord p;
    p.phone = QStringLiteral("555-1234 x5");
    p.phoneType = QStringLiteral("Mobile");
    p.priority = QStringLiteral("1");
    c.phones = {p, p};
    QString why;
    QVERIFY(writeExchangeFile(dir.file("a.vcf"), {c, c}, &why));
    QProcess py;
    py.start(python, {"-c", "import sys, vobject\n"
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
    QCOMPARE(said.split(u'\n').mid(0, 5),
             QStringList({"2", "Acme; \"Tools\", Inc", "['Acme; \"Tools\", Inc', 'B\u00f6b Smith']",
                          "'line one\\nline two, \u20ac " + QString(200, u'x') + "'",
                          "[('555-1234 x5', ['cell']), ('555-1234 x5', ['cell'])]"}));
}

void TestExchange::commands_data()
{
    QTest::addColumn<QString>("source");  // fixture, "@tps", "@tps-full": an old phone book, the data file holding cards
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errPart");
    QTest::newRow("vCard") << "v30.vcf" << 0 << "imported 2 cards and 4 phones";
    QTest::newRow("broken lines listed") << "broken.vcf" << 0 << "2 entries could not be read (line 5, 10)";
    QTest::newRow("old phone book") << "@tps" << 0 << "imported 2 cards and 1 phones";
    QTest::newRow("old phone book over cards") << "@tps-full" << 2 << "the data file already holds cards";
    QTest::newRow("nothing readable") << "@empty.vcf" << 2 << "no card could be read";
    QTest::newRow("unknown kind") << "@x.txt" << 2 << "not a .vcf, .csv or .tps file";
    QTest::newRow("CSV without known columns") << "@bad.csv" << 2 << "names no column";
}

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
        QVERIFY(writeOldPhoneBook(path, twoOldCards(), {{7, "555", "", "", 3}}));
        if (source == QLatin1String("@tps-full")) {
            ThreadFiles files;
            QString why;
            QVERIFY(addCards(files, std::vector<ExchangeCard>(1), false, &why));
        }
    } else if (source.startsWith(u'@')) {
        path = dir.file(source.mid(1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Foo,Bar\r\n1,2\r\n") > 0);
    }
    QString errText;
    QTextStream err(&errText), out(stdout);
    QCOMPARE(runImport({path}, out, err), status);
    QVERIFY2(errText.contains(errPart), qPrintable(errText));
    QCOMPARE(errText.count(u'\n'), 1);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
