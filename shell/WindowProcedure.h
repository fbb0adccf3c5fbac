#pragma once

#include "WindowPattern.h"

#include <QWidget>

namespace norva {

// A window of a procedure that is a plain widget: a child window in the frame's document area,
// or a window of its own. Its pattern (WindowPattern) runs the opening and closing steps; the
// window adds its own part of each step (WindowSteps). Create windows with new; a closed window
// deletes itself.
class WindowProcedure : public QWidget, protected WindowSteps {
    Q_OBJECT
public:
    WindowProcedure(LogicalThread &thread, const QString &procedureName, QWidget *parent = nullptr);
    ~WindowProcedure() override;

    WindowPattern &pattern() const { return *m_pattern; }
    LogicalThread &thread() const { return m_pattern->thread(); }
    const QString &procedureName() const { return m_pattern->procedureName(); }

    bool open() { return m_pattern->open(); }
    bool isOpened() const { return m_pattern->isOpened(); }
    bool isFinished() const { return m_pattern->isFinished(); }

    Request request() const { return m_pattern->request(); }
    Response response() const { return m_pattern->response(); }
    void setResponse(Response response) { m_pattern->setResponse(response); }

    // See WindowPattern::callForm.
    void callForm(WindowProcedure *form, std::function<void(Response)> done = {});
    WindowProcedure *calledForm() const;
    WindowProcedure *caller() const;

    void cancel() { m_pattern->cancel(); }
    bool isCancelling() const { return m_pattern->isCancelling(); }

    QWidget *placementWindow() const { return m_pattern->placementWindow(); }
    QMdiSubWindow *subWindow() const { return m_pattern->subWindow(); }

    // Help id for F1: "~Context" or a keyword. Controls may carry their own "helpId" property.
    void setHelpId(const QString &id);
    QString helpId() const;

    static void setDocumentArea(QMdiArea *area) { WindowPattern::setDocumentArea(area); }
    static QMdiArea *documentArea() { return WindowPattern::documentArea(); }

    QSize designedSize() const { return m_pattern->designedSize(); }
    bool isResizable() const { return m_pattern->isResizable(); }
    int timerPeriod() const { return m_pattern->timerPeriod(); }
    QTimer *windowTimer() const { return m_pattern->windowTimer(); }

signals:
    // After the opened event has run.
    void opened();
    // After the closing steps, just before the window is deleted.
    void finished(norva::Response response);

protected:
    // The window's definition, set by its constructor.
    using Kind = WindowPattern::Kind;
    using FileUse = WindowPattern::FileUse;
    void setKind(Kind kind) { m_pattern->setKind(kind); }
    void setDesignedSize(QSize dialogUnits) { m_pattern->setDesignedSize(dialogUnits); }
    void setResizable(bool resizable) { m_pattern->setResizable(resizable); }
    void setCentred(bool centred) { m_pattern->setCentred(centred); }
    void setTimerPeriod(int hundredths) { m_pattern->setTimerPeriod(hundredths); }
    void setKeepsPlacement(bool keeps) { m_pattern->setKeepsPlacement(keeps); }
    void applyDefinition() { m_pattern->applyDefinition(); }
    void useFiles(RelationManager &relations, FileUse use = FileUse::Required) { m_pattern->useFiles(relations, use); }
    bool hasOpen(const RelationManager &relations) const { return m_pattern->hasOpen(relations); }
    void gainFocus() { m_pattern->gainFocus(); }

private:
    WindowPattern *m_pattern;
};

} // namespace norva
