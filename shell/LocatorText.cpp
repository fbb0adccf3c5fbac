/*
 * Builds the locator text key by key: Ctrl, Alt and Meta chords and non-printing keys are refused,
 * Backspace drops one character, and printable text is appended within the capacity.
 */
#include "LocatorText.h"

#include <QKeyEvent>

namespace norva {

LocatorText::Outcome LocatorText::take(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return Outcome::NotMine;
    if (event->key() == Qt::Key_Backspace) {
        if (m_text.isEmpty())
            return Outcome::Unchanged;
        m_text.chop(1);
        return Outcome::Changed;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return Outcome::NotMine;
    // With capacity 5 and "abcde" held, typing "f" leaves the text as it is and reports Unchanged.
    if (m_text.size() + typed.size() > m_capacity)
        return Outcome::Unchanged;
    m_text += typed;
    return Outcome::Changed;
}

} // namespace norva
