#pragma once

#include <functional>

class QObject;
class QWidget;

namespace norva {

// Runs step once window has painted for the first time, queued, so that it comes after the
// window (and its children, painted in the same pass) is on the screen. For no window, or one
// that goes before it paints, step runs at once (queued too). Nothing runs once context is gone.
void afterFirstPaint(QWidget *window, QObject *context, std::function<void()> step);

} // namespace norva
