#pragma once

namespace norva {

// One scale for message levels and for the results of file operations.
enum class Level : int {
    Benign = 0,  // done, nothing to report
    User = 1,    // a Yes/No question
    Program = 2, // program error
    Fatal = 3,   // the program ends
    Cancel = 4,  // the user declined
    Notify = 5,  // failed, and the user has been told
};

// What a caller asks a form to do.
enum class Request : unsigned char { None = 0, Insert = 1, Change = 2, Delete = 3 };

// How a procedure ended. A procedure that sets none answers Cancelled.
enum class Response : unsigned char { None = 0, Completed = 1, Cancelled = 2 };

} // namespace norva
