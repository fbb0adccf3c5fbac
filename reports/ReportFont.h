#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRgb>
#include <QString>

namespace norva {

class FontAdvances;

// A font of a report as its definition names it. Arial and Arial Narrow are drawn with their
// metric-compatible stand-ins, Liberation Sans and Liberation Sans Narrow.
struct ReportFont {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    QRgb color = qRgb(0, 0, 0);

    bool operator==(const ReportFont &) const = default;

    // The font to draw with; its point size resolves against the painter's device.
    QFont toQFont() const;
};

// Measures report text in thousandths of an inch, at a printer's resolution (1200 dots per
// inch), so that the screen, the PDF and the printer see the same widths and line breaks.
class ReportMeasure {
public:
    static constexpr double Dpi = 1200;

    // The device fonts are measured on, whatever the screen is.
    static const QPaintDevice *device();

    static const QFontMetricsF &metrics(const ReportFont &font);
    // The font's kept advances, for the fonts that suit them; nullptr for others.
    static FontAdvances *advances(const ReportFont &font);
    static double width(const ReportFont &font, const QString &text);
    static double ascent(const ReportFont &font);
    static double descent(const ReportFont &font);
    // The distance from one line's top to the next in a text box.
    static double lineHeight(const ReportFont &font);
    static double fromDevice(double pixels) { return pixels * 1000.0 / Dpi; }
    static double toDevice(double thousandths) { return thousandths * Dpi / 1000.0; }
};

} // namespace norva
