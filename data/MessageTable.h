#pragma once

#include "Level.h"

namespace norva {

// Every message of the file-access layer, and those the forms raise themselves.
enum class MessageId {
    // opening and reading
    InvalidKey,
    KeyNotBuilt,
    FileCreationError,
    AccessDenied,
    FileAccessError,
    FileCloseError,
    RecordRetrievalError,
    RecordRetrievalChanged,
    RecordNotRead,
    // numbering, changing, deleting
    RecordInsertError,
    DuplicateKeyError,
    AutoIncrementError,
    RecordWasNotUpdated,
    RecordWasNotUpdatedForm,
    RecordNotUpdated,
    ConfirmDelete,
    RecordNotDeleted,
    RecordDeleteError,
    TransactionCancelled,
    DamagedFile,
    SortedByNewerProgram,
    SortedByOlderProgram,
    SortRuleChanged,
    // the rest of the table; the forms raise some of these
    ProcedureNotDefined,
    RangeErrorLow,
    RangeErrorHigh,
    RangeErrorBoth,
    FieldContentsError,
    ReferentialUpdateError,
    ReferentialDeleteError,
    RecordUpdateError,
    InvalidRequest,
    InvalidRequestInsert,
    InvalidRequestChange,
    ChangesWillBeLost,
    FileLoadError,
    BeginningOfFile,
    EndOfFile,
    SaveRecord,
    ViewOpenError,
    RecordAdded,
    AddNewRecord,
    ValueError,
    NoRecords,
    FileUsageError,
    UnsupportedQbeColumn,
    SmtpError,
    NntpError,
    WinsockError,
    WmfParserErrorOpen,
    WmfParserErrorRead,
    WmfParserErrorFormat,
    WmfParserErrorMemory,
    WmfParserErrorRecord,
    ReportWriterError,
    ReportWriterErrorPage,
    Count_
};

struct MessageDef {
    MessageId id;
    const char *title;
    Level level;
    const char *text; // placeholders %File, %ErrorText, %Key, %Message; "|" starts a line
};

const MessageDef &messageDef(MessageId id);

} // namespace norva
