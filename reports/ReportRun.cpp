/*
 * Runs a report behind a progress window, through the WindowProcedure hooks in this order.
 * filesOpened builds the generator, beforeEventLoop stamps the run start from the clock, and
 * windowOpened reads the first card and opens the report. timerTick then prints a batch on each
 * tick until the cards run out. Cancel, Esc and closing the window all lead to cancelClicked's
 * questions. finishRun stops the timer and closes the window, and windowClosing hands the pages to
 * a preview through endOfRun. m_asking and m_finishing stop ticks and repeated cancels while a
 * question is open or the run is ending.
 */
#include "ReportRun.h"

#include "CardReport.h"
#include "PhoneListReport.h"
#include "PhonebookReport.h"
#include "PreviewWindow.h"
#include "ReportGenerator.h"
#include "ui_ReportProgress.h"

#include "data/ThreadFiles.h"
#include "shell/LogicalThread.h"
#include "shell/ProcedureRegistry.h"
#include "shell/Frame.h"
#include "shell/SharedPrinter.h"

#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPrinter>
#include <QTimer>
#include <utility>

namespace norva {

namespace {

ReportRun::Clock &clock()
{
    // The default clock reads the current time; setClock with an empty function puts this default
    // back.
    static ReportRun::Clock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

QWidget *frameWindow()
{
    QMdiArea *area = WindowProcedure::documentArea();
    return area ? area->window() : nullptr;
}

// Spinner frames, picked in turn by the number of cards processed.
const char *const Spinner[] = {"/", "---", "\\", "|"};

bool sameDirectory(const QString &a, const QString &b)
{
    // Paths are compared trimmed and without regard to case.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

ReportRun::ReportRun(LogicalThread &thread, std::unique_ptr<CardReport> report)
    : WindowProcedure(thread, report->procedure(), frameWindow()), m_ui(std::make_unique<Ui::ProgressWindow>()),
      m_report(std::move(report))
{
    setKind(Kind::TopLevel);
    setCentred(true);
    // A one-millisecond period gives one batch per tick, with the event loop running in between.
    setTimerPeriod(1);
    m_ui->setupUi(this);
    applyDefinition();
    connect(m_ui->PROGRESS_CANCEL, &QPushButton::clicked, this, &ReportRun::cancelClicked);
    useFiles(thread.files().cardRelations());
}

ReportRun::~ReportRun() = default;

void ReportRun::start(LogicalThread &thread, std::unique_ptr<CardReport> report)
{
    (new ReportRun(thread, std::move(report)))->open();
}

void ReportRun::setClock(Clock clock)
{
    norva::clock() = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

int ReportRun::cardsProcessed() const
{
    return m_generator ? m_generator->cardsProcessed() : 0;
}

Level ReportRun::filesOpened()
{
    m_strings = DisplayStrings::load();
    // Nothing here changes the working directory; the start directory stays as a guard.
    m_startDirectory = QDir::currentPath();
    sharedPrinter().setCopyCount(1);
    // The run start passed here is empty; beforeEventLoop sets the real one before windowOpened
    // opens the report.
    m_generator = std::make_unique<ReportGenerator>(*m_report, thread().files(), QDateTime(),
                                                    [](const MessageRequest &request) { presentMessage(request); });
    return Level::Benign;
}

void ReportRun::beforeEventLoop()
{
    m_ui->SPINNER_CTL->show();
    m_ui->PROGRESS_PCTTEXT->setVisible(m_report->showsPercentage());
    m_ui->PROGRESS_PCTTEXT->setText(m_strings.percentText);
    setWindowTitle(m_strings.progressTitle);
    m_ui->PROGRESS_USERSTRING->setText(m_strings.userText);
    m_runStart = clock()();
    m_generator->setRunStart(m_runStart);
}

void ReportRun::windowOpened()
{
    if (m_report->showsPercentage()) {
        ReadScope reads(thread().files().connection());
        // The total in the name key is counted once, inside a read scope, as the base for the
        // percentage.
        m_cardsInKey = thread().files().card().recordCount(CardFile::NameKey);
    }
    // If there is no first card, the run ends cancelled, and endOfRun shows the nothing-to-preview
    // note because no report was opened.
    if (!m_generator->readFirst()) {
        finishRun(Response::Cancelled);
        return;
    }
    sharedPrinter().setCopyCount(1);
    m_generator->openReport();
    showProgress();
}

void ReportRun::timerTick()
{
    // The generation stands still while a question is open.
    if (m_asking || m_finishing)
        return;
    // The batch result is ignored; only exhausted() decides when the run completes.
    m_generator->printBatch(m_batchSize);
    showProgress();
    if (m_generator->exhausted())
        finishRun(Response::Completed);
}

void ReportRun::showProgress()
{
    const int processed = m_generator->cardsProcessed();
    // The frame is (processed - 1) mod 4, with zero treated as one: 1 card shows "/", 2 show
    // "---", and 5 show "/" again.
    m_ui->SPINNER_CTL->setText(QString::fromLatin1(Spinner[qMax(0, processed - 1) % 4]));
    if (m_report->showsPercentage()) {
        // The percentage is clamped to 100 and is 0 when there is no count; 37 of 200 gives 3700 /
        // 200 = 18, padded to " 18".
        const qint64 percent = m_cardsInKey > 0 ? qMin<qint64>(100, processed * 100 / m_cardsInKey) : 0;
        m_ui->PROGRESS_PCTTEXT->setText(QStringLiteral("%1").arg(percent, 3) + m_strings.percentText);
    }
}

void ReportRun::keyPressEvent(QKeyEvent *event)
{
    // Esc never closes the progress window: it clicks Cancel.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // The click is queued so the question opens after this key event has returned.
        QMetaObject::invokeMethod(m_ui->PROGRESS_CANCEL, &QPushButton::click, Qt::QueuedConnection);
        return;
    }
    WindowProcedure::keyPressEvent(event);
}

bool ReportRun::queryClose()
{
    // Once finishRun has started, the window closes without asking.
    if (m_finishing)
        return true;
    // Closing the window asks as Cancel does. When Exit closed it, a cancel without preview
    // carries the exit on.
    m_exitPending = Frame::isClosingWindows();
    QMetaObject::invokeMethod(m_ui->PROGRESS_CANCEL, &QPushButton::click, Qt::QueuedConnection);
    return false;
}

void ReportRun::cancelClicked()
{
    if (m_asking || m_finishing)
        return;
    m_asking = true;
    // Button 1 is Yes and button 2 is the default.
    const int sure =
        presentMessage({m_strings.cancelTitle, m_strings.cancelText, MessageIcon::Question, m_strings.yesNo, 2});
    const bool exitPending = std::exchange(m_exitPending, false);
    if (sure == 1) {
        m_cancelRequested = true;
        m_batchSize = 1;
        // The partial-preview question is asked only when pages already exist; otherwise the
        // answer is taken as 2, which cancels.
        const int partial = m_generator->pages().count() > 0
            ? presentMessage(
                {m_strings.partialTitle, m_strings.partialText, MessageIcon::Question, m_strings.yesNoIgnore, 2})
            : 2;
        // Answer 1 previews the pages made so far as a completed run.
        if (partial == 1) {
            m_partialPreview = true;
            m_asking = false;
            finishRun(Response::Completed);
            return;
        }
        // Answer 3 resumes the run, but m_batchSize stays at 1.
        if (partial == 3) {
            m_cancelRequested = false; // goes on, one card a tick
        } else {
            m_asking = false;
            finishRun(Response::Cancelled);
            // Nothing left to look at: the exit that asked goes on.
            if (exitPending)
                Frame::carryOnExit();
            return;
        }
    }
    // Answering No to the first question resumes the run at the batch size it had before.
    m_asking = false;
}

void ReportRun::finishRun(Response response)
{
    m_runResponse = response;
    m_finishing = true;
    // Stopping the timer first keeps any batch from running while the window closes.
    if (windowTimer())
        windowTimer()->stop();
    close();
}

void ReportRun::windowClosing()
{
    endOfRun();
    // The working directory is restored only if it differs from the one recorded in filesOpened.
    if (!sameDirectory(QDir::currentPath(), m_startDirectory))
        QDir::setCurrent(m_startDirectory);
}

void ReportRun::endOfRun()
{
    if (!m_generator)
        return;
    // A cancel that ends in a partial preview is not treated as the operator cancelling.
    const bool operatorCancelled = m_cancelRequested && !m_partialPreview;
    // The report is opened even for a run cancelled early, so the cancellation band can print.
    if (m_runResponse == Response::Cancelled || m_partialPreview) {
        m_generator->openReport();
        if (m_cancelRequested)
            m_generator->printCancelNotice();
    }
    m_report->release(thread().files());
    // For a report that opens at the end, the report is opened here even if no card was printed.
    if (m_report->opensAtEnd())
        m_generator->openReport();
    // The report's own end work is skipped when the operator cancelled without a preview.
    if (m_generator->reportOpened() && !operatorCancelled) {
        m_generator->finish(false);
        // The phone list's closing band makes even an empty run a completed one.
        if (m_report->opensAtEnd())
            m_runResponse = Response::Completed;
    }
    hide();
    Response result = Response::Cancelled;
    if (m_runResponse == Response::Completed || m_partialPreview) {
        // The last page is ended before the list is checked for emptiness and totalled.
        m_generator->endPage();
        PageList &pages = m_generator->pages();
        if (pages.isEmpty()) {
            presentMessage({m_strings.nothingTitle, m_strings.nothingText, MessageIcon::Exclamation, m_strings.ok, 1});
        } else if (!pages.fillInPageTotal()) {
            presentMessage({QStringLiteral("Report Error"),
                            QStringLiteral("The page total could not be filled in: %1").arg(pages.error()),
                            MessageIcon::Exclamation, QStringLiteral("OK"), 1});
        } else {
            // The preview takes the pages over; it is a window of this run's thread.
            auto *preview = new PreviewWindow(thread(), std::move(m_generator), m_strings, m_report->previewFitsPage());
            preview->open();
            result = Response::Completed;
        }
    } else if (!m_generator->reportOpened()) {
        presentMessage({m_strings.nothingTitle, m_strings.nothingText, MessageIcon::Exclamation, m_strings.ok, 1});
    }
    // The response is Completed only when a preview actually opened.
    setResponse(result);
    m_generator.reset();
}

void registerReportProcedures()
{
    auto &registry = ProcedureRegistry::instance();
    // Each procedure name starts a run with a new report object of its kind.
    registry.add(QString::fromLatin1(procedures::PrintCardInfo),
                 [](LogicalThread &thread) { ReportRun::start(thread, std::make_unique<PhonebookReport>()); });
    registry.add(QString::fromLatin1(procedures::PrintPhoneList),
                 [](LogicalThread &thread) { ReportRun::start(thread, std::make_unique<PhoneListReport>()); });
}

} // namespace norva
