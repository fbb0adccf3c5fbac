#include "WindowPattern.h"

#include "DialogUnits.h"
#include "LogicalThread.h"
#include "SettingsManager.h"
#include "WindowDefinition.h"
#include "data/RelationManager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace norva {

namespace {

QPointer<QMdiArea> g_documentArea;

} // namespace

WindowPattern::WindowPattern(LogicalThread &thread, const QString &procedureName, QWidget &window, WindowSteps &steps)
    : QObject(&window), m_thread(&thread), m_procedureName(procedureName), m_window(&window), m_steps(&steps)
{
    setObjectName(QStringLiteral("windowPattern"));
    window.setObjectName(procedureName);
    window.installEventFilter(this);
    m_thread->addWindow(this);
}

WindowPattern::~WindowPattern()
{
    // Deleted without closing (its thread or the frame went first): let go of the thread.
    if (m_thread && !m_finished) {
        m_finished = true;
        if (m_registered)
            m_thread->unregisterProcedure(m_procedureName);
        m_thread->removeWindow(this);
    }
}

void WindowPattern::detachFromThread()
{
    m_finished = true;
    m_thread = nullptr;
}

void WindowPattern::setDocumentArea(QMdiArea *area)
{
    g_documentArea = area;
    // A form opening over a maximised window leaves that window as the user had it.
    if (area)
        area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
}

QMdiArea *WindowPattern::documentArea()
{
    return g_documentArea.data();
}

QEvent::Type WindowPattern::gainFocusEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void WindowPattern::applyDefinition()
{
    applyWindowDefinition(m_window);
    const QVariant designed = m_window->property("designedSize");
    if (designed.isValid())
        m_designedSize = designed.toSize();
}

QWidget *WindowPattern::placementWindow() const
{
    if (m_subWindow)
        return m_subWindow.data();
    return m_window;
}

bool WindowPattern::open()
{
    if (m_opened || m_finished)
        return m_opened;
    m_thread->registerProcedure(m_procedureName);
    m_registered = true;
    m_request = m_thread->pendingRequest();
    m_thread->setPendingRequest(Request::None);
    m_thread->setLastResponse(Response::None);

    if (openDeclaredFiles() != Level::Benign || m_steps->filesOpened() != Level::Benign) {
        runClosingSteps();
        return false;
    }

    present();
    m_opened = true;
    restorePlacement();

    if (m_timerPeriod > 0) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("windowTimer"));
        m_timer->setInterval(m_timerPeriod * 10);
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (!m_finished)
                m_steps->timerTick();
        });
        m_timer->start();
    }
    m_steps->beforeEventLoop();
    // The opened event comes first in the window's event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_finished)
                return;
            m_steps->windowOpened();
            emit opened();
        },
        Qt::QueuedConnection);
    return true;
}

bool WindowPattern::close()
{
    return m_window->close();
}

void WindowPattern::useFiles(RelationManager &relations, FileUse use)
{
    m_files.append(DeclaredFile{&relations, use});
}

bool WindowPattern::hasOpen(const RelationManager &relations) const
{
    for (const DeclaredFile &file : m_files)
        if (file.relations == &relations)
            return file.open;
    return false;
}

Level WindowPattern::openDeclaredFiles()
{
    for (DeclaredFile &file : m_files) {
        // A failed open has reported itself and closed what it opened.
        const Level opened = file.relations->open();
        file.open = opened == Level::Benign;
        if (!file.open && file.use == FileUse::Required)
            return opened;
    }
    return Level::Benign;
}

void WindowPattern::closeDeclaredFiles()
{
    for (auto file = m_files.rbegin(); file != m_files.rend(); ++file) {
        if (file->open)
            file->relations->close();
        file->open = false;
    }
}

namespace {

// Values read from the settings file before they become pixels: far beyond any screen, and
// small enough that the conversion cannot overflow.
int boundedUnits(int units)
{
    return std::clamp(units, -32767, 32767);
}

// The rectangle moved and shrunk as little as possible to lie within room.
QRect keptWithin(QRect rect, const QRect &room)
{
    rect.setSize(rect.size().boundedTo(room.size()));
    rect.moveLeft(std::clamp(rect.left(), room.left(), room.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), room.top(), room.bottom() + 1 - rect.height()));
    return rect;
}

} // namespace

