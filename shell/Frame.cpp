#include "Frame.h"
#include "AfterFirstPaint.h"
#include "CardNotices.h"

#include "Help.h"
#include "LogicalThread.h"
#include "ProcedureRegistry.h"
#include "SettingsManager.h"
#include "SharedPrinter.h"
#include "ThreadRegistry.h"
#include "data/DataFile.h"
#include "data/ThreadFiles.h"
#include "ui_Main.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QHash>
#include <QScopeGuard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace norva {

namespace {

// Seven slots of nine characters, Sunday first.
constexpr char WeekdayTable[] = "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ";

void startProcedure(const char *name)
{
    ThreadRegistry::instance().start(QString::fromLatin1(name));
}

} // namespace

Frame::Frame(LogicalThread &thread)
    : m_ui(std::make_unique<Ui::MainFrame>()),
      m_pattern(new WindowPattern(thread, QString::fromLatin1(procedures::Main), *this, *this)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_pattern->setKind(WindowPattern::Kind::TopLevel);
    m_pattern->setResizable(true);
    m_pattern->setCentred(true); // at first start; a saved placement wins
    m_pattern->setTimerPeriod(100);
    // The frame opens even when the file does not: the failure has been reported.
    m_pattern->useFiles(thread.files().cardRelations(), WindowPattern::FileUse::Optional);

    m_ui->setupUi(this);
    // Menus and the status bar keep the desktop's own font; the frame's font sets its units.
    // Given first, so that the frame's font does not reach them: the menu bar measures all its
    // titles again at every change of font.
    menuBar()->setFont(QApplication::font("QMenuBar"));
    QStatusBar *status = m_ui->STATUSBAR;
    status->setFont(QApplication::font("QStatusBar"));
    m_pattern->applyDefinition();
    // A phone book other than the working folder's data file (a server's, mostly) is named in
    // the title, so that nobody types into the wrong one. A URI never holds a password.
    if (!DataFile::location().isEmpty())
        setWindowTitle(QStringLiteral("%1 - %2").arg(windowTitle(), DataFile::location()));
    for (QMenu *menu : menuBar()->findChildren<QMenu *>())
        menu->menuAction()->setStatusTip(menu->statusTip());

    status->setSizeGripEnabled(true);
    m_zones[0] = m_ui->ZONE1;
    m_zones[1] = m_ui->ZONE2;
    m_zones[2] = m_ui->ZONE3;
    m_zones[3] = m_ui->ZONE4;
    // Zone 1 takes what the others, of the widths their definition gives, leave.
    status->addWidget(m_zones[0], 1);
    for (int zone = 1; zone < 4; ++zone)
        status->addPermanentWidget(m_zones[zone]);

    m_ui->DOCUMENTS->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ui->DOCUMENTS->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WindowPattern::setDocumentArea(m_ui->DOCUMENTS);

    m_windowMenu = m_ui->WINDOWMENU;
    connectCommands();

    // A control's status-bar hint shows while it has the focus, not only under the mouse; a
    // control without one (or none at all, when a window has closed) empties the zone.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && (qobject_cast<QMenuBar *>(now) || qobject_cast<QMenu *>(now)))
            return; // the menus keep the control they were opened from
        m_editTarget = now;
        followSelection(now);
        showHint(focusedHint());
    });
}

QString Frame::focusedHint() const
{
    const QWidget *focus = m_editTarget.data();
    return focus && isAncestorOf(focus) ? focus->statusTip() : QString();
}

QString Frame::fitHint(const QString &hint, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(hint) <= width)
        return hint;
    // Whole words only: a hint cut mid-word reads as another word. A longer start is never
    // narrower, so the longest start that fits is found by halving, not word by word.
    const QString more = QStringLiteral("...");
    QStringList starts; // the starts that end at a word, shortest first
    for (qsizetype space = hint.indexOf(QLatin1Char(' '), 1); space > 0;
         space = hint.indexOf(QLatin1Char(' '), space + 1)) {
        const QString start = hint.left(space).trimmed();
        if (!start.isEmpty() && (starts.isEmpty() || starts.constLast() != start))
            starts << start;
    }
    qsizetype fits = -1;
    for (qsizetype low = 0, high = starts.size() - 1; low <= high;) {
        const qsizetype middle = (low + high) / 2;
        if (metrics.horizontalAdvance(starts.at(middle) + more) <= width) {
            fits = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return fits < 0 ? QString() : starts.at(fits) + more;
}

void Frame::showHint(const QString &hint)
{
    m_hint = hint;
    QLabel *zone = m_zones[0];
    const int room = zone->contentsRect().width() - 2 * zone->margin() - zone->indent() - 4;
    zone->setText(fitHint(hint, zone->fontMetrics(), room));
    zone->setToolTip(zone->text() == hint ? QString() : hint);
}

Frame::~Frame()
{
    // Before the window part goes: no step may run on a frame half taken down.
    delete m_pattern;
    if (WindowPattern::documentArea() == m_ui->DOCUMENTS)
        WindowPattern::setDocumentArea(nullptr);
}

void Frame::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refreshClock();
}

