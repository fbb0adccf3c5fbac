#pragma once

#include <QString>

namespace norva {

// The storage driver's error codes. Every driver failure is mapped onto one of these here,
// so messages show the same texts whatever the storage engine underneath.
namespace DriverCode {
enum : int {
    None = 0,
    FileNotFound = 2,
    AccessDenied = 5,
    RecordNotAvailable = 33,
    CreatesDuplicateKey = 40,
    RecordIsAlreadyHeld = 43,
    KeyFileMustBeRebuilt = 46,
    FileAlreadyOpen = 52,
    RecordChangedByAnotherStation = 89,
    FileSystemError = 90,
    OlderSortRule = 101, // the file's keys were made by an older sort rule: rebuild them
    NewerSortRule = 102, // by a newer rule than this program's: read the file, never write it
};
}

// The driver's own text for a code ("Access Denied").
QString driverErrorText(int code);

struct DriverError {
    int code = DriverCode::None;
    QString systemText; // for FileSystemError: what the operating system or engine said
    int systemCode = 0;
    bool reported = false; // the user has been told already; callers pass it on silently
    bool damaged = false;  // the driver found the file damaged

    bool ok() const { return code == DriverCode::None; }
    explicit operator bool() const { return !ok(); } // true when there is an error

    // The %ErrorText of messages: the text, a space and the code in parentheses.
    QString errorText() const;

    static DriverError of(int code) { return DriverError{code, {}, 0, false, false}; }
    static DriverError system(const QString &text, int code)
    {
        return DriverError{DriverCode::FileSystemError, text, code, false, false};
    }
    DriverError told() const
    {
        DriverError copy = *this;
        copy.reported = true;
        return copy;
    }
};

} // namespace norva