void WindowPattern::frameAsDialog(QWidget &window)
{
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void WindowPattern::present()
{
    QWidget &window = *m_window;
    const DialogUnits units(&window);
    const QSize designed = units.toPixels(m_designedSize);
    if (!m_designedSize.isEmpty()) {
        if (m_resizable) {
            window.setMinimumSize(designed);
            window.resize(designed);
        } else {
            window.setFixedSize(designed);
        }
    }

    QMdiArea *area = documentArea();
    if (m_kind == Kind::Child && area && !window.parentWidget()) {
        presentAsChild(area, designed);
        return;
    }

    if (!m_resizable)
        frameAsDialog(window);
    else if (!window.isWindow())
        window.setWindowFlag(Qt::Window, true);
    centreOnOwner();
    window.show();
    if (m_resizable && !m_designedSize.isEmpty()) {
        const QSize minimum = m_steps->minimumAround(designed);
        window.setMinimumSize(minimum);
        window.resize(window.size().expandedTo(minimum));
    }
    centreOnOwner(); // again, at the size and with the borders it has now
    keepInRoom();
}

void WindowPattern::presentAsChild(QMdiArea *area, QSize designed)
{
    m_subWindow = area->addSubWindow(m_window);
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!m_resizable)
        m_subWindow->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                    | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_subWindow->show();
    m_subWindow->adjustSize(); // settles the frame's title bar and borders
    if (!m_designedSize.isEmpty()) {
        // The designed size, not the layout's preferred one, is the size a window opens at.
        const QSize decorations = m_subWindow->size() - m_window->size();
        m_subWindow->resize(designed + decorations);
        // The frame's layout places the window at once; what it left short is added to the frame.
        if (QLayout *frameLayout = m_subWindow->layout())
            frameLayout->activate();
        if (m_window->size() != designed)
            m_subWindow->resize(m_subWindow->size() + designed - m_window->size());
        // A fixed-size window keeps its size when the windows are tiled.
        if (!m_resizable)
            m_subWindow->setFixedSize(m_subWindow->size());
    }
    if (m_centred) {
        QRect frame = m_subWindow->geometry();
        frame.moveCenter(area->viewport()->rect().center());
        m_subWindow->move(frame.topLeft());
    }
    keepInRoom();
}

void WindowPattern::centreOnOwner()
{
    if (!m_centred)
        return;
    // The frame a window belongs to, else the available screen; frames measured with their borders.
    QRect within;
    if (m_window->parentWidget())
        within = m_window->parentWidget()->window()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        within = screen->availableGeometry();
    if (!within.isValid())
        return;
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(within.center());
    m_window->move(frame.topLeft());
}

