#include "SharedPrinter.h"

#include <QPrinter>

namespace norva {

QPrinter &sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

} // namespace norva
