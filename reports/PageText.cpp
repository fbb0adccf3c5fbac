/*
 * Recovers plain text from drawn pages. pageTextLines groups a page's text items into rows by
 * baseline and places each row's pieces in character columns by horizontal position.
 * writePagesText writes those lines for each requested page through a QSaveFile, with pages parted
 * by form feeds.
 */
#include "PageText.h"
#include "data/FileTarget.h"

#include "PageList.h"

#include <QSaveFile>
#include <QTextStream>
#include <algorithm>

namespace norva {

namespace {

// Thousandths of an inch per character column of the text output.
constexpr double ColumnWidth = 70;
// Texts whose baselines lie closer than this share a line of the output.
constexpr double SameLine = 60;

} // namespace

QStringList pageTextLines(const Page &page)
{
    // Only text items with visible characters count, since blank ones would add empty columns.
    QList<const PageItem *> texts;
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Text && !item.text.trimmed().isEmpty())
            texts.append(&item);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const PageItem *a, const PageItem *b) { return a->baseline < b->baseline; });

    // Columns are measured from the leftmost text on the page, not from the paper's edge; with no
    // text this value goes unused.
    double left = 1e9;
    for (const PageItem *item : texts)
        left = qMin(left, item->rect.x());

    QStringList lines;
    for (qsizetype i = 0; i < texts.size();) {
        const double baseline = texts.at(i)->baseline;
        qsizetype end = i;
        // A row is every text whose baseline lies less than 60 thousandths below the row's first
        // one. Baselines 1000, 1040 and 1070 give one row of the first two, and 1070 starts the
        // next.
        while (end < texts.size() && texts.at(end)->baseline - baseline < SameLine)
            ++end;
        QList<const PageItem *> row(texts.begin() + i, texts.begin() + end);
        std::stable_sort(row.begin(), row.end(),
                         [](const PageItem *a, const PageItem *b) { return a->rect.x() < b->rect.x(); });
        QString line;
        for (const PageItem *item : row) {
            // A text 700 thousandths right of the leftmost one goes to column 700 / 70 = 10.
            const int column = qRound((item->rect.x() - left) / ColumnWidth);
            // When earlier text already reaches the column, one space separates the pieces so they
            // never run together; otherwise the line is padded out to the column.
            if (!line.isEmpty() && line.size() >= column)
                line += QLatin1Char(' ');
            else
                line = line.leftJustified(column, QLatin1Char(' '));
            line += item->text;
        }
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        lines.append(line);
        i = end;
    }
    return lines;
}

bool writePagesText(const PageList &pages, const QList<int> &order, const QString &path, QString *error)
{
    if (!isRegularOrAbsent(path)) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream out(&file);
    for (qsizetype i = 0; i < order.size(); ++i) {
        Page page;
        if (!pages.read(order.at(i), &page)) {
            *error = pages.error();
            return false;
        }
        // The form feed goes between pages, with none after the last.
        if (i > 0)
            out << '\f';
        for (const QString &line : pageTextLines(page))
            out << line << '\n';
    }
    out.flush();
    // The stream is flushed first so any write error shows in its status before commit renames the
    // file into place.
    if (out.status() != QTextStream::Ok || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace norva
