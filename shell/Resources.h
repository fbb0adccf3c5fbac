#pragma once

class QWidget;

namespace norva {

// Makes the icon and the logo available (they live in this static library).
void initShellResources();

// After setupUi of a window laid out in dialog units: geometry to pixels, and the round dots
// (QFrames with the "dot" property) drawn as filled green circles.
void decorateDialogUnitsWindow(QWidget *window);

// Splash and AboutPhonebook in the procedure registry.
void registerShellProcedures();

} // namespace norva