QString Frame::weekdayAndDate(const QDate &date)
{
    const int slot = date.dayOfWeek() % 7; // Qt counts Monday as 1 and Sunday as 7
    const QString weekday = QString::fromLatin1(WeekdayTable + slot * 9, 9).trimmed();
    return QStringLiteral("%1, %2/%3/%4")
        .arg(weekday)
        .arg(date.month(), 2, 10, QLatin1Char(' '))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString Frame::timeOfDay(const QTime &time)
{
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour(), 2, 10, QLatin1Char(' '))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QMdiArea *Frame::documentArea() const
{
    return m_ui->DOCUMENTS;
}

QLabel *Frame::statusZone(int zone) const
{
    return zone >= 1 && zone <= 4 ? m_zones[zone - 1] : nullptr;
}

void Frame::refreshClock()
{
    const QDateTime now = m_clock();
    m_zones[2]->setText(weekdayAndDate(now.date()));
    m_zones[3]->setText(timeOfDay(now.time()));
}

void Frame::connectCommands()
{
    connect(m_ui->PRINTSETUP, &QAction::triggered, this, &Frame::printSetup);
    connect(m_ui->FILECONVERTV1DATA, &QAction::triggered, this, [] { startProcedure(procedures::Convertv1Data); });
    connect(m_ui->FILEIMPORT, &QAction::triggered, this, [] { startProcedure(procedures::ImportCards); });
    connect(m_ui->FILEEXPORT, &QAction::triggered, this, [] { startProcedure(procedures::ExportCards); });
    connect(m_ui->EXIT, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->CUT, &QAction::triggered, this, [this] { editAction("cut"); });
    connect(m_ui->COPY, &QAction::triggered, this, [this] { editAction("copy"); });
    connect(m_ui->PASTE, &QAction::triggered, this, [this] { editAction("paste"); });
    connect(m_ui->BROWSE, &QAction::triggered, this, [] { startProcedure(procedures::BrowsePhonebook); });
    // The browse opens (or comes forward) and takes the request to find.
    connect(m_ui->BROWSEFIND, &QAction::triggered, this, [] {
        CardNotices::instance().askFind();
        startProcedure(procedures::BrowsePhonebook);
    });
    connect(m_ui->PRINTCARDINFOLIST, &QAction::triggered, this, [] { startProcedure(procedures::PrintCardInfo); });
    connect(m_ui->PRINTPHONELIST, &QAction::triggered, this, [] { startProcedure(procedures::PrintPhoneList); });
    connect(m_ui->TILE, &QAction::triggered, m_ui->DOCUMENTS, &QMdiArea::tileSubWindows);
    connect(m_ui->CASCADE, &QAction::triggered, m_ui->DOCUMENTS, &QMdiArea::cascadeSubWindows);
    connect(m_ui->ARRANGE, &QAction::triggered, this, &Frame::arrangeIcons);
    connect(m_ui->HELPABOUTPHONEBOOK, &QAction::triggered, this, [] { startProcedure(procedures::AboutPhonebook); });
    connect(m_ui->HELPINDEX, &QAction::triggered, this, [] { Help::showContents(); });
    connect(m_ui->HELPSEARCH, &QAction::triggered, this, [] { Help::showSearch(); });
    connect(m_ui->HELPONHELP, &QAction::triggered, this, [] { Help::show(QStringLiteral("~HowToUseHelp")); });
    connect(m_windowMenu, &QMenu::aboutToShow, this, &Frame::fillWindowList);
}

Level Frame::filesOpened()
{
    // Asked once: cards added later leave the entry enabled until the next start. The cards of
    // a conversion that stopped leave it enabled, to finish it.
    ThreadFiles &files = m_pattern->thread().files();
    if (m_pattern->hasOpen(files.cardRelations()) && files.card().hasRecords()
        && files.connection().jobState(Connection::ConversionJob).isEmpty())
        m_ui->FILECONVERTV1DATA->setEnabled(false);
    return Level::Benign;
}

void Frame::beforeEventLoop()
{
    refreshClock();
}

// The designed size is that of the document area, measured inside the menu bar and the status
// bar as a Windows client area is, so the browse opens whole rather than behind scroll bars.
QSize Frame::minimumAround(QSize designedPixels)
{
    layout()->activate();
    return designedPixels + (size() - m_ui->DOCUMENTS->size()).expandedTo(QSize(0, 0));
}

void Frame::windowOpened()
{
    m_ui->BROWSE->trigger();
    // The splash is built once the browse has painted its first page, so that the start shows
    // the phone book first; it follows at once. Queued behind the browse's start, which has then
    // opened the browse or given up.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const LogicalThread *browse = ThreadRegistry::instance().thread(PhonebookBrowseThread);
            WindowPattern *pattern = browse ? browse->mainPattern() : nullptr;
            afterFirstPaint(pattern ? &pattern->window() : nullptr, this, [this] {
                if (!m_pattern->isFinished())
                    startProcedure(procedures::Splash);
            });
        },
        Qt::QueuedConnection);
}

namespace {
bool g_closingWindows = false;
}

