#pragma once

namespace norva {

// Makes the icon and the logo available (they live in this static library).
void initShellResources();

} // namespace norva
