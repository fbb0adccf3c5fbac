#pragma once

#include "WindowPattern.h"

#include <QDate>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTime>
#include <functional>
#include <memory>

class QFontMetrics;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;

namespace Ui {
class MainFrame;
}

namespace norva {

// The frame: menu bar, document area for every other window, and the status bar with its clock.
// It is the only window of thread 1, run by the same window pattern as every other window;
// closing it ends the program.
class Frame : public QMainWindow, protected WindowSteps {
    Q_OBJECT
public:
    explicit Frame(LogicalThread &thread);
    ~Frame() override;

    WindowPattern &pattern() const { return *m_pattern; }
    // True while Exit (or the frame's close box) is closing the other windows: a window that
    // asks first and answers later can carry the exit on once it has closed.
    static bool isClosingWindows();
    // Exit again, once the event loop is back: for such a window.
    static void carryOnExit();

    // The clock the status bar shows; the system clock unless a test sets another.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);

    // Zone 3: "Thursday,  5/29/2008"; zone 4: " 9:05:07".
    static QString weekdayAndDate(const QDate &date);
    static QString timeOfDay(const QTime &time);

    QMdiArea *documentArea() const;
    // Zones 1 to 4 of the status bar.
    QLabel *statusZone(int zone) const;

    // A hint for zone 1 within width: cut after a whole word, with "..." where words are left out.
    static QString fitHint(const QString &hint, const QFontMetrics &metrics, int width);

public slots:
    void refreshClock();

protected:
    Level filesOpened() override;
    void beforeEventLoop() override;
    QSize minimumAround(QSize designedPixels) override;
    void windowOpened() override;
    void timerTick() override { refreshClock(); }
    bool queryClose() override;
    bool event(QEvent *event) override;

private:
    void connectCommands();
    void fillWindowList();
    void arrangeIcons();
    void printSetup();
    void editAction(const char *slot);
    // The status-bar hint of the focused control, if it is one of the frame's.
    QString focusedHint() const;
    void showHint(const QString &hint);
    // Keeps the focused entry's selection, which the entry itself drops when a menu is opened
    // from the keyboard.
    void followSelection(QWidget *focused);

    std::unique_ptr<Ui::MainFrame> m_ui;
    WindowPattern *m_pattern;
    QLabel *m_zones[4] = {};
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_windowList;
    Clock m_clock;
    QPointer<QWidget> m_editTarget; // the focused control outside the menus
    QString m_hint;
    struct Selection {
        QPointer<QLineEdit> entry;
        int start = -1;
        int length = 0;
        QMetaObject::Connection watch;
    } m_selection;
};

} // namespace norva
