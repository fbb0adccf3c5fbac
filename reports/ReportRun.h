#pragma once

#include "DisplayStrings.h"

#include "shell/WindowProcedure.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace Ui {
class ProgressWindow;
}

namespace norva {

class CardReport;
class ReportGenerator;

// The common run of a report on its own logical thread: the progress window with its spinner
// and Cancel, the cards printed in batches on the window's timer, the cancel questions, and at
// the end the preview of the pages (or the note that there is nothing to preview).
class ReportRun : public WindowProcedure {
    Q_OBJECT
public:
    ReportRun(LogicalThread &thread, std::unique_ptr<CardReport> report);
    ~ReportRun() override;

    // Starts a run of the report on the thread.
    static void start(LogicalThread &thread, std::unique_ptr<CardReport> report);

    // Where the run date and time come from; tests set a fixed one.
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);

    static constexpr int BatchSize = 25;
    int batchSize() const { return m_batchSize; }
    int cardsProcessed() const;
    const DisplayStrings &strings() const { return m_strings; }

protected:
    Level filesOpened() override;
    void beforeEventLoop() override;
    void windowOpened() override;
    void timerTick() override;
    bool queryClose() override;
    void windowClosing() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cancelClicked();
    void finishRun(Response response);
    void showProgress();
    void endOfRun();

    std::unique_ptr<Ui::ProgressWindow> m_ui;
    std::unique_ptr<CardReport> m_report;
    std::unique_ptr<ReportGenerator> m_generator;
    DisplayStrings m_strings;
    QString m_startDirectory;
    QDateTime m_runStart;
    Response m_runResponse = Response::Cancelled;
    int m_batchSize = BatchSize;
    qint64 m_cardsInKey = 0;
    bool m_cancelRequested = false;
    bool m_partialPreview = false;
    bool m_exitPending = false; // Exit closed the window: a cancel carries it on
    bool m_asking = false;
    bool m_finishing = false;
};

void registerReportProcedures();

} // namespace norva
