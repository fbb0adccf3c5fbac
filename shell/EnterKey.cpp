/*
 * Clicks the focused push button if it lies inside window, else defaultButton; a disabled or
 * hidden choice gets no click.
 */
#include "EnterKey.h"

#include <QApplication>
#include <QPushButton>

namespace norva {

void pressForEnter(QWidget *window, QPushButton *defaultButton)
{
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    QPushButton *button = focused && window->isAncestorOf(focused) ? focused : defaultButton;
    if (button->isEnabled() && button->isVisible())
        button->click();
}

} // namespace norva
