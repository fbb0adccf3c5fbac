#pragma once

#include "ReportFont.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace norva {

// One drawing step of a page, in thousandths of an inch from the paper's top-left corner.
struct PageItem {
    enum Kind : quint8 { Text = 0, Line = 1, Box = 2 };
    Kind kind = Text;
    // Text: left edge, top, advance width and height of the run. Line: from topLeft to
    // bottomRight. Box: the box.
    QRectF rect;
    double baseline = 0; // Text: the baseline's y
    int font = 0;        // Text: index into Page::fonts
    QString text;
    double penWidth = 0; // Line and Box: 0 draws no border
    QRgb color = qRgb(0, 0, 0);
    bool filled = false; // Box
    QRgb fill = qRgb(255, 255, 255);

    bool operator==(const PageItem &) const = default;
};

// A finished page: our own display list, re-drawn for the screen, the printer or a PDF,
// searched and turned into text. Items are drawn in order.
struct Page {
    QList<ReportFont> fonts;
    QList<PageItem> items;

    int fontIndex(const ReportFont &font);
    bool operator==(const Page &) const = default;
};

// A page as bytes and back; false with a reason for bytes that are not a whole page.
QByteArray pageBytes(const Page &page);
bool pageFromBytes(const QByteArray &bytes, Page *page, QString *error);

// Page files: a page written to and read from one file. Both answer false with a reason.
bool writePageFile(const Page &page, const QString &path, QString *error);
bool readPageFile(const QString &path, Page *page, QString *error);

} // namespace norva
