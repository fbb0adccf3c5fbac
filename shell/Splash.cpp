#include "Splash.h"

#include "ClickThroughGuard.h"
#include "ProcedureRegistry.h"
#include "Resources.h"
#include "SettingsManager.h"
#include "ThreadRegistry.h"
#include "ui_Splash.h"

#include <QMdiArea>

#include <algorithm>
#include <limits>

namespace norva {

namespace {

const QString Section = QString::fromLatin1(procedures::Splash);
const QString CountKey = QStringLiteral("SplashCount");

QWidget *frameWindow()
{
    QMdiArea *area = WindowProcedure::documentArea();
    return area ? area->window() : nullptr;
}

} // namespace

Splash::Splash(LogicalThread &thread)
    : WindowProcedure(thread, Section, frameWindow()), m_ui(std::make_unique<Ui::SplashWindow>())
{
    initShellResources();
    setKind(Kind::TopLevel);
    setCentred(true);
    setTimerPeriod(10);
    m_ui->setupUi(this);
    applyDefinition();

    connect(m_ui->OK, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->PAUSE, &QPushButton::clicked, this, [this] { m_paused = true; });
}

Splash::~Splash() = default;

void Splash::beforeEventLoop()
{
    bool ok = false;
    const QString stored =
        SettingsManager::instance() ? SettingsManager::instance()->fetch(Section, CountKey) : QString();
    const qlonglong read = stored.trimmed().toLongLong(&ok);
    // The count only grows: a number too large for it stays at the top, rather than wrapping
    // round to a negative count that would bring back the long display.
    constexpr qlonglong Top = std::numeric_limits<qint16>::max();
    constexpr qlonglong Bottom = std::numeric_limits<qint16>::min();
    m_count = ok ? static_cast<qint16>(std::clamp(read, Bottom, Top)) : qint16(0);
    m_tickLimit = m_count < LongStarts ? LongTicks : ShortTicks;
    if (m_count < Top)
        ++m_count;
}

void Splash::timerTick()
{
    ++m_ticks;
    if (m_ticks >= m_tickLimit && !m_paused)
        close();
}

void Splash::windowClosing()
{
    // However it closes: ran out, OK, or paused first.
    if (SettingsManager *settings = SettingsManager::instance())
        settings->update(Section, CountKey, QString::number(m_count));
    if (PhonebookBrowseThread != 0)
        ThreadRegistry::instance().postGainFocus(PhonebookBrowseThread);
    // It sits over the browse's buttons: a double click on OK must not press the one beneath.
    const QWidget *host = placementWindow();
    const QRect covered =
        host->isWindow() ? host->frameGeometry() : QRect(host->mapToGlobal(QPoint(0, 0)), host->size());
    ClickThroughGuard::guard(covered, parentWidget());
}

} // namespace norva
