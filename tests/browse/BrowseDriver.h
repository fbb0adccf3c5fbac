/*
 * Drives the browse windows the way a person would. It finds the visible window of a type, finds
 * buttons, entries and lists by object name, types and clicks, and reads list rows as joined text.
 * watchClosing keeps how a window closed in a shared record that outlives the self-deleting
 * window. startBrowse starts the browse procedure's thread and returns its main window.
 */
#pragma once

#include "browse/BrowseWindow.h"
#include "browse/PhoneForm.h"
#include "browse/CardForm.h"
#include "shell/LogicalThread.h"
#include "shell/ThreadRegistry.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

namespace norva::test {

// Finds what a person sees on the screen and works it.
template <typename Window>
Window *openWindow()
{
    // Pending events run first, so windows that the last action showed or closed have settled
    // before the search.
    QCoreApplication::processEvents();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<Window *>(widget);
        // A finished window can still be a top-level widget until its deferred delete runs, so
        // finished and hidden windows are skipped; the first match is returned.
        if (window && !window->isFinished() && window->isVisible())
            return window;
    }
    return nullptr;
}

inline QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(QLatin1String(name));
}

inline QLineEdit *entry(QWidget *window, const char *name)
{
    return window->findChild<QLineEdit *>(QLatin1String(name));
}

inline QTableView *listOf(QWidget *window, const char *name)
{
    return window->findChild<QTableView *>(QLatin1String(name));
}

// The rows of a list as shown, one text per row with its columns joined by "|".
inline QStringList shownRows(QTableView *list)
{
    QStringList rows;
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        // A row of four cells with only the first filled reads as "X|||", which is how the tests
        // write expected rows.
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

inline QString highlightedRow(QTableView *list)
{
    const int row = list->currentIndex().row();
    const QStringList rows = shownRows(list);
    // No current row, or one beyond the model, gives an empty string.
    return row >= 0 && row < rows.size() ? rows.at(row) : QString();
}

inline void typeInto(QWidget *window, const char *name, const QString &text)
{
    QLineEdit *field = entry(window, name);
    field->setFocus();
    // Selecting everything first makes the typed text replace what the entry held.
    field->selectAll();
    QTest::keyClicks(field, text);
}

// How a window closed, readable after the window has deleted itself.
struct Closing {
    bool finished = false;
    Response response = Response::None;
};
inline std::shared_ptr<Closing> watchClosing(WindowProcedure *window)
{
    auto closing = std::make_shared<Closing>();
    // The lambda holds its own reference to the record, so the record stays readable after the
    // window has deleted itself.
    QObject::connect(window, &WindowProcedure::finished, [closing](Response response) {
        closing->finished = true;
        closing->response = response;
    });
    return closing;
}

inline void click(QWidget *window, const char *name)
{
    QPushButton *pushed = button(window, name);
    // A missing or disabled button fails the test and returns from this helper without clicking.
    QVERIFY2(pushed && pushed->isEnabled(), name);
    QTest::mouseClick(pushed, Qt::LeftButton);
    // Events are processed after the click so a window it opens or closes is visible to the
    // caller's next check.
    QCoreApplication::processEvents();
}

inline BrowseWindow *startBrowse()
{
    LogicalThread *thread = ThreadRegistry::instance().startNow(QStringLiteral("BrowsePhonebook"));
    QCoreApplication::processEvents();
    // Null when no thread started or its main window is not a BrowseWindow.
    return thread ? qobject_cast<BrowseWindow *>(thread->mainWindow()) : nullptr;
}

} // namespace norva::test
