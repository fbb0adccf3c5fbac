#pragma once

class QPushButton;
class QWidget;

namespace norva {

// Enter in a window: the button that has the focus takes it, else the window's default button.
void pressForEnter(QWidget *window, QPushButton *defaultButton);

} // namespace norva