bool Frame::isClosingWindows()
{
    return g_closingWindows;
}

void Frame::carryOnExit()
{
    LogicalThread *frameThread = ThreadRegistry::instance().thread(1);
    QPointer<WindowPattern> frame = frameThread ? frameThread->mainPattern() : nullptr;
    if (!frame)
        return;
    QMetaObject::invokeMethod(
        frame,
        [frame] {
            if (frame && !frame->isFinished())
                frame->close();
        },
        Qt::QueuedConnection);
}

bool Frame::queryClose()
{
    g_closingWindows = true;
    const auto done = qScopeGuard([] { g_closingWindows = false; });
    // Every other window closes first by its own close path, forms before their callers, so a
    // form with changes asks "Save Record"; a window that stays open stops the frame closing.
    ThreadRegistry &registry = ThreadRegistry::instance();
    for (const int number : registry.numbers()) {
        if (number == 1)
            continue;
        while (LogicalThread *thread = registry.thread(number)) {
            WindowPattern *top = thread->topPattern();
            if (!top)
                break;
            top->close();
            if (!top->isFinished())
                return false;
        }
    }
    // What is left (a window that never opened) takes its cancel path.
    registry.cancelAll();
    Help::closeWindow();
    return true;
}

bool Frame::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // An empty tip (menu closed, mouse gone) gives the zone back to the focused control.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        showHint(tip.isEmpty() ? focusedHint() : tip);
        return true;
    }
    if (event->type() == QEvent::Resize) {
        // The zone's width changed: the hint is fitted again.
        QMetaObject::invokeMethod(
            this, [this] { showHint(m_hint); }, Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void Frame::editAction(const char *slot)
{
    // The control that had the focus before a menu opened (from the keyboard the menu bar
    // takes the focus itself).
    QWidget *target = m_editTarget.data();
    if (auto *combo = qobject_cast<QComboBox *>(target); combo && combo->lineEdit())
        target = combo->lineEdit();
    if (!target)
        return;
    // An entry drops its selection when the menu bar takes the focus: it comes back first.
    if (auto *entry = qobject_cast<QLineEdit *>(target);
        entry && entry == m_selection.entry && !entry->hasSelectedText() && m_selection.length > 0)
        entry->setSelection(m_selection.start, m_selection.length);
    const QByteArray signature = QByteArray(slot) + "()";
    if (target->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(target, slot);
}

void Frame::followSelection(QWidget *focused)
{
    auto *entry = qobject_cast<QLineEdit *>(focused);
    if (auto *combo = qobject_cast<QComboBox *>(focused))
        entry = combo->lineEdit();
    if (entry == m_selection.entry)
        return;
    QObject::disconnect(m_selection.watch);
    m_selection = {entry, -1, 0, {}};
    if (!entry)
        return;
    const auto keep = [this, entry] {
        // Only while it has the focus: losing it to the menu bar deselects.
        if (entry->hasFocus()) {
            m_selection.start = entry->selectionStart();
            m_selection.length = int(entry->selectedText().size());
        }
    };
    keep();
    m_selection.watch = connect(entry, &QLineEdit::selectionChanged, this, keep);
}

void Frame::fillWindowList()
{
    for (QAction *action : std::as_const(m_windowList)) {
        m_windowMenu->removeAction(action);
        action->deleteLater();
    }
    m_windowList.clear();
    const auto windows = m_ui->DOCUMENTS->subWindowList();
    if (windows.isEmpty())
        return;
    m_windowList.append(m_windowMenu->addSeparator());
    // Windows of the same title (two previews) are told apart as "Title:1", "Title:2".
    QHash<QString, int> sameTitle;
    for (QMdiSubWindow *window : windows)
        ++sameTitle[window->windowTitle()];
    QHash<QString, int> seen;
    int number = 0;
    for (QMdiSubWindow *window : windows) {
        ++number;
        QString title = window->windowTitle();
        if (sameTitle.value(title) > 1)
            title += QStringLiteral(":%1").arg(++seen[title]);
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title) : title;
        QAction *action = m_windowMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == m_ui->DOCUMENTS->activeSubWindow());
        QPointer<QMdiSubWindow> target(window);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                m_ui->DOCUMENTS->setActiveSubWindow(target);
        });
        m_windowList.append(action);
    }
}

void Frame::arrangeIcons()
{
    // Minimised child windows in rows along the bottom of the document area.
    QMdiArea *area = m_ui->DOCUMENTS;
    const int areaWidth = area->viewport()->width();
    int x = 0;
    int bottom = area->viewport()->height();
    int rowHeight = 0;
    for (QMdiSubWindow *window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        if (x > 0 && x + size.width() > areaWidth) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, bottom - size.height());
        x += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
}

void Frame::printSetup()
{
    QPrintDialog dialog(&sharedPrinter(), this);
    dialog.setWindowTitle(tr("Print Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // Set-up only chooses the printer and its paper; a button reading "Print" would promise more.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->setText(tr("OK"));
            ok->setIcon(QIcon());
        }
    dialog.exec();
}

} // namespace norva
