#include "Resources.h"

#include "AboutPhonebook.h"
#include "DialogUnits.h"
#include "ProcedureRegistry.h"
#include "Splash.h"

#include <QFrame>
#include <QVariant>

static void initShellQrc()
{
    Q_INIT_RESOURCE(shell);
}

namespace norva {

void initShellResources()
{
    static const bool done = (initShellQrc(), true);
    Q_UNUSED(done);
}

void decorateDialogUnitsWindow(QWidget *window)
{
    DialogUnits::scaleChildren(window);
    for (QFrame *dot : window->findChildren<QFrame *>()) {
        if (!dot->property("dot").toBool())
            continue;
        const int radius = qMin(dot->width(), dot->height()) / 2;
        dot->setStyleSheet(QStringLiteral("background-color: #008000; border: 1px solid #008000; border-radius: %1px;")
                               .arg(radius));
    }
}

void registerShellProcedures()
{
    auto &registry = ProcedureRegistry::instance();
    registry.add(QString::fromLatin1(procedures::Splash), [](LogicalThread &thread) { (new Splash(thread))->open(); });
    registry.add(QString::fromLatin1(procedures::AboutPhonebook),
                 [](LogicalThread &thread) { (new AboutPhonebook(thread))->open(); });
}

} // namespace norva
