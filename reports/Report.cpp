/*
 * Runs a report: printBand places detail bands one below another in the detail area and breaks to
 * a new page when a band would pass detailBottom. startPage opens each page and draws the page
 * form, header and footer. Every band is measured by layOut, which fits each text to its room, and
 * draw turns its elements into items on the open page. endPage hands that page to the page list,
 * so setPageList must come before the first band, and a final endPage is needed to write the last
 * page. Text boxes wrap through a per-name cache shared by drawing and the lineCount and lineText
 * queries.
 */
#include "Report.h"

#include "PageList.h"
#include "TextWrap.h"

#include <QMap>

// The report definitions are compiled into this static library.
static void initReportsQrc()
{
    // The macro must be used outside any namespace, hence this global helper that Report::open
    // calls.
    Q_INIT_RESOURCE(reports);
}

namespace norva {

Report::Report(ReportDefinition definition) : m_definition(std::move(definition)) {}

std::unique_ptr<Report> Report::open(const QString &definitionPath, QString *error)
{
    // A function-local static runs the comma expression once, so the resources are registered on
    // the first open only.
    static const bool resources = (initReportsQrc(), true);
    Q_UNUSED(resources);
    std::optional<ReportDefinition> definition = ReportDefinition::load(definitionPath, error);
    if (!definition)
        return nullptr;
    return std::make_unique<Report>(std::move(*definition));
}

// Searches detail bands only; createBand appends to the same list, which may invalidate the
// pointer.
ReportBand *Report::band(int number)
{
    for (ReportBand &band : m_definition.bands)
        if (band.number == number)
            return &band;
    return nullptr;
}

int Report::bandNumber(const QString &name) const
{
    for (const ReportBand &band : m_definition.bands)
        if (band.name == name)
            return band.number;
    return 0;
}

// The page form, header and footer are searched before detail bands, so a name in both resolves to
// the fixed band.
ReportBand *Report::bandOf(const QString &elementName)
{
    auto holds = [&](const ReportBand &band) {
        return std::any_of(band.elements.cbegin(), band.elements.cend(),
                           [&](const ReportElement &e) { return e.name == elementName; });
    };
    for (ReportBand *band : {&m_definition.pageForm, &m_definition.header, &m_definition.footer})
        if (holds(*band))
            return band;
    for (ReportBand &band : m_definition.bands)
        if (holds(band))
            return &band;
    return nullptr;
}

ReportElement *Report::element(const QString &name)
{
    ReportBand *band = bandOf(name);
    if (!band)
        return nullptr;
    for (ReportElement &element : band->elements)
        if (element.name == name)
            return &element;
    return nullptr;
}

// The new number is one above the highest in use and at least 1: with bands 2 and 7 it is 8, and
// with none it is 1.
int Report::createBand(int height)
{
    int number = 1;
    for (const ReportBand &band : std::as_const(m_definition.bands))
        number = qMax(number, band.number + 1);
    ReportBand band;
    band.number = number;
    band.width = m_definition.detail.width();
    band.height = height;
    band.font = m_definition.font;
    m_definition.bands.append(band);
    return number;
}

ReportElement *Report::createText(int bandNumber, const QString &name, const QString &text, const QRect &geometry)
{
    ReportBand *target = band(bandNumber);
    if (!target)
        return nullptr;
    ReportElement element;
    element.name = name;
    element.text = text;
    element.x = geometry.x();
    element.y = geometry.y();
    element.width = geometry.width();
    element.height = geometry.height();
    element.font = target->font;
    target->elements.append(element);
    return &target->elements.last();
}

double Report::lineHeight(const ReportElement &element) const
{
    return ReportMeasure::lineHeight(element.font);
}

// Keyed by element name, the cache rewraps only when width, font or text changed; the size and
// shared-data checks let an unchanged, implicitly shared string skip a character-by-character
// compare.
const QStringList &Report::wrapped(const ReportElement &element)
{
    // The overflow loop asks for every line of the same notes: wrap them once.
    WrapCache &cache = m_wrapCache[element.name];
    const QString text = textOf(element);
    // Asked again for the same notes, the text is most often the very same string.
    const bool sameText =
        cache.text.size() == text.size() && (cache.text.constData() == text.constData() || cache.text == text);
    if (cache.width != element.width || !sameText || !(cache.font == element.font)) {
        cache.text = text;
        cache.font = element.font;
        cache.width = element.width;
        cache.lines = wrapText(text, element.font, element.width);
    }
    return cache.lines;
}

int Report::lineCount(const ReportElement &element)
{
    return int(wrapped(element).size());
}

// Lines count from 1; value() answers an empty string for 0 or past the last line.
QString Report::lineText(const ReportElement &element, int line)
{
    return wrapped(element).value(line - 1);
}

// PAGE prints the current page number, any other field its set value or an empty string when none
// was set; maxLength 3 then turns "Smith" into "Smi".
QString Report::textOf(const ReportElement &element) const
{
    QString text;
    if (element.field == QLatin1String(PageNumberField))
        text = PageList::fourPositions(m_pageNumber);
    else if (!element.field.isEmpty())
        text = m_values.value(element.field);
    else
        text = element.text;
    if (element.maxLength > 0 && text.size() > element.maxLength)
        text.truncate(element.maxLength);
    return text;
}

double Report::elementHeight(const ReportElement &element) const
{
    if (element.height != ReportElement::Natural)
        return element.height;
    if (element.kind == ReportElement::Line)
        return element.penWidth;
    return ReportMeasure::lineHeight(element.font);
}

double Report::bandHeight(const ReportBand &band) const
{
    return designedHeight(band) + layOut(band).extra;
}

// The tallest of height, minHeight and each counting visible element's bottom, capped by a
// positive maxHeight: height 200 and an element at y 150 with a 120-high line give 270, and
// maxHeight 250 cuts that to 250.
double Report::designedHeight(const ReportBand &band) const
{
    double height = qMax(band.height, band.minHeight);
    for (const ReportElement &element : band.elements)
        if (element.countsTowardHeight && !element.hidden)
            height = qMax(height, element.y + elementHeight(element));
    if (band.maxHeight > 0)
        height = qMin<double>(height, band.maxHeight);
    return height;
}

// A width of 0 or less means no limit and, like a text that already fits, keeps one line at the
// given size.
Report::FittedText Report::fitText(const QString &text, const ReportFont &font, double width)
{
    FittedText fitted{font, {text}, ReportMeasure::lineHeight(font)};
    if (width <= 0 || ReportMeasure::width(font, text) <= width)
        return fitted;
    // Half-point steps keep the fonts of a page few.
    const double smallest = font.size * SmallestScale - 1e-9;
    // The tiny margin lets the half-point steps still reach 70% exactly; a 9-point font tries 8.5
    // down to 6.5, since 6.0 is under 6.3, and wraps at the last size tried if still too wide.
    for (double size = font.size - 0.5; size >= smallest; size -= 0.5) {
        fitted.font.size = size;
        if (ReportMeasure::width(fitted.font, text) <= width)
            break;
    }
    fitted.step = ReportMeasure::lineHeight(fitted.font);
    if (ReportMeasure::width(fitted.font, text) > width)
        fitted.lines = wrapText(text, fitted.font, width);
    return fitted;
}

// Only a natural-width element printing a field in a detail band gets room; other natural-width
// elements answer 0, which fitText takes as no limit. The band is recognised by address, so it
// must be the one stored in the definition.
double Report::roomFor(const ReportBand &band, const ReportElement &element) const
{
    if (element.width != ReportElement::Natural)
        return element.width;
    const bool detailBand = std::any_of(m_definition.bands.cbegin(), m_definition.bands.cend(),
                                        [&](const ReportBand &b) { return &b == &band; });
    if (!detailBand || element.field.isEmpty())
        return 0;
    // A small gap keeps a value that fills its room apart from the next column.
    constexpr int Gap = 50;
    // The edge is pulled in to 50 before the nearest visible non-line element to the right whose
    // span covers this element's top: at x 100 with a neighbour at 2000 the room is 1850.
    double right = qMax(band.width, m_definition.detail.width());
    for (const ReportElement &other : band.elements) {
        const bool onTheRow = other.y <= element.y && element.y < other.y + elementHeight(other);
        if (&other != &element && !other.hidden && other.kind != ReportElement::Line && other.x > element.x && onTheRow)
            right = qMin<double>(right, other.x - Gap);
    }
    return qMax(0.0, right - element.x);
}

// Only visible text elements with a nonzero size and a non-empty text are fitted; every other
// index keeps an empty FittedText.
Report::BandLayout Report::layOut(const ReportBand &band) const
{
    BandLayout layout;
    layout.texts.resize(band.elements.size());
    layout.shifts.fill(0, band.elements.size());
    // The extra height of each row (elements that share a top) is the most any of its texts
    // needs; every element below the row moves down by it.
    QMap<int, double> rowExtra;
    for (qsizetype i = 0; i < band.elements.size(); ++i) {
        const ReportElement &element = band.elements.at(i);
        if (element.kind != ReportElement::Text || element.hidden || element.width == 0 || element.height == 0)
            continue;
        const QString text = textOf(element);
        if (text.isEmpty())
            continue;
        layout.texts[i] = fitText(text, element.font, roomFor(band, element));
        const FittedText &fitted = layout.texts.at(i);
        if (fitted.lines.size() > 1) {
            // Rows are keyed by their top y: a text wrapped into three lines with a 150 step asks
            // 300 extra for its row.
            double &extra = rowExtra[element.y];
            extra = qMax(extra, (fitted.lines.size() - 1) * fitted.step);
        }
    }
    if (rowExtra.isEmpty())
        return layout;
    // The map is ordered by y, so each element adds the extras of rows strictly above it: one at y
    // 200 below a row at 0 needing 300 moves 300, while one at y 0 never moves.
    for (qsizetype i = 0; i < band.elements.size(); ++i)
        for (auto it = rowExtra.cbegin(); it != rowExtra.cend() && it.key() < band.elements.at(i).y; ++it)
            layout.shifts[i] += it.value();
    for (double extra : rowExtra)
        layout.extra += extra;
    return layout;
}

// The footer counts when it has a height or any element; an area from 1000, 9000 high, with a
// footer at 9500 ends at 9500.
int Report::detailBottom() const
{
    const int areaEnd = m_definition.detail.y() + m_definition.detail.height();
    const ReportBand &footer = m_definition.footer;
    return footer.height > 0 || !footer.elements.isEmpty() ? qMin(areaEnd, footer.y) : areaEnd;
}

bool Report::printBand(int number)
{
    const ReportBand *target = band(number);
    return target ? printBand(*target, designedHeight(*target)) : noSuchBand(number);
}

bool Report::printBand(int number, double height)
{
    const ReportBand *target = band(number);
    return target ? printBand(*target, height) : noSuchBand(number);
}

bool Report::noSuchBand(int number)
{
    m_error = QStringLiteral("the report has no band %1").arg(number);
    return false;
}

// The break needs a band already on the page, so a band taller than the detail area still prints
// on a fresh page instead of breaking again and again.
bool Report::printBand(const ReportBand &target, double designed)
{
    const BandLayout layout = layOut(target);
    const double height = designed + layout.extra;
    // A band that does not fit goes to a new page, unless the page is still empty.
    if (m_pageOpen && m_bandsOnPage > 0 && m_cursor + height > detailBottom() && !endPage())
        return false;
    if (!m_pageOpen && !startPage())
        return false;
    draw(target, m_definition.detail.x(), m_cursor, layout);
    m_cursor += height;
    ++m_bandsOnPage;
    return true;
}

// The page number rises before the fixed bands are laid out, so a PAGE field in them shows the new
// page, and their fields print the values set at that moment.
bool Report::startPage()
{
    if (!m_pages) {
        m_error = QStringLiteral("the report has no page list");
        return false;
    }
    ++m_pageNumber;
    m_page = Page();
    m_pageOpen = true;
    m_bandsOnPage = 0;
    m_cursor = m_definition.detail.y();
    for (const ReportBand *fixed : {&m_definition.pageForm, &m_definition.header, &m_definition.footer})
        draw(*fixed, fixed->x, fixed->y, layOut(*fixed));
    return true;
}

// With no open page there is nothing to write and the answer is true; the page is cleared whether
// or not the list took it.
bool Report::endPage()
{
    if (!m_pageOpen)
        return true;
    m_pageOpen = false;
    const bool written = m_pages->append(m_page);
    m_page = Page();
    if (!written)
        m_error = m_pages->error();
    return written;
}

// Layout entries are indexed like the band's elements, so the layout must come from this same
// band; text boxes wrap through the cache instead.
void Report::draw(const ReportBand &band, double left, double bandTop, const BandLayout &layout)
{
    for (qsizetype i = 0; i < band.elements.size(); ++i) {
        const ReportElement &element = band.elements.at(i);
        if (element.hidden)
            continue;
        const double top = bandTop + layout.shifts.at(i);
        switch (element.kind) {
        case ReportElement::Text: drawText(element, left, top, layout.texts.at(i)); break;
        case ReportElement::TextBox: drawTextBox(element, left, top); break;
        case ReportElement::Line: {
            PageItem item;
            item.kind = PageItem::Line;
            const double y = top + element.y;
            item.rect = QRectF(QPointF(left + element.x, y), QPointF(left + element.x + element.width, y));
            item.penWidth = element.penWidth;
            item.color = element.color;
            m_page.items.append(item);
            break;
        }
        case ReportElement::Box: {
            PageItem item;
            item.kind = PageItem::Box;
            item.rect = QRectF(left + element.x, top + element.y, element.width, element.height);
            item.penWidth = element.penWidth;
            item.color = element.color;
            item.filled = element.filled;
            item.fill = element.fill;
            m_page.items.append(item);
            break;
        }
        }
    }
}

// Alignment needs a positive width: centred in 1000, a 600-wide line starts 200 in. Empty lines
// draw nothing but keep their step, so lines below stay in place.
void Report::drawText(const ReportElement &element, double left, double top, const FittedText &fitted)
{
    const double ascent = ReportMeasure::ascent(fitted.font);
    const double descent = ReportMeasure::descent(fitted.font);
    const int font = m_page.fontIndex(fitted.font);
    for (qsizetype i = 0; i < fitted.lines.size(); ++i) {
        const QString &text = fitted.lines.at(i);
        if (text.isEmpty())
            continue;
        const double width = ReportMeasure::width(fitted.font, text);
        double x = left + element.x;
        if (element.width > 0 && element.alignment == Qt::AlignHCenter)
            x += (element.width - width) / 2;
        else if (element.width > 0 && element.alignment == Qt::AlignRight)
            x += element.width - width;
        PageItem item;
        item.kind = PageItem::Text;
        const double y = top + element.y + i * fitted.step;
        item.rect = QRectF(x, y, width, ascent + descent);
        item.baseline = y + ascent;
        item.font = font;
        item.text = text;
        item.color = element.font.color;
        m_page.items.append(item);
    }
}

void Report::drawTextBox(const ReportElement &element, double left, double top)
{
    const QStringList &lines = wrapped(element);
    const double step = lineHeight(element);
    const double ascent = ReportMeasure::ascent(element.font);
    const double descent = ReportMeasure::descent(element.font);
    const int font = m_page.fontIndex(element.font);
    // Only whole lines show: the first line that would not fit is the first overflow line.
    const int visible = step > 0 ? int(element.height / step) : 0;
    for (int i = 0; i < qMin<qsizetype>(visible, lines.size()); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        PageItem item;
        item.kind = PageItem::Text;
        const double y = top + element.y + i * step;
        item.rect = QRectF(left + element.x, y, ReportMeasure::width(element.font, lines.at(i)), ascent + descent);
        item.baseline = y + ascent;
        item.font = font;
        item.text = lines.at(i);
        item.color = element.font.color;
        m_page.items.append(item);
    }
}

} // namespace norva
