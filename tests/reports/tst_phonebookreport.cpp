#include "ReportFixture.h"
#include "reports/PhonebookReport.h"
#include "reports/PageText.h"

using namespace norva;
using namespace norva::test;

class TestPhonebookReport : public QObject {
    Q_OBJECT
private slots:
    void probe()
    {
        ReportBook book;
        const qint32 a = book.addCard(QStringLiteral("Adams"), QStringLiteral("Some notes here"), QStringLiteral("Ann"), {"1 Main St", "Springfield", "USA"});
        book.addPhone(a, "555-0101", "HOME", "A");
        book.addPhone(a, "555-0102", "FAX", " ");
        PhonebookReport kind;
        auto gen = generate(kind, book.files);
        QVERIFY(gen);
        QCOMPARE(gen->pages().count(), 1);
        Page page;
        QVERIFY(gen->pages().read(0, &page));
        qDebug().noquote() << pageTextLines(page).join("\n");
        const auto words = pdfWordsOf(gen->pages(), book.dir.path());
        for (const auto &w : words)
            qDebug() << w.text << w.xMin << w.yMin << w.xMax << w.yMax;
        gen->pages().fillInPageTotal();
        QString error;
        QVERIFY(writePdf(gen->pages(), allPages(gen->pages()), QSizeF(8.5, 11), "t", "/tmp/probe.pdf", &error));
    }
};

QTEST_MAIN(TestPhonebookReport)
#include "tst_phonebookreport.moc"
