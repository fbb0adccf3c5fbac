/*
 * Turns driver codes into the fixed English texts that messages show, and builds a DriverError's
 * %ErrorText from them or from the system's own text.
 */
#include "DriverError.h"

namespace norva {

QString driverErrorText(int code)
{
    switch (code) {
    case DriverCode::None: return QStringLiteral("No Error");
    case DriverCode::FileNotFound: return QStringLiteral("File Not Found");
    case DriverCode::AccessDenied: return QStringLiteral("Access Denied");
    case DriverCode::RecordNotAvailable: return QStringLiteral("Record Not Available");
    case DriverCode::CreatesDuplicateKey: return QStringLiteral("Creates Duplicate Key");
    case DriverCode::RecordIsAlreadyHeld: return QStringLiteral("Record Is Already Held");
    case DriverCode::KeyFileMustBeRebuilt: return QStringLiteral("Key File Must Be Rebuilt");
    case DriverCode::FileAlreadyOpen: return QStringLiteral("File Already Open");
    case DriverCode::RecordChangedByAnotherStation: return QStringLiteral("Record Changed By Another Station");
    case DriverCode::FileSystemError: return QStringLiteral("File System Error");
    case DriverCode::OlderSortRule: return QStringLiteral("Sorted By An Older Rule");
    case DriverCode::NewerSortRule: return QStringLiteral("Sorted By A Newer Rule");
    }
    // Any code the switch does not name, for example 7, gets this text.
    return QStringLiteral("Unknown Error");
}

QString DriverError::errorText() const
{
    // A reason of the program's own has no system code to show.
    if (code == DriverCode::FileSystemError && !systemText.isEmpty())
        return systemCode == 0 ? systemText : QStringLiteral("%1 (%2)").arg(systemText).arg(systemCode);
    // Every other case, FileSystemError with an empty systemText included, shows the driver's text
    // and code: code 5 gives "Access Denied (5)", while DriverError::system("Disk full", 28) gives
    // "Disk full (28)" above, and with code 0 just "Disk full".
    return QStringLiteral("%1 (%2)").arg(driverErrorText(code)).arg(code);
}

} // namespace norva
