/*
 * Defers a step until a window first paints: a watcher, child of the window, filters the window's
 * events, queues the step to the context object on the first paint, then deletes itself.
 */
#include "AfterFirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace norva {

namespace {

// Watches its parent, the window, until the first paint; gone with the window if none came.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *window, QObject *context, std::function<void()> step)
        : QObject(window), m_context(context), m_step(std::move(step))
    {
        window->installEventFilter(this);
    }
    // A window destroyed before painting takes the watcher with it, so the step is queued here;
    // after a paint m_step is already empty.
    ~FirstPaintWatch() override { run(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_step) {
            run();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        if (m_step && m_context)
            QMetaObject::invokeMethod(m_context, std::move(m_step), Qt::QueuedConnection);
        // Cleared so that a later paint or the destructor finds nothing left to run.
        m_step = nullptr;
    }

    QPointer<QObject> m_context;
    std::function<void()> m_step;
};

} // namespace

void afterFirstPaint(QWidget *window, QObject *context, std::function<void()> step)
{
    if (window)
        new FirstPaintWatch(window, context, std::move(step));
    else
        QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

} // namespace norva
