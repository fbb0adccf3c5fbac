#pragma once

#include "data/ThreadFiles.h"
#include "reports/CardReport.h"
#include "reports/PageList.h"
#include "reports/PageRenderer.h"
#include "reports/ReportGenerator.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempWorkDir.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <numeric>

namespace norva::test {

// A phone book in a temporary folder, filled card by card.
struct ReportBook {
    TempWorkDir dir;
    ScriptedPresenter presenter;
    ThreadFiles files;
    ReportBook() { QCOMPARE(files.cardRelations().open(), Level::Benign); }
    ~ReportBook() { files.cardRelations().close(); }

    qint32 addCard(const QString &name, const QString &notes = {}, const QString &contact = {},
                   const QStringList &address = {})
    {
        CardFile &card = files.card();
        card.clearBuffer();
        card.buffer().name = name;
        card.buffer().contact = contact;
        card.buffer().notes = notes;
        card.buffer().address = address.value(0);
        card.buffer().address2 = address.value(1);
        card.buffer().address3 = address.value(2);
        if (card.insert() != Level::Benign)
            return 0;
        return card.buffer().cardId;
    }
    qint32 addPhone(qint32 cardId, const QString &number, const QString &type = {},
                    const QString &priority = QStringLiteral(" "))
    {
        PhoneFile &phone = files.phone();
        phone.clearBuffer();
        phone.buffer().cardId = cardId;
        phone.buffer().phone = number;
        phone.buffer().phoneType = type;
        phone.buffer().priority = priority;
        if (phone.insert() != Level::Benign)
            return 0;
        return phone.buffer().phoneId;
    }
};

// A whole run without a window: every card, then the report's end work and the page total.
inline std::unique_ptr<ReportGenerator> generate(CardReport &kind, ThreadFiles &files,
                                                 const QDateTime &start = QDateTime(QDate(2026, 12, 12), QTime(19, 48)))
{
    auto generator =
        std::make_unique<ReportGenerator>(kind, files, start, [](const MessageRequest &r) { presentMessage(r); });
    if (generator->openFiles() != Level::Benign)
        return nullptr;
    if (generator->readFirst()) {
        generator->openReport();
        while (generator->printBatch(25)) {}
    }
    if (kind.opensAtEnd())
        generator->openReport();
    generator->finish(false);
    generator->endPage();
    generator->pages().fillInPageTotal();
    return generator;
}

// A word of a PDF as poppler's pdftotext -bbox reads it: positions in points.
struct PdfWord {
    int page = 0; // from 1
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline QList<PdfWord> readPdfWords(const QString &pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    static const QRegularExpression token(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        words.append({page, text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble()});
    }
    return words;
}

// The size of each page of a PDF, in points.
inline QList<QSizeF> readPdfPageSizes(const QString &pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    static const QRegularExpression page(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    QList<QSizeF> sizes;
    for (auto it = page.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

inline QList<int> allPages(const PageList &pages)
{
    QList<int> order(pages.count());
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// The words of the report's pages as a PDF, read back.
inline QList<PdfWord> pdfWordsOf(const PageList &pages, const QString &folder)
{
    const QString path = folder + QStringLiteral("/report.pdf");
    QString error;
    if (!writePdf(pages, allPages(pages), QSizeF(8.5, 11), QStringLiteral("test"), path, &error)) {
        qWarning() << error;
        return {};
    }
    return readPdfWords(path);
}

inline double points(double thousandths)
{
    return thousandths * 72.0 / 1000.0;
}

// The texts of a page by line of print: each row holds the texts whose tops lie within a few
// thousandths, keyed by their left edge (rounded).
struct PrintedRow {
    double top = 0;
    QMap<int, QString> texts;
    QString at(int x) const
    {
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            if (qAbs(it.key() - x) <= 2)
                return it.value();
        return {};
    }
};

inline QList<PrintedRow> printedRows(const Page &page, double fromTop, double toTop)
{
    QList<const PageItem *> texts;
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Text && item.rect.top() >= fromTop && item.rect.top() < toTop)
            texts << &item;
    std::stable_sort(texts.begin(), texts.end(), [](auto a, auto b) { return a->rect.top() < b->rect.top(); });
    QList<PrintedRow> rows;
    for (const PageItem *item : texts) {
        if (rows.isEmpty() || item->rect.top() - rows.last().top > 5)
            rows.append(PrintedRow{item->rect.top(), {}});
        rows.last().texts.insert(qRound(item->rect.left()), item->text);
    }
    return rows;
}

// The texts of a page in columns, given by their left edges on the paper (the last column
// ends at `end`), each column's texts from top to bottom. A text left of the first column or
// that reaches past its column's end lands in `strays`.
struct PageColumns {
    QList<QList<const PageItem *>> columns;
    QStringList strays;
};

inline PageColumns columnsOf(const Page &page, const QList<int> &lefts, int end, double fromTop, double toTop)
{
    PageColumns result;
    result.columns.resize(lefts.size());
    for (const PageItem &item : page.items) {
        if (item.kind != PageItem::Text || item.rect.top() < fromTop || item.rect.top() >= toTop)
            continue;
        qsizetype column = lefts.size() - 1;
        while (column >= 0 && item.rect.left() < lefts.at(column) - 1)
            --column;
        const int right = column + 1 < lefts.size() ? lefts.at(column + 1) : end;
        if (column < 0 || item.rect.right() > right + 1)
            result.strays << item.text;
        else
            result.columns[column] << &item;
    }
    for (auto &column : result.columns)
        std::stable_sort(column.begin(), column.end(), [](auto a, auto b) { return a->baseline < b->baseline; });
    return result;
}

// A column's texts run together, and whether any two lines of it come closer than the lower
// one's line height (overprint).
inline QString columnText(const QList<const PageItem *> &column, const Page &page, bool *overprints)
{
    QString text;
    for (qsizetype i = 0; i < column.size(); ++i) {
        text += column.at(i)->text;
        if (i > 0
            && column.at(i)->baseline - column.at(i - 1)->baseline
                < 0.8 * ReportMeasure::lineHeight(page.fonts.at(column.at(i)->font)))
            *overprints = true;
    }
    return text;
}

inline Page pageOf(const PageList &pages, int index)
{
    Page page;
    if (!pages.read(index, &page))
        qWarning() << pages.error();
    return page;
}

} // namespace norva::test
