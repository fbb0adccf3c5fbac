#pragma once

class QPrinter;

namespace norva {

// The program's one printer settings object: Print Setup changes it, the reports print on it.
QPrinter &sharedPrinter();

} // namespace norva
