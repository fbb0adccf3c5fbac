#include "ReportFont.h"

#include <QHash>
#include <QImage>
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

QString cacheKey(const ReportFont &font)
{
    return QStringLiteral("%1|%2|%3%4").arg(font.family).arg(font.size).arg(int(font.bold)).arg(int(font.italic));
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
    // Reports use a handful of fonts; measuring is on the GUI thread only.
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = cacheKey(font);
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, std::make_shared<QFontMetricsF>(font.toQFont(), device()));
    return **it;
}

double ReportMeasure::width(const ReportFont &font, const QString &text)
{
    return fromDevice(metrics(font).horizontalAdvance(text));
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
