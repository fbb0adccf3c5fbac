#include "DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace norva {

namespace {

int mulDiv(int value, int numerator, int denominator)
{
    // Rounds half away from zero, so conversions back and forth stay put.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
{
    // Measured once a font: every window measures its font as it opens, and shaping the
    // letters is most of the cost.
    thread_local QHash<QString, std::pair<int, int>> measured;
    const QString key = font.key();
    auto found = measured.constFind(key);
    if (found == measured.cend()) {
        const QFontMetrics metrics(font);
        // The average of the 52 letters: steadier across fonts than the font's own average width.
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        found = measured.insert(
            key, {qMax(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2), qMax(1, metrics.height())});
    }
    m_baseX = found->first;
    m_baseY = found->second;
}

DialogUnits::DialogUnits(const QWidget *widget) : DialogUnits(widget->font()) {}

int DialogUnits::xToPixels(int units) const
{
    return mulDiv(units, m_baseX, 4);
}
int DialogUnits::yToPixels(int units) const
{
    return mulDiv(units, m_baseY, 8);
}
int DialogUnits::xFromPixels(int pixels) const
{
    return mulDiv(pixels, 4, m_baseX);
}
int DialogUnits::yFromPixels(int pixels) const
{
    return mulDiv(pixels, 8, m_baseY);
}

QPoint DialogUnits::toPixels(QPoint units) const
{
    return {xToPixels(units.x()), yToPixels(units.y())};
}
QSize DialogUnits::toPixels(QSize units) const
{
    return {xToPixels(units.width()), yToPixels(units.height())};
}
QRect DialogUnits::toPixels(const QRect &units) const
{
    return {toPixels(units.topLeft()), toPixels(units.size())};
}
QPoint DialogUnits::fromPixels(QPoint pixels) const
{
    return {xFromPixels(pixels.x()), yFromPixels(pixels.y())};
}
QSize DialogUnits::fromPixels(QSize pixels) const
{
    return {xFromPixels(pixels.width()), yFromPixels(pixels.height())};
}

QFont DialogUnits::dialogFont()
{
    // Named only where the system has it: asking for a family that is missing costs a search
    // through the fallbacks of every font the system has, at each start. Looked up among the
    // installed families (named "family [foundry]" where two foundries have one): hasFamily()
    // would first ask the system for an alias of the name.
    static const bool hasMsSansSerif = [] {
        const QString name = QStringLiteral("MS Sans Serif");
        const QStringList installed = QFontDatabase::families();
        return std::any_of(installed.cbegin(), installed.cend(), [&name](const QString &family) {
            return family.compare(name, Qt::CaseInsensitive) == 0
                || (family.startsWith(name + QStringLiteral(" ["), Qt::CaseInsensitive));
        });
    }();
    QFont font;
    font.setFamilies(hasMsSansSerif ? QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}
                                    : QStringList{QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    return font;
}

QFont DialogUnits::systemFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans")});
    font.setPointSize(10);
    return font;
}

void DialogUnits::scaleChildren(QWidget *root)
{
    const DialogUnits units(root);
    const auto children = root->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively);
    // Parents before their children: findChildren lists them in that order already.
    for (QWidget *child : children) {
        if (child->isWindow())
            continue;
        const QRect designed = child->geometry();
        child->setGeometry(units.toPixels(designed));
        if (child->property("naturalSize").toBool()) {
            child->adjustSize();
            child->move(units.toPixels(designed.topLeft()));
        }
    }
}

} // namespace norva
