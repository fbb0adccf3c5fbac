#include "data/Collation.h"
#include "data/Records.h"

#include <QTest>

using namespace norva;

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void cutsAtCapacity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "abc" << 5 << "abc";
        QTest::newRow("exact") << "abcde" << 5 << "abcde";
        QTest::newRow("long") << "abcdefg" << 5 << "abcde";
        QTest::newRow("accented") << QString::fromUtf8("ÄÖÜäöüß") << 3 << QString::fromUtf8("ÄÖÜ");
        // a character outside the basic plane counts once and is never split
        QTest::newRow("surrogates") << QString::fromUtf8("a😀b😀") << 2 << QString::fromUtf8("a😀");
        QTest::newRow("surrogate at edge") << QString::fromUtf8("ab😀") << 2 << "ab";
    }
    void cutsAtCapacity()
    {
        QFETCH(QString, text);
        QFETCH(int, capacity);
        QFETCH(QString, expected);
        QCOMPARE(cutToCapacity(text, capacity), expected);
    }

    void fieldsAreCutToTheirCapacities()
    {
        CardRecord card;
        card.name = QString(50, 'n');
        card.contact = QString(31, 'c');
        card.notes = QString(5000, 'x');
        card.cutFields();
        QCOMPARE(card.name.size(), 40);
        QCOMPARE(card.contact.size(), 30);
        QCOMPARE(card.notes.size(), 4096);

        PhoneRecord phone;
        phone.phone = QString(40, '1');
        phone.phoneType = "FACSIMILE-LINE";
        phone.priority = "AB";
        phone.cutFields();
        QCOMPARE(phone.phone.size(), 30);
        QCOMPARE(phone.phoneType, QString("FACSIMILE-"));
        QCOMPARE(phone.priority, QString("A"));
        phone.priority.clear();
        phone.cutFields();
        QCOMPARE(phone.priority, QString(" ")); // one blank, never empty
    }

    void comparesWithoutCase_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("ascii case") << "smith" << "SMITH" << 0;
        QTest::newRow("ascii order") << "Adams" << "baker" << -1;
        QTest::newRow("prefix first") << "Smith" << "smithson" << -1;
        QTest::newRow("umlaut case") << QString::fromUtf8("ÖSTERREICH") << QString::fromUtf8("österreich") << 0;
        QTest::newRow("greek case") << QString::fromUtf8("ΣΟΦΙΑ") << QString::fromUtf8("σοφια") << 0;
        QTest::newRow("cyrillic case") << QString::fromUtf8("ИВАН") << QString::fromUtf8("иван") << 0;
        QTest::newRow("ascii before accented") << "zebra" << QString::fromUtf8("élan") << -1;
        QTest::newRow("mixed run") << QString::fromUtf8("MÜLLER") << QString::fromUtf8("müller") << 0;
    }
    void comparesWithoutCase()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compareNoCase(a, b), expected);
        QCOMPARE(compareNoCase(b, a), -expected);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
