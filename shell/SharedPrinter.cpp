#include "SharedPrinter.h"

#include <QPrinter>

namespace norva {

QPrinter &sharedPrinter()
{
    // Never destroyed: a static would be torn down after the application object, which the
    // print engines still expect to exist.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

} // namespace norva
