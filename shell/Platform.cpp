/*
 * Switches the Windows show-contents-while-dragging setting off and on, saving it to the user
 * profile and announcing the change; on other systems both do nothing.
 */
#include "Platform.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace norva::platform {

bool switchOffDragFullWindows()
{
#ifdef Q_OS_WIN
    BOOL on = FALSE;
    // False if the setting cannot be read or is already off.
    if (!SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &on, 0) || !on)
        return false;
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    return true;
#else
    return false;
#endif
}

void switchOnDragFullWindows()
{
#ifdef Q_OS_WIN
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
#endif
}

} // namespace norva::platform
