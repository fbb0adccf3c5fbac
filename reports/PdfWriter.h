#pragma once

#include "Page.h"

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace norva {

class PdfFont;

// Writes pages straight into a PDF, one page at a time as they come: each text item is text in
// the file (selectable, searchable), its glyphs placed where the report's own measure put them,
// in the report's fonts embedded as subsets. The page total ("?PP?" on the pages) is a reference
// to one small object written at the end, so that no page waits for the last. Memory stays the
// same whatever the number of pages, apart from one offset for each object.
class PdfWriter {
public:
    // paperPoints: the sheet; the report's page (reportInches) is made smaller where it would
    // not fit, and centred.
    PdfWriter(QIODevice &out, QSizeF paperPoints, QSizeF reportInches, const QString &title);
    ~PdfWriter();
    PdfWriter(const PdfWriter &) = delete;
    PdfWriter &operator=(const PdfWriter &) = delete;

    bool addPage(const Page &page);
    // Writes the page total, the fonts and the file's tables. False with error() set.
    bool finish(int pageTotal);
    int pageCount() const { return int(m_pageObjects.size()); }
    QString error() const { return m_error; }

private:
    struct Glyphs;
    struct TotalForm {
        int object = 0;
        int font = 0;
        double size = 0;
        QString suffix;
    };

    int newObject();
    void beginObject(int number);
    void write(const QByteArray &bytes) { m_buffer += bytes; }
    void write(const char *text) { m_buffer += text; }
    bool flush();
    void writeStream(int number, const QByteArray &dictionary, const QByteArray &data);
    QByteArray deflated(const QByteArray &data);

    PdfFont *fontFor(const ReportFont &font, int *index);
    int fontIndex(const QRawFont &raw);
    void showText(QByteArray &content, const PageItem &item, const ReportFont &font);
    void showGlyphs(QByteArray &content, double size, const Glyphs &glyphs);
    void layOutText(const ReportFont &font, const QString &text, std::vector<Glyphs> *runs);
    int totalForm(int font, double size, const QString &suffix);
    void writeFont(int index);

    QIODevice &m_out;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
    QSizeF m_paper;
    double m_scale = 1;
    QPointF m_corner;
    QString m_title;

    std::vector<qint64> m_offsets; // by object number, 0 unused
    std::vector<int> m_pageObjects;
    int m_resources = 0;

    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    QHash<QString, int> m_fontByKey;
    // The fonts of the report's fonts, by their measure key, found without a hash lookup.
    struct KnownFont {
        ReportFont font;
        int index = -1;
    };
    std::vector<KnownFont> m_known;
    std::vector<int> m_fontObjects;
    std::vector<TotalForm> m_totals;

    struct Deflate;
    std::unique_ptr<Deflate> m_deflate;
    QByteArray m_content;
    std::unique_ptr<std::vector<Glyphs>> m_runs; // the runs of the text being shown
};

} // namespace norva
