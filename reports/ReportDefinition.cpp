/*
 * Reads a report definition from JSON: load opens the file and prefixes its path to any error, and
 * parse reads the report settings, page form, header, footer, detail area and numbered detail
 * bands through Reader. Fonts cascade from report to band to element, each level overriding only
 * the keys it holds. Reader keeps only the first fault while reading goes on to the end, and parse
 * then answers nothing if any fault was recorded, with a message naming the place, such as "band
 * 2, element 3".
 */
#include "ReportDefinition.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace norva {

namespace {

// Reading stops at the first fault; the fault names where it is.
struct Reader {
    // Empty while no fault has been found.
    QString error;

    // Later faults leave the first message in place.
    bool fail(const QString &where, const QString &what)
    {
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(where, what);
        return false;
    }

    // An absent key keeps the fallback; an unreadable colour records a fault, and the answer past
    // that point only lets reading continue.
    QRgb color(const QJsonObject &o, const QString &key, QRgb fallback, const QString &where)
    {
        if (!o.contains(key))
            return fallback;
        const QColor c = QColor::fromString(o.value(key).toString());
        if (!c.isValid())
            fail(where, QStringLiteral("bad colour in \"%1\"").arg(key));
        return c.rgb();
    }

    // Without a font object the inherited font stands. Family, size and colour inherit when
    // missing, but bold and italic fall back to false, so a band font giving only a size is plain
    // even under a bold report font.
    ReportFont font(const QJsonObject &o, const ReportFont &inherited, const QString &where)
    {
        if (!o.contains(QLatin1String("font")))
            return inherited;
        const QJsonObject f = o.value(QLatin1String("font")).toObject();
        ReportFont font = inherited;
        font.family = f.value(QLatin1String("family")).toString(inherited.family);
        font.size = f.value(QLatin1String("size")).toDouble(inherited.size);
        font.bold = f.value(QLatin1String("bold")).toBool(false);
        font.italic = f.value(QLatin1String("italic")).toBool(false);
        font.color = color(f, QStringLiteral("color"), inherited.color, where);
        if (font.size <= 0)
            fail(where, QStringLiteral("font size must be above 0"));
        return font;
    }

    ReportElement element(const QJsonObject &o, const ReportFont &inherited, const QString &where)
    {
        static const QStringList kinds{QStringLiteral("text"), QStringLiteral("textbox"), QStringLiteral("line"),
                                       QStringLiteral("box")};
        ReportElement e;
        // The list's order matches the Kind enumerators, so the index is the kind; an unknown type
        // records a fault and reads as Text.
        const qsizetype kind = kinds.indexOf(o.value(QLatin1String("type")).toString(QStringLiteral("text")));
        if (kind < 0)
            fail(where, QStringLiteral("unknown element type"));
        e.kind = ReportElement::Kind(qMax<qsizetype>(kind, 0));
        e.name = o.value(QLatin1String("name")).toString();
        e.x = o.value(QLatin1String("x")).toInt();
        e.y = o.value(QLatin1String("y")).toInt();
        // A missing width or height stays Natural (-1), which the checks below reject where a kind
        // needs a size.
        e.width = o.value(QLatin1String("width")).toInt(ReportElement::Natural);
        e.height = o.value(QLatin1String("height")).toInt(ReportElement::Natural);
        e.font = font(o, inherited, where);
        e.text = o.value(QLatin1String("text")).toString();
        e.field = o.value(QLatin1String("field")).toString();
        const QString align = o.value(QLatin1String("align")).toString(QStringLiteral("left"));
        if (align == QLatin1String("center"))
            e.alignment = Qt::AlignHCenter;
        else if (align == QLatin1String("right"))
            e.alignment = Qt::AlignRight;
        else if (align != QLatin1String("left"))
            fail(where, QStringLiteral("unknown alignment"));
        e.maxLength = o.value(QLatin1String("maxLength")).toInt();
        e.hidden = o.value(QLatin1String("hidden")).toBool();
        e.countsTowardHeight = o.value(QLatin1String("countsTowardHeight")).toBool(true);
        e.penWidth = o.value(QLatin1String("pen")).toDouble(e.penWidth);
        e.color = color(o, QStringLiteral("color"), e.color, where);
        // Any fill key, even one with an unreadable colour, marks the element filled.
        e.filled = o.contains(QLatin1String("fill"));
        e.fill = color(o, QStringLiteral("fill"), e.fill, where);
        // A line needs only a width; a box or text box needs both sizes.
        if ((e.kind == ReportElement::Line || e.kind == ReportElement::Box || e.kind == ReportElement::TextBox)
            && e.width < 0)
            fail(where, QStringLiteral("needs a width"));
        if ((e.kind == ReportElement::Box || e.kind == ReportElement::TextBox) && e.height < 0)
            fail(where, QStringLiteral("needs a height"));
        return e;
    }

