#pragma once

#include "PageList.h"
#include "Report.h"

#include "data/Level.h"
#include "data/MessagePresenter.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace norva {

class CardReport;
class ThreadFiles;

// The generation of a report, without a window: reads the cards in CARD:NameKey order, each
// batch in one short read transaction, runs the report's per-card step, and keeps the pages in
// the run's page list. The report run drives it from its timer; the print command in a loop.
class ReportGenerator {
public:
    // warn shows a warning (view-open and record-retrieval warnings, page write failures).
    // With a sink, each finished page goes to it instead of into a page file.
    ReportGenerator(CardReport &kind, ThreadFiles &files, QDateTime runStart,
                    std::function<void(const MessageRequest &)> warn, PageList::Sink sink = {});
    ~ReportGenerator();
    ReportGenerator(const ReportGenerator &) = delete;
    ReportGenerator &operator=(const ReportGenerator &) = delete;

    // The run's date and time, printed in the footer; set before the report opens.
    void setRunStart(const QDateTime &start) { m_runStart = start; }

    // Opens the card file with its phone file. Failures are reported by the file layer.
    Level openFiles();
    void closeFiles();

    // Positions on the first card and reads it; false when there is none (or it failed).
    bool readFirst();
    // Prints up to size cards, reading the next after each. True while cards remain.
    bool printBatch(int size);
    bool exhausted() const { return m_exhausted; }
    int cardsProcessed() const { return m_cardsProcessed; }

    // Opens the report once: the definition, the job name, the page list. False when the
    // definition could not be read (warned).
    bool openReport();
    bool reportOpened() const { return m_report != nullptr; }
    Report *report() const { return m_report.get(); }
    PageList &pages() { return m_pages; }

    // The cancellation notice, then the report's own end work; ends the last page.
    bool printCancelNotice();
    bool finish(bool operatorCancelled);
    bool endPage();
    // False when a page could not be written: the run stops and previews what it has.
    bool failed() const { return m_failed; }

    static QString formatDate(const QDate &date);
    static QString formatTime(const QTime &time);

private:
    bool readNext();
    bool check(bool ok);

    CardReport &m_kind;
    ThreadFiles &m_files;
    QDateTime m_runStart;
    std::function<void(const MessageRequest &)> m_warn;
    bool m_filesOpened = false;
    bool m_exhausted = false;
    bool m_failed = false;
    int m_cardsProcessed = 0;
    std::unique_ptr<Report> m_report;
    PageList m_pages;
};

} // namespace norva
