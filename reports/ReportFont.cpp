#include "ReportFont.h"

#include "FontAdvances.h"

#include <QHash>
#include <QImage>
#include <array>
#include <memory>

namespace norva {

namespace {

QString standIn(const QString &family)
{
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("Arial Narrow"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans Narrow");
    return family;
}

// What a font is measured by; colour does not change a width.
struct MeasureKey {
    QString family;
    double size;
    bool bold;
    bool italic;
    bool operator==(const MeasureKey &) const = default;
};

size_t qHash(const MeasureKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.size, key.bold, key.italic);
}

// A font's metrics with the widths of the texts measured lately: a report measures the same
// labels, types and numbers over and over.
struct Measured {
    QFontMetricsF metrics;
    std::unique_ptr<FontAdvances> advances;
    QHash<QString, double> widths;
};

constexpr qsizetype WidthCacheLimit = 4096;

bool measuredBy(const ReportFont &font, const MeasureKey &key)
{
    return font.size == key.size && font.bold == key.bold && font.italic == key.italic && font.family == key.family;
}

Measured &measured(const ReportFont &font)
{
    // Reports use a handful of fonts; measuring is on the GUI thread only. A text is measured
    // for its width, ascent and descent in turn: the fonts used last are found without hashing.
    static QHash<MeasureKey, std::shared_ptr<Measured>> cache;
    static std::array<std::pair<MeasureKey, Measured *>, 4> recent{};
    static size_t nextRecent = 0;
    for (const auto &[key, kept] : recent)
        if (kept && measuredBy(font, key))
            return *kept;
    const MeasureKey key{font.family, font.size, font.bold, font.italic};
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        const QFont qfont = font.toQFont();
        QFontMetricsF metrics(qfont, ReportMeasure::device());
        auto advances = FontAdvances::suits(qfont) ? std::make_unique<FontAdvances>(metrics) : nullptr;
        it = cache.insert(key, std::make_shared<Measured>(Measured{metrics, std::move(advances), {}}));
    }
    recent[nextRecent++ % recent.size()] = {key, it->get()};
    return **it;
}

} // namespace

const QPaintDevice *ReportMeasure::device()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMeter = qRound(Dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

QFont ReportFont::toQFont() const
{
    QFont font(standIn(family));
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    // Hinting would fit glyphs to each device's pixels and change widths between devices.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

const QFontMetricsF &ReportMeasure::metrics(const ReportFont &font)
{
    return measured(font).metrics;
}

FontAdvances *ReportMeasure::advances(const ReportFont &font)
{
    return measured(font).advances.get();
}

double ReportMeasure::width(const ReportFont &font, const QString &text)
{
    Measured &m = measured(font);
    if (m.advances)
        if (const std::optional<qint64> units = m.advances->width(text))
            return fromDevice(*units / FontAdvances::Unit);
    if (auto it = m.widths.constFind(text); it != m.widths.constEnd())
        return *it;
    if (m.widths.size() >= WidthCacheLimit)
        m.widths.clear();
    const double width = fromDevice(m.metrics.horizontalAdvance(text));
    if (text.size() <= 64)
        m.widths.insert(text, width);
    return width;
}

double ReportMeasure::ascent(const ReportFont &font)
{
    return fromDevice(metrics(font).ascent());
}

double ReportMeasure::descent(const ReportFont &font)
{
    return fromDevice(metrics(font).descent());
}

double ReportMeasure::lineHeight(const ReportFont &font)
{
    return fromDevice(metrics(font).lineSpacing());
}

} // namespace norva
