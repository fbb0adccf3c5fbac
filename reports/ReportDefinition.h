#pragma once

#include "ReportFont.h"

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace norva {

// What a band holds. Positions and sizes in thousandths of an inch, from the band's corner.
struct ReportElement {
    enum Kind { Text, TextBox, Line, Box };
    static constexpr int Natural = -1; // a size taken from the text and its font

    Kind kind = Text;
    QString name; // "CARD:NAME", "?MEMOLINEBOX"
    int x = 0;
    int y = 0;
    int width = Natural;
    int height = Natural;
    ReportFont font;
    QString text;  // what prints, unless a field is named
    QString field; // the variable whose value prints
    Qt::Alignment alignment = Qt::AlignLeft;
    int maxLength = 0; // characters shown at most; 0 for all
    bool hidden = false;
    bool countsTowardHeight = true; // false: the element's height does not grow its band
    double penWidth = 7;            // Line and Box borders; 0 for none
    QRgb color = qRgb(0, 0, 0);
    bool filled = false;
    QRgb fill = qRgb(255, 255, 255);
};

// A band: the page form, header, footer, or a detail band printed by number.
struct ReportBand {
    int number = 0;
    QString name;
    int x = 0; // page form, header and footer: their place on the paper
    int y = 0;
    int width = 0;
    int height = 0;
    int minHeight = 0;
    int maxHeight = 0; // 0: no maximum
    ReportFont font;
    QList<ReportElement> elements;
};

// A report definition, read from its data file (JSON).
struct ReportDefinition {
    QString jobName;
    int pageWidth = 8500;
    int pageHeight = 11000;
    ReportFont font;
    ReportBand pageForm;
    ReportBand header;
    ReportBand footer;
    QRect detail; // where detail bands go
    QList<ReportBand> bands;

    // The definition in the file, or nothing with error set.
    static std::optional<ReportDefinition> load(const QString &path, QString *error);
    static std::optional<ReportDefinition> parse(const QByteArray &json, QString *error);
};

} // namespace norva
