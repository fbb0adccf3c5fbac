#pragma once

#include <QString>

namespace norva {

// "1 card", "2 cards": a count with its noun in the number that suits it.
inline QString counted(qint64 count, const char *singular, const char *plural)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

} // namespace norva
