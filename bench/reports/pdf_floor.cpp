// The floor for the reports' PDF: cairo's PDF surface drawing the same page items the report
// makes, with FreeType faces of the same Liberation fonts. The pages are made as the print
// command makes them; only the drawing (cairo's text to glyphs, the drawing, the file) is
// counted, as the process's CPU time (user+sys).
// Run in a folder with a phone book: pdf_floor (phonebook | list) OUT.pdf
// Prints: "<cpu seconds> <pages> <bytes>".

#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "reports/PhoneListReport.h"
#include "reports/PhonebookReport.h"
#include "reports/ReportGenerator.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <tuple>

using namespace norva;

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString standIn(const QString &family)
{
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("Arial Narrow"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans Narrow");
    return family;
}

class Floor {
public:
    Floor(const char *path, double widthPoints, double heightPoints)
    {
        FT_Init_FreeType(&m_library);
        m_surface = cairo_pdf_surface_create(path, widthPoints, heightPoints);
        m_cr = cairo_create(m_surface);
    }
    ~Floor()
    {
        for (auto &[key, face] : m_faces)
            cairo_font_face_destroy(face);
        FT_Done_FreeType(m_library);
    }

    void draw(const Page &page)
    {
        const double start = cpuSeconds();
        cairo_save(m_cr);
        // One unit becomes 0.072 points, so 1000 thousandths of an inch make 72 points, one inch.
        cairo_scale(m_cr, 0.072, 0.072); // thousandths of an inch
        for (const PageItem &item : page.items) {
            // The colour is set from each item before its kind is drawn, so a line or box border
            // uses the item's own colour.
            cairo_set_source_rgb(m_cr, qRed(item.color) / 255.0, qGreen(item.color) / 255.0, qBlue(item.color) / 255.0);
            switch (item.kind) {
            case PageItem::Text: {
                const ReportFont &font = page.fonts.at(item.font);
                cairo_set_font_face(m_cr, face(font));
                // Converts the font's point size into the scaled units: a 9-point font gives 125
                // units, which the scale above turns back into 9 points.
                cairo_set_font_size(m_cr, font.size * 1000 / 72);
                const QByteArray utf8 = item.text.toUtf8();
                cairo_glyph_t *glyphs = nullptr;
                int count = 0;
                // Shapes the text into glyphs placed from the item's left edge on its baseline;
                // cairo allocates the array, and `cairo_glyph_free` releases it.
                cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(m_cr), item.rect.x(), item.baseline,
                                                 utf8.constData(), int(utf8.size()), &glyphs, &count, nullptr, nullptr,
                                                 nullptr);
                cairo_show_glyphs(m_cr, glyphs, count);
                cairo_glyph_free(glyphs);
                break;
            }
            case PageItem::Line:
                cairo_set_line_width(m_cr, item.penWidth);
                cairo_move_to(m_cr, item.rect.left(), item.rect.top());
                cairo_line_to(m_cr, item.rect.right(), item.rect.bottom());
                cairo_stroke(m_cr);
                break;
            case PageItem::Box:
                cairo_rectangle(m_cr, item.rect.x(), item.rect.y(), item.rect.width(), item.rect.height());
                if (item.filled) {
                    cairo_set_source_rgb(m_cr, qRed(item.fill) / 255.0, qGreen(item.fill) / 255.0,
                                         qBlue(item.fill) / 255.0);
                    // Keeps the rectangle path after filling it, so the border can still be
                    // stroked.
                    cairo_fill_preserve(m_cr);
                }
                if (item.penWidth > 0) {
                    cairo_set_line_width(m_cr, item.penWidth);
                    cairo_stroke(m_cr);
                }
                // Clears the path in every case, so a box that is neither filled nor bordered
                // leaves nothing for the next item.
                cairo_new_path(m_cr);
                break;
            }
        }
        cairo_restore(m_cr);
        cairo_show_page(m_cr);
        // Only this drawing is added to the CPU total; the report's layout of the page happens
        // before the callback and is not counted.
        m_cpu += cpuSeconds() - start;
        ++m_pages;
    }

    // Must be called before the object is destroyed, because only here is the context destroyed
    // and the PDF surface finished and released. Finishing writes the file, so that time is
    // counted too.
    void finish()
    {
        const double start = cpuSeconds();
        cairo_destroy(m_cr);
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
        m_cpu += cpuSeconds() - start;
    }
    double cpu() const { return m_cpu; }
    int pages() const { return m_pages; }

private:
    cairo_font_face_t *face(const ReportFont &font)
    {
        // Faces are cached by family, bold and italic, so fontconfig and FreeType are asked once
        // per combination.
        const auto key = std::make_tuple(font.family, font.bold, font.italic);
        auto it = m_faces.find(key);
        if (it != m_faces.end())
            return it->second;
        const QByteArray pattern = (standIn(font.family)
                                    + QStringLiteral(":weight=%1:slant=%2")
                                          .arg(font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)
                                          .arg(font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN))
                                       .toUtf8();
        FcPattern *wanted = FcNameParse(reinterpret_cast<const FcChar8 *>(pattern.constData()));
        FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, wanted, &result);
        FcChar8 *file = nullptr;
        // `file` points into `match` and is used only before `match` is destroyed.
        FcPatternGetString(match, FC_FILE, 0, &file);
        FT_Face ftFace = nullptr;
        FT_New_Face(m_library, reinterpret_cast<const char *>(file), 0, &ftFace);
        FcPatternDestroy(match);
        FcPatternDestroy(wanted);
        // The cairo face is built on the FreeType face.
        cairo_font_face_t *cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
        m_faces.emplace(key, cairoFace);
        return cairoFace;
    }

    FT_Library m_library = nullptr;
    cairo_surface_t *m_surface = nullptr;
    cairo_t *m_cr = nullptr;
    std::map<std::tuple<QString, bool, bool>, cairo_font_face_t *> m_faces;
    double m_cpu = 0;
    int m_pages = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before the arguments are checked, since the report needs Qt's fonts to measure text;
    // the offscreen platform is set only when no platform is already chosen.
    QGuiApplication app(argc, argv); // the report measures its text with Qt's fonts
    if (argc != 3) {
        std::fprintf(stderr, "usage: pdf_floor (phonebook | list) OUT.pdf\n");
        return 2;
    }
    std::unique_ptr<CardReport> kind;
    // Any first argument other than "phonebook" selects the phone list.
    if (qstrcmp(argv[1], "phonebook") == 0)
        kind = std::make_unique<PhonebookReport>();
    else
        kind = std::make_unique<PhoneListReport>();
    std::unique_ptr<Floor> floor;
    const QString out = QString::fromLocal8Bit(argv[2]);
    ThreadFiles files;
    // The page callback reaches `floor` through the reference, so `floor` must be set before the
    // generator hands over its first page.
    ReportGenerator generator(
        *kind, files, QDateTime::currentDateTime(), [](const MessageRequest &) {},
        [&](const Page &page, QString *) {
            floor->draw(page);
            return true;
        });
    // Letter, as time_pdf.sh asks of the print command.
    floor = std::make_unique<Floor>(argv[2], 612, 792);
    if (generator.openFiles() != Level::Benign)
        return 2;
    // Cards are printed in batches of 25 only when there is a first card; otherwise the report is
    // not opened here.
    if (generator.readFirst()) {
        generator.openReport();
        while (generator.printBatch(25)) {}
    }
    generator.closeFiles();
    // A report kind whose `opensAtEnd` is true opens its report here, after the files are closed.
    if (kind->opensAtEnd())
        generator.openReport();
    generator.finish(false);
    generator.endPage();
    floor->finish();
    // Prints the drawing CPU seconds, the pages drawn and the PDF's size in bytes, in that order.
    std::printf("%.2f %d %lld\n", floor->cpu(), floor->pages(), static_cast<long long>(QFileInfo(out).size()));
    return 0;
}
