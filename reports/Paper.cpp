#include "Paper.h"

#include <QStringList>

#include <clocale>
#include <string>
#ifdef __GLIBC__
#include <langinfo.h>
#endif

namespace norva {

namespace {

// The locale that names the paper, as the C library picks it.
QString paperLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Where Letter is the usual paper; everywhere else A4.
bool lettersTerritory(const QString &locale)
{
    static const QStringList letter = {
        QStringLiteral("US"), QStringLiteral("CA"), QStringLiteral("MX"), QStringLiteral("PH"), QStringLiteral("CL"),
        QStringLiteral("CO"), QStringLiteral("VE"), QStringLiteral("CR"), QStringLiteral("GT"), QStringLiteral("PA"),
        QStringLiteral("PR"), QStringLiteral("SV"), QStringLiteral("NI"), QStringLiteral("DO")};
    const QString territory =
        locale.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return letter.contains(territory.toUpper());
}

} // namespace

QPageSize systemPaper()
{
    const QString name = paperLocaleName();
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")
        || name.startsWith(QLatin1String("C.")))
        return QPageSize(QPageSize::Letter);
#ifdef __GLIBC__
    const char *current = std::setlocale(LC_PAPER, nullptr);
    const std::string saved = current ? current : "C";
    if (std::setlocale(LC_PAPER, "")) {
        // The C library answers the paper's size in millimetres, its value in the pointer.
        const auto height = int(reinterpret_cast<quintptr>(nl_langinfo(_NL_PAPER_HEIGHT)));
        const auto width = int(reinterpret_cast<quintptr>(nl_langinfo(_NL_PAPER_WIDTH)));
        std::setlocale(LC_PAPER, saved.c_str());
        return QPageSize(width == 210 && height == 297 ? QPageSize::A4 : QPageSize::Letter);
    }
#endif
    // A locale the system does not have: its territory says.
    return QPageSize(lettersTerritory(name) ? QPageSize::Letter : QPageSize::A4);
}

QPageSize paperNamed(const QString &name)
{
    if (name.compare(QLatin1String("letter"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::Letter);
    if (name.compare(QLatin1String("a4"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::A4);
    return QPageSize();
}

QPageLayout paperLayout(const QPageSize &paper)
{
    return QPageLayout(paper, QPageLayout::Portrait, QMarginsF());
}

} // namespace norva
