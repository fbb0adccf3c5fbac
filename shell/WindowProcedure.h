#pragma once

#include "data/Level.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QMdiArea;

class QTimer;

namespace norva {

class LogicalThread;
class RelationManager;

// The one pattern of every window procedure.
//
// Opening (open()): register the procedure name, take over the thread's pending request and
// clear the request and the last response, open the files the window declared (useFiles()) and
// run filesOpened(), show the window, restore its placement under the procedure name, the
// designed size being the minimum size. Then the window's events run from the event loop:
// opened, timer ticks, gain focus, close.
// Closing (any close): queryClose() may refuse; then the files it opened close, the placement
// is saved when the window had opened, windowClosing() runs, the name is unregistered and the
// response (Cancelled unless set) becomes the thread's last response.
//
// Create windows with new; a closed window deletes itself.
class WindowProcedure : public QWidget {
    Q_OBJECT
public:
    WindowProcedure(LogicalThread &thread, const QString &procedureName, QWidget *parent = nullptr);
    ~WindowProcedure() override;

    LogicalThread &thread() const { return *m_thread; }
    const QString &procedureName() const { return m_procedureName; }

    // Runs the opening steps and shows the window. False when a required file did not open or
    // filesOpened() said no: the window has then closed again without saving its placement.
    bool open();
    bool isOpened() const { return m_opened; }
    bool isFinished() const { return m_finished; }

    // The request taken over at opening, and the answer left on the thread at closing.
    Request request() const { return m_request; }
    Response response() const { return m_response; }
    void setResponse(Response response) { m_response = response; }

    // Opens form modally to this window only: this window is disabled until the form closes,
    // every other window and the frame stay usable. done runs after the form's closing steps,
    // with its response (also left in thread().lastResponse()). No nested event loop.
    void callForm(WindowProcedure *form, std::function<void(Response)> done = {});
    WindowProcedure *calledForm() const { return m_calledForm; }
    WindowProcedure *caller() const { return m_caller; }

    // The cancel path, taken when the frame closes: a called form is cancelled first, then the
    // window closes without asking, answering Cancelled. Windows that must undo work override
    // it and call the base at the end.
    virtual void cancel();
    bool isCancelling() const { return m_cancelling; }

    // The window that is placed, moved and saved: the document-area frame around a child window,
    // or this widget when it is a window of its own.
    QWidget *placementWindow() const;
    QMdiSubWindow *subWindow() const { return m_subWindow; }

    // Help id for F1: "~Context" or a keyword. Controls may carry their own "helpId" property.
    void setHelpId(const QString &id);
    QString helpId() const;

    // Where child windows go: the frame's document area. Without one (tests, or before the frame
    // opens) every window is a window of its own.
    static void setDocumentArea(QMdiArea *area);
    static QMdiArea *documentArea();

    // The event a gain-focus request posts to the window (see ThreadRegistry::postGainFocus).
    static QEvent::Type gainFocusEventType();

    // The window's designed size in dialog units (the minimum size of a resizable window).
    QSize designedSize() const { return m_designedSize; }
    bool isResizable() const { return m_resizable; }

    // Period of the window's timer in hundredths of a second, 0 for none.
    int timerPeriod() const { return m_timerPeriod; }
    QTimer *windowTimer() const { return m_timer; }

signals:
    // After the opened event has run.
    void opened();
    // After the closing steps, just before the window is deleted.
    void finished(norva::Response response);

protected:
    // Window definition, set by the window's constructor.
    enum class Kind { Child, TopLevel };
    void setKind(Kind kind) { m_kind = kind; }
    void setDesignedSize(QSize dialogUnits) { m_designedSize = dialogUnits; }
    void setResizable(bool resizable) { m_resizable = resizable; }
    void setCentred(bool centred) { m_centred = centred; }
    void setTimerPeriod(int hundredths) { m_timerPeriod = hundredths; }
    // A window whose placement lives elsewhere (the report previewer's, in CPCSRPTS.INI) keeps
    // none under its name in the settings file.
    void setKeepsPlacement(bool keeps) { m_keepsPlacement = keeps; }

    // A file the window uses, with its related files: opened at opening, before filesOpened(),
    // and closed at closing. A required file that fails to open ends the procedure before its
    // window opens; an optional one leaves the window open without it (the failure has been
    // reported either way). Declare in the constructor.
    enum class FileUse { Required, Optional };
    void useFiles(RelationManager &relations, FileUse use = FileUse::Required);
    // Whether the declared file is open now.
    bool hasOpen(const RelationManager &relations) const;

    // The least size of a resizable window whose designed size is that of a part of it (the
    // frame's document area): the designed size itself unless the window says otherwise.
    virtual QSize minimumAround(QSize designedPixels);

    // After the declared files are open: Benign to go on; anything else ends the procedure
    // before its window opens (the files close again).
    virtual Level filesOpened() { return Level::Benign; }
    // The last opening step, before the event loop runs (the window shows, placement restored).
    virtual void beforeEventLoop() {}
    // The opened event: runs from the event loop once the window shows.
    virtual void windowOpened() {}
    virtual void timerTick() {}
    // Makes the window the active one and restores it when minimised.
    virtual void gainFocus();
    // Asked before closing; false keeps the window open. Not asked on the cancel path.
    virtual bool queryClose() { return true; }
    // After the placement is saved, before the name is unregistered.
    virtual void windowClosing() {}

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Level openDeclaredFiles();
    void closeDeclaredFiles();
    void runClosingSteps();
    void formFinished(WindowProcedure *form);
    void present();
    // Where the window must stay: the document area, or the available screen.
    QRect room() const;
    void keepInRoom();
    void centreOnOwner();
    void restorePlacement();
    void savePlacement();
    friend class LogicalThread;
    void detachFromThread();

    LogicalThread *m_thread;
    QString m_procedureName;
    Request m_request = Request::None;
    Response m_response = Response::None;
    Kind m_kind = Kind::Child;
    QSize m_designedSize;
    bool m_resizable = false;
    bool m_centred = false;
    int m_timerPeriod = 0;
    bool m_keepsPlacement = true;
    QTimer *m_timer = nullptr;
    QPointer<QMdiSubWindow> m_subWindow;
    QPointer<WindowProcedure> m_caller;
    QPointer<WindowProcedure> m_calledForm;
    std::function<void(Response)> m_formDone;
    bool m_registered = false;
    bool m_opened = false;
    bool m_finished = false;
    bool m_cancelling = false;
    bool m_closing = false;
    struct DeclaredFile {
        RelationManager *relations;
        FileUse use;
        bool open = false;
    };
    QList<DeclaredFile> m_files;
};

} // namespace norva
