#pragma once

#include "data/Level.h"

#include <QEvent>
#include <QList>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QMdiArea;
class QTimer;
class QWidget;

namespace norva {

class LogicalThread;
class RelationManager;
class WindowPattern;

// What a window adds to the steps of its pattern; each has a default.
class WindowSteps {
public:
    virtual ~WindowSteps() = default;

protected:
    friend class WindowPattern;
    // After the declared files are open: Benign to go on; anything else ends the procedure
    // before its window opens (the files close again).
    virtual Level filesOpened() { return Level::Benign; }
    // The last opening step, before the event loop runs (the window shows, placement restored).
    virtual void beforeEventLoop() {}
    // The opened event: runs from the event loop once the window shows.
    virtual void windowOpened() {}
    virtual void timerTick() {}
    // Asked before closing; false keeps the window open. Not asked on the cancel path.
    virtual bool queryClose() { return true; }
    // On the cancel path, once a called form has gone and before the window closes: work the
    // window must undo.
    virtual void cancelling() {}
    // After the placement is saved, before the name is unregistered.
    virtual void windowClosing() {}
    // The least size of a resizable window whose designed size is that of a part of it (the
    // frame's document area): the designed size itself unless the window says otherwise.
    virtual QSize minimumAround(QSize designedPixels) { return designedPixels; }
};

// The one pattern of every window procedure, as a companion the window owns (its child).
//
// Opening (open()): register the procedure name, take over the thread's pending request and
// clear the request and the last response, open the files the window declared (useFiles()) and
// run filesOpened(), show the window, restore its placement under the procedure name, the
// designed size being the minimum size. Then the window's events run from the event loop:
// opened, timer ticks, gain focus, close.
// Closing (any close of the window): queryClose() may refuse; then the files it opened close,
// the placement is saved when the window had opened, windowClosing() runs, the name is
// unregistered and the response (Cancelled unless set) becomes the thread's last response.
// A closed window deletes itself.
class WindowPattern : public QObject {
    Q_OBJECT
public:
    // For window, whose steps are steps (usually the window itself); the pattern becomes the
    // window's child and joins the thread.
    WindowPattern(LogicalThread &thread, const QString &procedureName, QWidget &window, WindowSteps &steps);
    ~WindowPattern() override;

    LogicalThread &thread() const { return *m_thread; }
    const QString &procedureName() const { return m_procedureName; }
    QWidget &window() const { return *m_window; }

    // The window's definition, set before it opens.
    enum class Kind { Child, TopLevel };
    void setKind(Kind kind) { m_kind = kind; }
    // The designed size in dialog units (the minimum size of a resizable window).
    void setDesignedSize(QSize dialogUnits) { m_designedSize = dialogUnits; }
    void setResizable(bool resizable) { m_resizable = resizable; }
    void setCentred(bool centred) { m_centred = centred; }
    // Period of the window's timer in hundredths of a second, 0 for none.
    void setTimerPeriod(int hundredths) { m_timerPeriod = hundredths; }
    // A window whose placement lives elsewhere (the report previewer's, in CPCSRPTS.INI) keeps
    // none under its name in the settings file.
    void setKeepsPlacement(bool keeps) { m_keepsPlacement = keeps; }
    // After setupUi: the window's design from its definition (see WindowDefinition.h), and the
    // designed size the definition gives.
    void applyDefinition();

    QSize designedSize() const { return m_designedSize; }
    bool isResizable() const { return m_resizable; }
    int timerPeriod() const { return m_timerPeriod; }
    QTimer *windowTimer() const { return m_timer; }

    // A file the window uses, with its related files: opened at opening, before filesOpened(),
    // and closed at closing. A required file that fails to open ends the procedure before its
    // window opens; an optional one leaves the window open without it (the failure has been
    // reported either way). Declare before opening.
    enum class FileUse { Required, Optional };
    void useFiles(RelationManager &relations, FileUse use = FileUse::Required);
    // Whether the declared file is open now.
    bool hasOpen(const RelationManager &relations) const;

    // Runs the opening steps and shows the window. False when a required file did not open or
    // filesOpened() said no: the window has then closed again without saving its placement.
    bool open();
    bool isOpened() const { return m_opened; }
    bool isFinished() const { return m_finished; }
    // Closes the window as its close box would; false when it stays open.
    bool close();

    // The request taken over at opening, and the answer left on the thread at closing.
    Request request() const { return m_request; }
    Response response() const { return m_response; }
    void setResponse(Response response) { m_response = response; }

    // Opens form modally to this window only: this window is disabled until the form closes,
    // every other window and the frame stay usable. done runs after the form's closing steps,
    // with its response (also left in thread().lastResponse()). No nested event loop.
    void callForm(WindowPattern &form, std::function<void(Response)> done = {});
    WindowPattern *calledForm() const { return m_calledForm; }
    WindowPattern *caller() const { return m_caller; }

    // The cancel path, taken when the frame closes: a called form is cancelled first, then
    // cancelling() runs and the window closes without asking, answering Cancelled.
    void cancel();
    bool isCancelling() const { return m_cancelling; }

    // Makes the window the active one and restores it when minimised.
    void gainFocus();

    // The window that is placed, moved and saved: the document-area frame around a child window,
    // or the window itself when it is a window of its own.
    QWidget *placementWindow() const;
    QMdiSubWindow *subWindow() const { return m_subWindow; }

    // Where child windows go: the frame's document area. Without one (tests, or before the frame
    // opens) every window is a window of its own.
    static void setDocumentArea(QMdiArea *area);
    static QMdiArea *documentArea();

    // A window of its own that keeps its size (splash, progress, message boxes): a title bar with
    // a close box, nothing to minimise or maximise. Call before the window shows.
    static void frameAsDialog(QWidget &window);

    // The event a gain-focus request posts to the pattern (see ThreadRegistry::postGainFocus).
    static QEvent::Type gainFocusEventType();

signals:
    // After the opened event has run.
    void opened();
    // After the closing steps, just before the window is deleted.
    void finished(norva::Response response);

protected:
    bool event(QEvent *event) override;
    // The window's close: queryClose(), then the closing steps.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Level openDeclaredFiles();
    void closeDeclaredFiles();
    void runClosingSteps();
    void formFinished(WindowPattern *form);
    void present();
    void presentAsChild(QMdiArea *area, QSize designed);
    // Where the window must stay: the document area, or the available screen.
    QRect room() const;
    // The geometry of the placement window that lies in the room, for the one wanted.
    QRect keptInRoom(const QRect &wanted) const;
    void keepInRoom();
    void centreOnOwner();
    void restorePlacement();
    void savePlacement();
    friend class LogicalThread;
    void detachFromThread();

    LogicalThread *m_thread;
    QString m_procedureName;
    QWidget *m_window;
    WindowSteps *m_steps;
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
    QPointer<WindowPattern> m_caller;
    QPointer<WindowPattern> m_calledForm;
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
