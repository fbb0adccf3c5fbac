#pragma once

namespace norva {

// Splash and AboutPhonebook in the procedure registry.
void registerShellProcedures();

} // namespace norva
