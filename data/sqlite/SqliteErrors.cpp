#include "SqliteErrors.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace norva {

namespace {

// A failure of the operating system underneath: its own text and code, as the driver's
// "File System Error" carries them; without one, the driver's text.
DriverError systemError(sqlite3 *db)
{
    const int osCode = db ? sqlite3_system_errno(db) : 0;
    if (osCode == 0)
        return DriverError::of(DriverCode::FileSystemError);
    return DriverError::system(QString::fromLocal8Bit(std::strerror(osCode)), osCode);
}

// Said the same way whichever call met it, never as "File System Error (90)".
DriverError diskFull()
{
    return DriverError::system(QStringLiteral("The disk is full"), ENOSPC);
}

} // namespace

DriverError sqliteError(sqlite3 *db, int rc, bool whileOpening)
{
    DriverError error;
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return {};
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            return DriverError::of(DriverCode::CreatesDuplicateKey);
        if (rc == SQLITE_CONSTRAINT_FOREIGNKEY)
            return DriverError::of(DriverCode::RecordChangedByAnotherStation); // its card is gone
        return DriverError::of(DriverCode::FileSystemError);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DriverError::of(whileOpening ? DriverCode::AccessDenied : DriverCode::RecordIsAlreadyHeld);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return DriverError::of(DriverCode::AccessDenied);
    case SQLITE_NOTFOUND: return DriverError::of(DriverCode::FileNotFound);
    case SQLITE_CANTOPEN:
        // Missing folder or permission; an existing file the driver cannot open is denied.
        error = systemError(db);
        return error.systemCode == ENOENT ? DriverError::of(DriverCode::FileNotFound)
                                          : DriverError::of(DriverCode::AccessDenied);
    case SQLITE_CORRUPT:
        error = DriverError::of(DriverCode::FileSystemError);
        error.damaged = true;
        return error;
    case SQLITE_NOTADB: // some other kind of file: refused, not damaged
        return DriverError::of(DriverCode::FileSystemError);
    case SQLITE_FULL: return diskFull();
    case SQLITE_IOERR:
        // A write the disk had no room for shows as an I/O error with the system's ENOSPC.
        error = systemError(db);
        return error.systemCode == ENOSPC ? diskFull() : error;
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL: return systemError(db);
    default: return DriverError::of(DriverCode::FileSystemError);
    }
}

} // namespace norva
