#include "ConversionWindow.h"

#include "OldCardFileConversion.h"

#include "data/MessagePresenter.h"
#include "data/ThreadFiles.h"
#include "shell/FileDialogPresenter.h"
#include "shell/LogicalThread.h"
#include "shell/ProcedureRegistry.h"
#include "shell/SingleInstance.h"
#include "shell/ThreadRegistry.h"
#include "ui_Convertv1Data.h"

#include <QFocusEvent>
#include <QShortcut>
#include <QTimer>

namespace norva {

int ConversionThread = 0;

namespace {

void tell(const QString &text)
{
    presentMessage(MessageRequest{QString(), text, MessageIcon::None});
}

void tell(const char *text)
{
    tell(QString::fromUtf8(text));
}

} // namespace

void ConversionWindow::start(LogicalThread &thread)
{
    startSingleInstance(ConversionThread, thread, [&thread] { return new ConversionWindow(thread); });
}

ConversionWindow::ConversionWindow(LogicalThread &thread)
    : WindowProcedure(thread, QString::fromLatin1(procedures::Convertv1Data)),
      m_ui(std::make_unique<Ui::ConversionWindow>())
{
    setTimerPeriod(10);
    m_ui->setupUi(this);
    applyDefinition();
    // The card file with its phone file: the conversion writes both.
    useFiles(thread.files().phoneRelations());

    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), m_ui->SOURCE, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f3, &QShortcut::activated, m_ui->LOOKUPFILE, &QPushButton::click);
    connect(m_ui->SOURCE, &QLineEdit::textChanged, this, &ConversionWindow::checkSource);
    // Not editingFinished: it says nothing when the text is left a second time unchanged.
    connect(m_ui->SOURCE, &QLineEdit::returnPressed, this, &ConversionWindow::sourceAccepted);
    m_ui->SOURCE->installEventFilter(this);
    connect(m_ui->LOOKUPFILE, &QPushButton::clicked, this, &ConversionWindow::lookUpFile);
    connect(m_ui->BUTTON_CONVERT, &QPushButton::clicked, this, &ConversionWindow::convert);
}

ConversionWindow::~ConversionWindow() = default;

Level ConversionWindow::filesOpened()
{
    // The card file's name without its table part "\!Name".
    m_ui->TARGET->setText(thread().files().card().displayName().chopped(6));
    return Level::Benign;
}

void ConversionWindow::beforeEventLoop()
{
    // The timer runs only while converting.
    windowTimer()->stop();
    m_ui->SOURCE->setFocus();
}

void ConversionWindow::windowOpened()
{
    if (startRefused())
        close();
}

bool ConversionWindow::startRefused()
{
    bool refused = false;
    // The frame's thread and this one aside, any thread is another window on the card file.
    for (int number : ThreadRegistry::instance().numbers()) {
        if (number != 1 && number != thread().number()) {
            tell(OtherWindowsOpenText);
            refused = true;
            break;
        }
    }
    // Cards left by a conversion that stopped: the source chosen tells whether it can carry on.
    ThreadFiles &files = thread().files();
    if (files.card().hasRecords() && files.connection().jobState(Connection::ConversionJob).isEmpty()) {
        tell(CardsPresentText);
        refused = true;
    }
    return refused;
}

void ConversionWindow::checkSource()
{
    m_ui->BUTTON_CONVERT->setEnabled(false);
    m_kind = checkConversionSource(m_ui->SOURCE->text());
    m_ui->BUTTON_CONVERT->setEnabled(m_kind.has_value());
}

void ConversionWindow::sourceAccepted()
{
    if (isFinished() || m_conversion)
        return;
    // Leaving the source always checks it; an unusable one keeps the focus.
    if (m_kind)
        m_ui->BUTTON_CONVERT->setFocus();
    else
        m_ui->SOURCE->setFocus();
}

bool ConversionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->SOURCE && event->type() == QEvent::FocusOut) {
        // Moving on within the window checks the source every time; another window, a menu or a
        // popup taking the focus leaves it be.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
            sourceAccepted();
    }
    return WindowProcedure::eventFilter(watched, event);
}

void ConversionWindow::lookUpFile()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Select File to Convert");
    request.folder = QStringLiteral("Rolodex.tps");
    request.filter = QStringLiteral("All Files (*.dat *.tps)");
    const QString chosen = askFileName(request).left(OldPathCapacity);
    {
        const QSignalBlocker quiet(m_ui->SOURCE);
        m_ui->SOURCE->setText(chosen);
    }
    checkSource();
}

void ConversionWindow::convert()
{
    if (!m_kind || m_conversion)
        return;
    ThreadFiles &files = thread().files();
    UnfinishedConversion unfinished;
    if (files.card().hasRecords()) {
        unfinished = findUnfinishedConversion(files, oldCardFilePath(*m_kind).trimmed());
        if (unfinished.verdict != UnfinishedConversion::SameSource) {
            tell(unfinished.text());
            return;
        }
    }
    auto conversion = std::make_unique<OldCardFileConversion>(files, m_sources, *m_kind);
    if (conversion->open() != Level::Benign)
        return;
    if (unfinished.verdict == UnfinishedConversion::SameSource) {
        if (!conversion->carryOn(unfinished.state)) {
            tell(QStringLiteral("The old file no longer fits the conversion that stopped."));
            return;
        }
        tell(unfinished.text());
    }
    m_conversion = std::move(conversion);
    m_ui->BUTTON_CONVERT->hide();
    m_ui->PROGRESS1->setRange(0, int(qMax<qint64>(1, m_conversion->tally().toProcess)));
    m_ui->PROGRESS1->setValue(0);
    windowTimer()->start();
}

void ConversionWindow::timerTick()
{
    if (!m_conversion)
        return;
    const bool more = m_conversion->convertNext(RecordsPerTick);
    m_ui->PROGRESS1->setValue(int(m_conversion->tally().processed));
    if (!more)
        finish();
}

void ConversionWindow::finish()
{
    windowTimer()->stop();
    // Said only when an old card failed or has no name: a failure never passes for success.
    const QString summary = m_conversion->endMessage();
    // A warning only where something was lost; nameless cards converted are news, not a fault.
    const OldCardFileConversion::Tally &tally = m_conversion->tally();
    const bool lost = tally.failed > 0 || tally.processed < tally.toProcess;
    if (!summary.isEmpty())
        presentMessage(MessageRequest{QString(), summary, lost ? MessageIcon::Exclamation : MessageIcon::Information});
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void ConversionWindow::windowClosing()
{
    // What was converted stays: every tick committed its own.
    m_conversion.reset();
}

void registerConvertProcedures()
{
    ProcedureRegistry::instance().add(QString::fromLatin1(procedures::Convertv1Data),
                                      [](LogicalThread &thread) { ConversionWindow::start(thread); });
}

} // namespace norva
