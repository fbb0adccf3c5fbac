#pragma once

#include <QPageLayout>
#include <QString>

namespace norva {

// The paper reports print on when no printer says: the system's paper setting (LC_PAPER, by
// way of LC_ALL and LANG as the C library reads it), else Letter.
QPageSize systemPaper();
// "letter" or "a4", in any case; an invalid size for any other name.
QPageSize paperNamed(const QString &name);
// A portrait page of this paper, without margins: the report's own margins are on the page.
QPageLayout paperLayout(const QPageSize &paper);

} // namespace norva
