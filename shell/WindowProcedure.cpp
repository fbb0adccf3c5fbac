#include "WindowProcedure.h"

#include "DialogUnits.h"
#include "LogicalThread.h"
#include "SettingsManager.h"
#include "data/RelationManager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace norva {

namespace {

QPointer<QMdiArea> g_documentArea;

} // namespace

WindowProcedure::WindowProcedure(LogicalThread &thread, const QString &procedureName, QWidget *parent)
    : QWidget(parent), m_thread(&thread), m_procedureName(procedureName)
{
    setObjectName(procedureName);
    m_thread->addWindow(this);
}

WindowProcedure::~WindowProcedure()
{
    // Deleted without closing (its thread or the frame went first): let go of the thread.
    if (m_thread && !m_finished) {
        m_finished = true;
        if (m_registered)
            m_thread->unregisterProcedure(m_procedureName);
        m_thread->removeWindow(this);
    }
}

void WindowProcedure::detachFromThread()
{
    m_finished = true;
    m_thread = nullptr;
}

void WindowProcedure::setDocumentArea(QMdiArea *area)
{
    g_documentArea = area;
    // A form opening over a maximised window leaves that window as the user had it.
    if (area)
        area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
}

QMdiArea *WindowProcedure::documentArea()
{
    return g_documentArea.data();
}

QEvent::Type WindowProcedure::gainFocusEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void WindowProcedure::setHelpId(const QString &id)
{
    setProperty("helpId", id);
}

QString WindowProcedure::helpId() const
{
    return property("helpId").toString();
}

QWidget *WindowProcedure::placementWindow() const
{
    if (m_subWindow)
        return m_subWindow.data();
    return const_cast<WindowProcedure *>(this);
}

bool WindowProcedure::open()
{
    if (m_opened || m_finished)
        return m_opened;
    m_thread->registerProcedure(m_procedureName);
    m_registered = true;
    m_request = m_thread->pendingRequest();
    m_thread->setPendingRequest(Request::None);
    m_thread->setLastResponse(Response::None);

    if (openDeclaredFiles() != Level::Benign || filesOpened() != Level::Benign) {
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
                timerTick();
        });
        m_timer->start();
    }
    beforeEventLoop();
    // The opened event comes first in the window's event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_finished)
                return;
            windowOpened();
            emit opened();
        },
        Qt::QueuedConnection);
    return true;
}

void WindowProcedure::useFiles(RelationManager &relations, FileUse use)
{
    m_files.append(DeclaredFile{&relations, use});
}

bool WindowProcedure::hasOpen(const RelationManager &relations) const
{
    for (const DeclaredFile &file : m_files)
        if (file.relations == &relations)
            return file.open;
    return false;
}

Level WindowProcedure::openDeclaredFiles()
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

void WindowProcedure::closeDeclaredFiles()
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

QSize WindowProcedure::minimumAround(QSize designedPixels)
{
    return designedPixels;
}

void WindowProcedure::present()
{
    const DialogUnits units(this);
    const QSize designed = units.toPixels(m_designedSize);
    if (!m_designedSize.isEmpty()) {
        if (m_resizable) {
            setMinimumSize(designed);
            resize(designed);
        } else {
            setFixedSize(designed);
        }
    }

    QMdiArea *area = documentArea();
    if (m_kind == Kind::Child && area && !parentWidget()) {
        m_subWindow = area->addSubWindow(this);
        m_subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!m_resizable)
            m_subWindow->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        m_subWindow->show();
        m_subWindow->adjustSize(); // settles the frame's title bar and borders
        if (!m_designedSize.isEmpty()) {
            // The designed size, not the layout's preferred one, is the size a window opens at.
            const QSize decorations = m_subWindow->size() - size();
            m_subWindow->resize(designed + decorations);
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
        return;
    }

    if (!isWindow())
        setWindowFlag(Qt::Window, true);
    centreOnOwner();
    QWidget::show();
    if (m_resizable && !m_designedSize.isEmpty()) {
        const QSize minimum = minimumAround(designed);
        setMinimumSize(minimum);
        resize(size().expandedTo(minimum));
    }
    centreOnOwner(); // again, at the size and with the borders it has now
    keepInRoom();
}

void WindowProcedure::centreOnOwner()
{
    if (!m_centred)
        return;
    // The frame a window belongs to, else the available screen; frames measured with their borders.
    QRect within;
    if (parentWidget())
        within = parentWidget()->window()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        within = screen->availableGeometry();
    if (!within.isValid())
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(within.center());
    move(frame.topLeft());
}