    ReportBand band(const QJsonObject &o, const ReportFont &inherited, const QString &where)
    {
        ReportBand b;
        // A band without a number reads as 0.
        b.number = o.value(QLatin1String("number")).toInt();
        b.name = o.value(QLatin1String("name")).toString();
        b.x = o.value(QLatin1String("x")).toInt();
        b.y = o.value(QLatin1String("y")).toInt();
        b.width = o.value(QLatin1String("width")).toInt();
        b.height = o.value(QLatin1String("height")).toInt();
        b.minHeight = o.value(QLatin1String("minHeight")).toInt();
        b.maxHeight = o.value(QLatin1String("maxHeight")).toInt();
        b.font = font(o, inherited, where);
        // Elements inherit the band's font and are named by their 1-based position in messages.
        const QJsonArray elements = o.value(QLatin1String("elements")).toArray();
        for (qsizetype i = 0; i < elements.size(); ++i)
            b.elements.append(
                element(elements.at(i).toObject(), b.font, QStringLiteral("%1, element %2").arg(where).arg(i + 1)));
        if (b.height < 0 || b.minHeight < 0 || b.maxHeight < 0)
            fail(where, QStringLiteral("heights must not be negative"));
        return b;
    }
};

} // namespace

std::optional<ReportDefinition> ReportDefinition::parse(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Malformed JSON reports the parser's message; valid JSON that is not an object, such as an
    // array, is "not a report definition".
    if (!document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a report definition");
        return std::nullopt;
    }
    const QJsonObject o = document.object();
    Reader reader;
    ReportDefinition d;
    d.jobName = o.value(QLatin1String("jobName")).toString();
    d.pageWidth = o.value(QLatin1String("pageWidth")).toInt(d.pageWidth);
    d.pageHeight = o.value(QLatin1String("pageHeight")).toInt(d.pageHeight);
    d.font = reader.font(o, d.font, QStringLiteral("report"));
    // A missing fixed band reads from an empty object, giving an empty band of height 0.
    d.pageForm = reader.band(o.value(QLatin1String("pageForm")).toObject(), d.font, QStringLiteral("page form"));
    d.header = reader.band(o.value(QLatin1String("header")).toObject(), d.font, QStringLiteral("header"));
    d.footer = reader.band(o.value(QLatin1String("footer")).toObject(), d.font, QStringLiteral("footer"));
    const QJsonObject detail = o.value(QLatin1String("detail")).toObject();
    d.detail = QRect(detail.value(QLatin1String("x")).toInt(), detail.value(QLatin1String("y")).toInt(),
                     detail.value(QLatin1String("width")).toInt(), detail.value(QLatin1String("height")).toInt());
    // Detail bands are placed inside this area, so it needs a positive width and height.
    if (d.detail.width() <= 0 || d.detail.height() <= 0)
        reader.fail(QStringLiteral("detail"), QStringLiteral("needs a width and a height"));
    const QJsonArray bands = o.value(QLatin1String("bands")).toArray();
    for (qsizetype i = 0; i < bands.size(); ++i) {
        ReportBand band = reader.band(bands.at(i).toObject(), d.font, QStringLiteral("band %1").arg(i + 1));
        // Numbers must be unique: two bands that both omit their number are both 0, and the second
        // fails as "number 0 is taken".
        for (const ReportBand &other : std::as_const(d.bands))
            if (other.number == band.number)
                reader.fail(QStringLiteral("band %1").arg(i + 1),
                            QStringLiteral("number %1 is taken").arg(band.number));
        d.bands.append(band);
    }
    // Reading is complete before this check, so the message is the first fault in reading order.
    if (!reader.error.isEmpty()) {
        *error = reader.error;
        return std::nullopt;
    }
    return d;
}

std::optional<ReportDefinition> ReportDefinition::load(const QString &path, QString *error)
{
    // Both an open failure and a parse failure come back as "path: message".
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    std::optional<ReportDefinition> definition = parse(file.readAll(), error);
    if (!definition)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return definition;
}

} // namespace norva
