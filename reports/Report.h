#pragma once

#include "Page.h"
#include "ReportDefinition.h"

#include <QHash>
#include <QStringList>
#include <memory>

namespace norva {

class PageList;

// An open report: lays its detail bands out on pages, one after the other, and puts every
// finished page into a page list. Bands, elements and the values of fields can be changed
// while the report runs.
class Report {
public:
    explicit Report(ReportDefinition definition);

    // The definition in the file, opened; nullptr with error set.
    static std::unique_ptr<Report> open(const QString &definitionPath, QString *error);

    QString jobName() const { return m_definition.jobName; }
    void setJobName(const QString &name) { m_definition.jobName = name; }
    int copies() const { return m_copies; }
    void setCopies(int copies) { m_copies = qMax(1, copies); }
    const ReportDefinition &definition() const { return m_definition; }

    // Preview mode: finished pages go into this list.
    void setPageList(PageList *pages) { m_pages = pages; }
    PageList *pageList() const { return m_pages; }

    // The values that elements with a field print.
    void setValue(const QString &field, const QString &value) { m_values.insert(field, value); }
    QString value(const QString &field) const { return m_values.value(field); }

    // Prints the detail band with this number below the last one; a band that does not fit
    // starts a new page. False with error() set when a page could not be written or there is
    // no such band.
    bool printBand(int number);
    // The same at a height of its own for this time, whatever the band's design says.
    bool printBand(int number, double height);
    // Ends the current page, if one is open. False with error() set when it was not written.
    bool endPage();
    int pageNumber() const { return m_pageNumber; }
    QString error() const { return m_error; }

    // Run-time access to bands (detail bands by number) and elements (by name, in any band).
    ReportBand *band(int number);
    // The number of the detail band with this name; 0 for none.
    int bandNumber(const QString &name) const;
    ReportElement *element(const QString &name);
    ReportBand *bandOf(const QString &elementName);

    // A new detail band with the next free number; answers the number.
    int createBand(int height);
    // A new text element in a band; nullptr when there is no such band.
    ReportElement *createText(int band, const QString &name, const QString &text, const QRect &geometry);

    // Text boxes: the distance between lines, the lines the box's text wraps into, line i
    // (from 1) of them. One rule wraps for drawing and for these.
    double lineHeight(const ReportElement &element) const;
    int lineCount(const ReportElement &element);
    QString lineText(const ReportElement &element, int line);

    // The height the band takes when printed now, with the lines that values too wide for
    // their elements wrap onto.
    double bandHeight(const ReportBand &band) const;
    // The lowest y a detail band may reach: the detail area ends where the footer begins.
    int detailBottom() const;

    static constexpr const char *PageNumberField = "PAGE";

    // How a text fits its element: at its font size, smaller down to 70% of it, and past
    // that wrapped at 70% onto further lines. Never cut.
    struct FittedText {
        ReportFont font;
        QStringList lines;
        double step = 0; // from one line's top to the next
    };
    static FittedText fitText(const QString &text, const ReportFont &font, double width);
    static constexpr double SmallestScale = 0.7;

private:
    // Each text element's fitted lines, and how far each element moves down because the rows
    // above it took more lines.
    struct BandLayout {
        QList<FittedText> texts; // by element index; empty lines for other kinds
        QList<double> shifts;
        double extra = 0;
    };
    BandLayout layOut(const ReportBand &band) const;
    double designedHeight(const ReportBand &band) const;
    // The width a text element's value may take: its own, or for one of natural width in a
    // detail band, up to the next element to its right on the row or the band's edge.
    double roomFor(const ReportBand &band, const ReportElement &element) const;
    QString textOf(const ReportElement &element) const;
    double elementHeight(const ReportElement &element) const;
    const QStringList &wrapped(const ReportElement &element);
    bool printBand(const ReportBand &band, double designedHeight);
    bool noSuchBand(int number);
    bool startPage();
    void draw(const ReportBand &band, double left, double top, const BandLayout &layout);
    void drawText(const ReportElement &element, double left, double top, const FittedText &fitted);
    void drawTextBox(const ReportElement &element, double left, double top);

    ReportDefinition m_definition;
    PageList *m_pages = nullptr;
    QHash<QString, QString> m_values;
    int m_copies = 1;
    int m_pageNumber = 0;
    bool m_pageOpen = false;
    double m_cursor = 0;
    int m_bandsOnPage = 0;
    Page m_page;
    QString m_error;

    struct WrapCache {
        QString text;
        ReportFont font;
        int width = -1;
        QStringList lines;
    };
    QHash<QString, WrapCache> m_wrapCache;
};

} // namespace norva