QRect WindowProcedure::room() const
{
    if (m_subWindow && m_subWindow->mdiArea())
        return m_subWindow->mdiArea()->viewport()->rect();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowProcedure::keepInRoom()
{
    const QRect within = room();
    QWidget *host = placementWindow();
    if (!within.isValid() || host->isMaximized() || host->isMinimized())
        return;
    if (host != this) {
        // A child window: wholly inside the document area when it fits, else its top left corner.
        const QRect kept = keptWithin(host->geometry(), within);
        const QSize size = kept.size().expandedTo(host->minimumSize());
        host->setGeometry(QRect(kept.topLeft(), size));
        return;
    }
    // A window of its own: its frame within the available screen, so the title bar can be reached.
    const QRect client = geometry();
    const QRect reported = frameGeometry();
    QMargins margins(client.left() - reported.left(), client.top() - reported.top(),
                     reported.right() - client.right(), reported.bottom() - client.bottom());
    // Before the window manager has framed the window its borders are unknown: leave room for
    // a title bar at least, so it stays reachable.
    if (margins.isNull())
        margins.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect kept = keptWithin(client.marginsAdded(margins), within);
    const QRect keptClient = kept.marginsRemoved(margins);
    if (keptClient == client)
        return;
    if (m_resizable)
        setGeometry(QRect(keptClient.topLeft(), keptClient.size().expandedTo(minimumSize())));
    else
        setGeometry(QRect(keptClient.topLeft(), client.size()));
}

void WindowProcedure::restorePlacement()
{
    SettingsManager *settings = SettingsManager::instance();
    if (!settings || !m_keepsPlacement)
        return;
    const std::optional<Placement> saved = settings->loadPlacement(m_procedureName);
    if (!saved)
        return;
    QWidget *host = placementWindow();
    const DialogUnits units(this);

    if (host->isMaximized() && !saved->maximized)
        host->showNormal();
    // A window of its own is placed by its client area, the rectangle it was saved as; a
    // child window by its frame inside the document area.
    QRect placed = host == this ? geometry() : host->geometry();
    if (saved->x)
        placed.moveLeft(units.xToPixels(boundedUnits(*saved->x)));
    if (saved->y)
        placed.moveTop(units.yToPixels(boundedUnits(*saved->y)));
    if (m_resizable) {
        QSize client = size();
        if (saved->width)
            client.setWidth(units.xToPixels(boundedUnits(*saved->width)));
        if (saved->height)
            client.setHeight(units.yToPixels(boundedUnits(*saved->height)));
        client = client.expandedTo(minimumSize());
        // A child window's frame adds its title bar and borders around the client.
        placed.setSize(host == this ? client : host->size() - size() + client);
    }
    host->setGeometry(placed);
    keepInRoom();
    if (saved->maximized)
        host->showMaximized();
    // A saved Minimize never brings a window back minimised.
    if (host->isMinimized())
        host->showNormal();
}

void WindowProcedure::savePlacement()
{
    SettingsManager *settings = SettingsManager::instance();
    if (!settings || !m_keepsPlacement)
        return;
    const QWidget *host = placementWindow();
    const DialogUnits units(this);
    Placement placement;
    placement.maximized = host->isMaximized();
    placement.minimized = host->isMinimized();
    if (!placement.maximized && !placement.minimized) {
        // The same rectangle restorePlacement() places.
        const QPoint at = host == this ? geometry().topLeft() : host->pos();
        placement.x = units.xFromPixels(at.x());
        placement.y = units.yFromPixels(at.y());
        if (m_resizable) {
            placement.width = units.xFromPixels(width());
            placement.height = units.yFromPixels(height());
        }
    }
    settings->savePlacement(m_procedureName, placement);
}

void WindowProcedure::callForm(WindowProcedure *form, std::function<void(Response)> done)
{
    m_calledForm = form;
    m_formDone = std::move(done);
    form->m_caller = this;
    placementWindow()->setEnabled(false);
    form->open();
}

void WindowProcedure::formFinished(WindowProcedure *form)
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

void WindowProcedure::cancel()
{
    if (m_finished)
        return;
    m_cancelling = true;
    if (m_calledForm)
        m_calledForm->cancel();
    m_response = Response::Cancelled;
    if (m_opened)
        close();
    else
        runClosingSteps();
}

void WindowProcedure::gainFocus()
{
    QWidget *host = placementWindow();
    if (host->isMinimized())
        host->showNormal();
    if (m_subWindow && m_subWindow->mdiArea())
        m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
    host->raise();
    host->activateWindow();
}

bool WindowProcedure::event(QEvent *event)
{
    if (event->type() == gainFocusEventType()) {
        // A window waiting for its form hands the focus on to the form.
        WindowProcedure *target = this;
        while (target->m_calledForm)
            target = target->m_calledForm;
        if (!target->m_finished)
            target->gainFocus();
        return true;
    }
    return QWidget::event(event);
}

void WindowProcedure::closeEvent(QCloseEvent *event)
{
    if (m_finished) {
        event->accept();
        return;
    }
    if (m_calledForm) {
        // The caller waits for its form; the form goes first.
        event->ignore();
        return;
    }
    if (!m_cancelling && !queryClose()) {
        event->ignore();
        return;
    }
    event->accept();
    runClosingSteps();
}

void WindowProcedure::runClosingSteps()
{
    if (m_finished || m_closing)
        return;
    m_closing = true;
    if (m_timer)
        m_timer->stop();
    closeDeclaredFiles();
    if (m_opened)
        savePlacement();
    windowClosing();
    if (m_registered) {
        m_thread->unregisterProcedure(m_procedureName);
        m_registered = false;
    }
    if (m_response == Response::None)
        m_response = Response::Cancelled;
    m_thread->setLastResponse(m_response);
    m_finished = true;
    emit finished(m_response);

    if (WindowProcedure *caller = m_caller.data())
        caller->formFinished(this);

    QWidget *host = placementWindow();
    host->hide();
    host->deleteLater();
    m_thread->removeWindow(this);
}

} // namespace norva
