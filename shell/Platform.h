#pragma once

namespace norva::platform {

// Windows shows window contents while they are dragged unless told otherwise; the program turns
// that off while it runs. True when it was on and has been switched off. Elsewhere nothing.
bool switchOffDragFullWindows();
void switchOnDragFullWindows();

} // namespace norva::platform
