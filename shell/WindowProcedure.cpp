/*
 * Wraps a WindowPattern for a plain widget window. The constructor builds the pattern with this
 * widget as both the window it drives and the WindowSteps it calls, and forwards the pattern's
 * opened and finished signals as the widget's own. Form calls go through to the pattern, and the
 * called form and the caller are mapped back from pattern to widget.
 */
#include "WindowProcedure.h"

namespace norva {

WindowProcedure::WindowProcedure(LogicalThread &thread, const QString &procedureName, QWidget *parent)
    : QWidget(parent), m_pattern(new WindowPattern(thread, procedureName, *this, *this))
{
    connect(m_pattern, &WindowPattern::opened, this, &WindowProcedure::opened);
    connect(m_pattern, &WindowPattern::finished, this, &WindowProcedure::finished);
}

WindowProcedure::~WindowProcedure()
{
    // Before the widget part goes: no step may run on a window half taken down.
    delete m_pattern;
}

void WindowProcedure::callForm(WindowProcedure *form, std::function<void(Response)> done)
{
    m_pattern->callForm(form->pattern(), std::move(done));
}

WindowProcedure *WindowProcedure::calledForm() const
{
    WindowPattern *form = m_pattern->calledForm();
    // qobject_cast gives null when the form's window is some other widget type driven by its own
    // pattern, so a caller sees only WindowProcedure forms here.
    return form ? qobject_cast<WindowProcedure *>(&form->window()) : nullptr;
}

WindowProcedure *WindowProcedure::caller() const
{
    WindowPattern *caller = m_pattern->caller();
    return caller ? qobject_cast<WindowProcedure *>(&caller->window()) : nullptr;
}

void WindowProcedure::setHelpId(const QString &id)
{
    setProperty("helpId", id);
}

QString WindowProcedure::helpId() const
{
    return property("helpId").toString();
}

} // namespace norva