QRect WindowPattern::room() const
{
    if (m_subWindow && m_subWindow->mdiArea())
        return m_subWindow->mdiArea()->viewport()->rect();
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect WindowPattern::keptInRoom(const QRect &wanted) const
{
    const QRect within = room();
    const QWidget *host = placementWindow();
    if (!within.isValid() || host->isMaximized() || host->isMinimized())
        return wanted;
    if (host != m_window) {
        // A child window: wholly inside the document area when it fits, else at its origin, and
        // never smaller than its least size, so that an area not yet at its own size (a frame
        // the window manager is still maximising) cannot cut the window's bottom off.
        const QRect kept = keptWithin(wanted, within);
        const QSize least = host->size() - m_window->size() + m_window->minimumSize();
        return QRect(kept.topLeft(),
                     kept.size().expandedTo(host->minimumSize()).expandedTo(m_resizable ? least : wanted.size()));
    }
    // A window of its own: its frame within the available screen, so the title bar can be reached.
    const QRect client = m_window->geometry();
    const QRect reported = m_window->frameGeometry();
    QMargins margins(client.left() - reported.left(), client.top() - reported.top(), reported.right() - client.right(),
                     reported.bottom() - client.bottom());
    // Before the window manager has framed the window its borders are unknown: leave room for
    // a title bar at least, so it stays reachable.
    if (margins.isNull())
        margins.setTop(m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect kept = keptWithin(wanted.marginsAdded(margins), within).marginsRemoved(margins);
    return QRect(kept.topLeft(), m_resizable ? kept.size().expandedTo(m_window->minimumSize()) : wanted.size());
}

void WindowPattern::keepInRoom()
{
    QWidget *host = placementWindow();
    const QRect current = host == m_window ? m_window->geometry() : host->geometry();
    const QRect kept = keptInRoom(current);
    if (kept != current)
        host->setGeometry(kept);
}

void WindowPattern::restorePlacement()
{
    SettingsManager *settings = SettingsManager::instance();
    if (!settings || !m_keepsPlacement)
        return;
    const std::optional<Placement> saved = settings->loadPlacement(m_procedureName);
    if (!saved)
        return;
    QWidget *host = placementWindow();
    const DialogUnits units(m_window);

    if (host->isMaximized() && !saved->maximized)
        host->showNormal();
    // A window of its own is placed by its client area, the rectangle it was saved as; a
    // child window by its frame inside the document area.
    QRect placed = host == m_window ? m_window->geometry() : host->geometry();
    if (saved->x)
        placed.moveLeft(units.xToPixels(boundedUnits(*saved->x)));
    if (saved->y)
        placed.moveTop(units.yToPixels(boundedUnits(*saved->y)));
    if (m_resizable) {
        QSize client = m_window->size();
        if (saved->width)
            client.setWidth(units.xToPixels(boundedUnits(*saved->width)));
        if (saved->height)
            client.setHeight(units.yToPixels(boundedUnits(*saved->height)));
        client = client.expandedTo(m_window->minimumSize());
        // A child window's frame adds its title bar and borders around the client.
        placed.setSize(host == m_window ? client : host->size() - m_window->size() + client);
    }
    // Kept in the room before it is applied: the window is never given, even for a moment, a
    // size or place no screen has (the window system would be asked for it).
    host->setGeometry(keptInRoom(placed));
    if (saved->maximized)
        host->showMaximized();
    // A saved Minimize never brings a window back minimised.
    if (host->isMinimized())
        host->showNormal();
}

void WindowPattern::savePlacement()
{
    SettingsManager *settings = SettingsManager::instance();
    if (!settings || !m_keepsPlacement)
        return;
    const QWidget *host = placementWindow();
    const DialogUnits units(m_window);
    Placement placement;
    placement.maximized = host->isMaximized();
    placement.minimized = host->isMinimized();
    if (!placement.maximized && !placement.minimized) {
        // The same rectangle restorePlacement() places.
        const QPoint at = host == m_window ? m_window->geometry().topLeft() : host->pos();
        placement.x = units.xFromPixels(at.x());
        placement.y = units.yFromPixels(at.y());
        if (m_resizable) {
            placement.width = units.xFromPixels(m_window->width());
            placement.height = units.yFromPixels(m_window->height());
        }
    }
    settings->savePlacement(m_procedureName, placement);
}

void WindowPattern::callForm(WindowPattern &form, std::function<void(Response)> done)
{
    m_calledForm = &form;
    m_formDone = std::move(done);
    form.m_caller = this;
    placementWindow()->setEnabled(false);
    form.open();
}

void WindowPattern::formFinished(WindowPattern *form)
{
    if (m_calledForm != form)
        return;
    m_calledForm = nullptr;
    placementWindow()->setEnabled(true);
    std::function<void(Response)> done = std::move(m_formDone);
    m_formDone = nullptr;
    if (!m_finished && !m_cancelling)
        gainFocus();
    if (done)
        done(form->response());
}

void WindowPattern::cancel()
{
    if (m_finished || m_cancelling)
        return;
    m_cancelling = true;
    // A called form goes first: it may work on a child of this window's record.
    if (m_calledForm)
        m_calledForm->cancel();
    m_steps->cancelling();
    m_response = Response::Cancelled;
    if (m_opened)
        close();
    else
        runClosingSteps();
}

void WindowPattern::gainFocus()
{
    QWidget *host = placementWindow();
    if (host->isMinimized())
        host->showNormal();
    if (m_subWindow && m_subWindow->mdiArea())
        m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
    host->raise();
    host->activateWindow();
}

bool WindowPattern::event(QEvent *event)
{
    if (event->type() == gainFocusEventType()) {
        // A window waiting for its form hands the focus on to the form.
        WindowPattern *target = this;
        while (target->m_calledForm)
            target = target->m_calledForm;
        if (!target->m_finished)
            target->gainFocus();
        return true;
    }
    return QObject::event(event);
}

bool WindowPattern::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    if (m_finished)
        return false;
    const auto refuse = [event] {
        event->ignore();
        return true;
    };
    // The caller waits for its form; the form goes first.
    if (m_calledForm)
        return refuse();
    if (!m_cancelling && !m_steps->queryClose())
        return refuse();
    event->accept();
    runClosingSteps();
    return false;
}

void WindowPattern::runClosingSteps()
{
    if (m_finished || m_closing)
        return;
    m_closing = true;
    if (m_timer)
        m_timer->stop();
    closeDeclaredFiles();
    if (m_opened)
        savePlacement();
    m_steps->windowClosing();
    if (m_registered) {
        m_thread->unregisterProcedure(m_procedureName);
        m_registered = false;
    }
    if (m_response == Response::None)
        m_response = Response::Cancelled;
    m_thread->setLastResponse(m_response);
    m_finished = true;
    emit finished(m_response);

    if (WindowPattern *caller = m_caller.data())
        caller->formFinished(this);

    QWidget *host = placementWindow();
    host->hide();
    host->deleteLater();
    m_thread->removeWindow(this);
}

} // namespace norva
