/*
 * Generates one report's pages from the card file without any window. The caller opens the files,
 * then calls readFirst, then openReport once, then printBatch repeatedly until exhausted() is
 * true, and ends with printCancelNotice or finish, then endPage. check records the first failure
 * in m_failed and warns only that once; after a failure printBatch, finish and printCancelNotice
 * return false. The destructor closes the files only if openFiles succeeded.
 */
#include "ReportGenerator.h"

#include "CardReport.h"

#include "data/ThreadFiles.h"

#include <QLocale>

namespace norva {

ReportGenerator::ReportGenerator(CardReport &kind, ThreadFiles &files, QDateTime runStart,
                                 std::function<void(const MessageRequest &)> warn, PageList::Sink sink)
    : m_kind(kind), m_files(files), m_runStart(std::move(runStart)), m_warn(std::move(warn)), m_pages(std::move(sink))
{
}

ReportGenerator::~ReportGenerator()
{
    closeFiles();
}

QString ReportGenerator::formatDate(const QDate &date)
{
    // The fixed C locale keeps the footer format the same whatever the system locale is.
    return QLocale::c().toString(date, QStringLiteral("MM/dd/yy"));
}

QString ReportGenerator::formatTime(const QTime &time)
{
    return QLocale::c().toString(time, QStringLiteral("h:mm AP"));
}

Level ReportGenerator::openFiles()
{
    const Level level = m_files.cardRelations().open();
    // Only a Benign level counts as opened, so after any other result closeFiles does nothing.
    m_filesOpened = level == Level::Benign;
    return level;
}

void ReportGenerator::closeFiles()
{
    if (m_filesOpened) {
        m_kind.release(m_files);
        m_files.cardRelations().close();
        m_filesOpened = false;
    }
}

bool ReportGenerator::readNext()
{
    CardFile &card = m_files.card();
    // A primed card is one still being entered on a form, or left by a station that stopped.
    Level read;
    // Cards whose rowVersion is below FirstVersion are skipped; the loop stops at the first card
    // at or above it, or at the first read that is not Benign.
    while ((read = card.next()) == Level::Benign && card.buffer().rowVersion < FirstVersion) {}
    if (read != Level::Benign) {
        // RecordNotAvailable is the ordinary end of the file and gets no warning; any other read
        // error warns. Both cases leave the generator exhausted.
        if (card.lastError() != DriverCode::RecordNotAvailable) {
            m_warn({QStringLiteral("Record Retrieval Error"),
                    QStringLiteral(
                        "Error: (%1) attempting to access a record from the Card file.  Returning to previous window.")
                        .arg(DriverError::of(card.lastError()).errorText()),
                    MessageIcon::Exclamation, QStringLiteral("OK"), 1});
        }
        m_exhausted = true;
        return false;
    }
    // The first card read by readFirst is counted too, so the count includes the card about to be
    // printed.
    ++m_cardsProcessed;
    return true;
}

bool ReportGenerator::readFirst()
{
    m_kind.prepare(m_files);
    ReadScope reads(m_files.connection());
    // A failed ordering only warns; the read still goes ahead in whatever order the file is in.
    if (m_files.card().setOrder(CardFile::NameKey, SeekFrom::Start) != Level::Benign) {
        m_warn({QStringLiteral("View Open Error"),
                QStringLiteral("Error: (%1) attempting to open the current VIEW. Filter and Range Limits ignored.")
                    .arg(DriverError::of(m_files.card().lastError()).errorText()),
                MessageIcon::Exclamation, QStringLiteral("OK"), 1});
    }
    return readNext();
}

bool ReportGenerator::check(bool ok)
{
    // Only the first failure shows a warning; later failures return false without one.
    if (!ok && !m_failed) {
        m_failed = true;
        m_warn({QStringLiteral("Report Error"),
                QStringLiteral("The report could not write its pages: %1.||The pages made so far are previewed.")
                    .arg(m_report ? m_report->error() : m_pages.error()),
                MessageIcon::Exclamation, QStringLiteral("OK"), 1});
    }
    return ok;
}

bool ReportGenerator::printBatch(int size)
{
    // Calling this before openReport, or after the end or a failure, prints nothing.
    if (m_exhausted || m_failed || !m_report)
        return false;
    // One short read transaction per batch: a long reader would keep the write-ahead log of
    // other stations' writes from being checkpointed.
    ReadScope reads(m_files.connection());
    for (int i = 0; i < size; ++i) {
        // A failed card marks the run exhausted, so the timer-driven caller finishes instead of
        // retrying.
        if (!check(m_kind.printCard(*m_report, m_files))) {
            m_exhausted = true;
            return false;
        }
        if (!readNext())
            return false;
    }
    return true;
}

bool ReportGenerator::openReport()
{
    // A second call keeps the report already open, so endOfRun can call this again safely.
    if (m_report)
        return true;
    QString error;
    m_report = Report::open(m_kind.definitionPath(), &error);
    if (!m_report) {
        m_failed = true;
        m_warn({QStringLiteral("Report Error"),
                QStringLiteral("The report definition could not be read: %1").arg(error), MessageIcon::Exclamation,
                QStringLiteral("OK"), 1});
        return false;
    }
    // A job name set by the definition itself is kept.
    if (m_report->jobName().isEmpty())
        m_report->setJobName(m_kind.procedure());
    m_report->setValue(QStringLiteral("TITLE"), m_kind.title());
    m_report->setValue(QStringLiteral("RUNDATE"), formatDate(m_runStart.date()));
    m_report->setValue(QStringLiteral("RUNTIME"), formatTime(m_runStart.time()));
    m_report->setPageList(&m_pages);
    m_kind.arrange(*m_report);
    // An unusable page list is recorded as a failure, but the report still counts as opened.
    if (!m_pages.isValid())
        check(false);
    return true;
}

bool ReportGenerator::printCancelNotice()
{
    if (!m_report || m_failed)
        return false;
    return check(m_report->printBand(m_report->bandNumber(QString::fromLatin1(CardReport::CancelledBand))));
}

bool ReportGenerator::finish(bool operatorCancelled)
{
    if (!m_report || m_failed)
        return false;
    return check(m_kind.finish(*m_report, m_files, operatorCancelled));
}

bool ReportGenerator::endPage()
{
    // Unlike finish, this does not check m_failed, so the last page is still ended after an
    // earlier failure.
    if (!m_report)
        return false;
    // A page whose file could not be written is lost; the pages before it stay.
    return check(m_report->endPage());
}

} // namespace norva
