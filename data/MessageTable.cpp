/*
 * Holds one fixed definition per MessageId (title, Level and text with %File, %ErrorText, %Key and
 * %Message placeholders) in a compile-time array whose row i carries id i. A constexpr check
 * proves that ordering at build time. So messageDef can find a row by plain indexing rather than a
 * search, and the returned reference points into static storage that lives as long as the program.
 */
#include "MessageTable.h"

#include <array>
#include <cstddef>

namespace norva {

namespace {

using enum MessageId;
// Short Level names keep each row on one or two lines; the using-enum above lets rows name ids
// without the MessageId prefix.
constexpr Level Benign = Level::Benign, User = Level::User, Program = Level::Program, Fatal = Level::Fatal,
                Notify = Level::Notify;

// The array length is Count_, so an extra row fails to compile. A missing row leaves the last
// element value-initialised with id 0 (InvalidKey), which tableInOrder then rejects. Rows whose
// text asks a yes/no question are the User rows; InvalidRequest, InvalidRequestInsert,
// InvalidRequestChange and FileUsageError are Program; RecordAdded is the only Benign one. Titles
// repeat across ids (FileAccessError and FileCloseError share one title but differ in Level), so
// the id, not the title, tells messages apart. In text, each "|" breaks the line and "||" leaves a
// blank one.
constexpr std::array<MessageDef, std::size_t(Count_)> Table{{
    {InvalidKey, "Invalid Key", Notify, "%File key file is invalid. Key must be rebuilt."},
    {KeyNotBuilt, "Key was not built", Fatal, "Error: (%ErrorText) repairing key for %File."},
    {FileCreationError, "File Creation Error", Fatal, "Error: (%ErrorText) creating %File."},
    {AccessDenied, "Access Denied", Notify, "Could not get write access to %File so trying read-only."},
    {FileAccessError, "File Access Error", Fatal, "File %File could not be opened.  Error: %ErrorText."},
    {FileCloseError, "File Access Error", Notify, "File %File could not be closed.  Error: %ErrorText."},
    {RecordRetrievalError, "Record Retrieval Error", Notify,
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window."},
    {RecordRetrievalChanged, "Record Retrieval Error", Notify,
     "The record you were working on in the %File file was changed or deleted by another station."},
    {RecordNotRead, "Record not read", Notify,
     "A record held by another station was encountered reading from the %File file."},

    {RecordInsertError, "Record Insert Error", Notify,
     "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText."},
    {DuplicateKeyError, "Duplicate Key Error", Notify,
     "Adding this record creates a duplicate entry for the key: %Message"},
    {AutoIncrementError, "Auto Increment Error", User,
     "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: %ErrorText.|Try Again?"},
    {RecordWasNotUpdated, "Record Was Not Updated", Notify, "This record was changed by another station."},
    {RecordWasNotUpdatedForm, "Record Was Not Updated", Notify,
     "This record was changed by another station. Those changes will now be displayed. "
     "Use the Ditto Button or Ctrl+' to recall your changes."},
    {RecordNotUpdated, "Record was not updated", Notify,
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {ConfirmDelete, "Confirm Delete", User, "Are you sure you want to delete the highlighted record?"},
    {RecordNotDeleted, "Record was not deleted", Notify,
     "An error (%ErrorText) was experienced when deleting a record from the %File file."},
    {RecordDeleteError, "Record Delete Error", User,
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {TransactionCancelled, "Transaction cancelled", Notify,
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {DamagedFile, "Damaged File", Notify,
     "The data file %File is damaged. Nothing more will be written to it until the program is started again; "
     "reading goes on.||To check it, close the program and run:|norvapbk check"},
    {SortedByNewerProgram, "Sorted by a Newer Program", Notify,
     "This phone book was sorted by a newer NORVA Phone Book, so this one opens %File read-only: "
     "what it wrote could be out of the newer order. Use the newer program to make changes."},
    {SortedByOlderProgram, "Phone Book in Use", Notify,
     "%File is still sorted by an older NORVA Phone Book, and another station has it open, so its "
     "names cannot be put in the new order now. It opens read-only, in the older order, until it is "
     "opened while no other station uses it."},
    {SortRuleChanged, "Phone Book Sorted Again", Notify,
     "Another station has put the names in %File in a different order. Nothing more will be written "
     "to it until the program is started again; reading goes on."},

    {ProcedureNotDefined, "Procedure not defined", Notify, "The procedure %Message has not been defined."},
    {RangeErrorLow, "Range Error", Notify, "%Message must be at least %Key."},
    {RangeErrorHigh, "Range Error", Notify, "%Message must be no more than %Key."},
    {RangeErrorBoth, "Range Error", Notify, "%Message must be between %Key."},
    {FieldContentsError, "Field contents error", Notify, "%Message must be one of: %Key."},
    {ReferentialUpdateError, "Referential Integrity Update Error", Notify,
     "Error (%ErrorText) updating records related to %File."},
    {ReferentialDeleteError, "Referential Integrity Delete Error", Notify,
     "Error (%ErrorText) deleting records related to %File."},
    {RecordUpdateError, "Record Update Error", User,
     "An error was experienced changing this record. Do you want to try to save again?"},
    {InvalidRequest, "Invalid Request", Program, "This window cannot carry out the request."},
    {InvalidRequestInsert, "Invalid Request", Program, "This window cannot add records."},
    {InvalidRequestChange, "Invalid Request", Program, "This window cannot change records."},
    {ChangesWillBeLost, "Changes will be lost!", User,
     "The changes you have made will be lost. Do you want to continue?"},
    {FileLoadError, "File Load Error", Notify, "Error: (%ErrorText) loading the %File file."},
    {BeginningOfFile, "Beginning of File Error", Notify, "The beginning of the %File file was reached."},
    {EndOfFile, "End of File Error", Notify, "The end of the %File file was reached."},
    {SaveRecord, "Save Record", User, "Do you want to save the changes to this record?"},
    {ViewOpenError, "View Open Error", Notify, "The records of %File could not be read.  Error: %ErrorText."},
    {RecordAdded, "Record Added", Benign, "The record was added to the %File file."},
    {AddNewRecord, "Add New Record?", User, "There are no records in %File. Do you want to add one?"},
    {ValueError, "Value Error", Notify, "The value of %Message is not valid."},
    {NoRecords, "No Records", Notify, "There are no records to show."},
    {FileUsageError, "File Usage Error", Program, "The %File file was used before it was opened."},
    {UnsupportedQbeColumn, "Unsupported QBE Column", Notify, "The column %Message cannot be searched."},
    {SmtpError, "SMTP Error", Notify, "The mail could not be sent: %Message"},
    {NntpError, "NNTP Error", Notify, "The news article could not be sent: %Message"},
    {WinsockError, "Winsock Error", Notify, "A network error occurred: %Message"},
    {WmfParserErrorOpen, "WMF Parser Error", Notify, "The picture %File could not be opened."},
    {WmfParserErrorRead, "WMF Parser Error", Notify, "The picture %File could not be read."},
    {WmfParserErrorFormat, "WMF Parser Error", Notify, "The picture %File is not in a known format."},
    {WmfParserErrorMemory, "WMF Parser Error", Notify, "There is not enough memory to show the picture %File."},
    {WmfParserErrorRecord, "WMF Parser Error", Notify, "The picture %File holds a record that cannot be shown."},
    {ReportWriterError, "Report Writer Error", Notify, "The report %Message could not be started."},
    {ReportWriterErrorPage, "Report Writer Error", Notify, "A page of the report %Message could not be written."},
}};

// Compares each row's id, cast to its number, with the row's position; being constexpr it runs in
// the compiler over the whole table.
constexpr bool tableInOrder()
{
    for (std::size_t i = 0; i < Table.size(); ++i)
        if (std::size_t(Table[i].id) != i)
            return false;
    return true;
}
// A row inserted, dropped or moved stops the build instead of making messageDef return another
// message's text. Example: swapping the RangeErrorLow and RangeErrorHigh rows puts id 25 at
// position 24, so the check returns false.
static_assert(tableInOrder(), "message table rows must follow MessageId order");

} // namespace

// The id must be below Count_: the lookup indexes the array with no bounds check.
const MessageDef &messageDef(MessageId id)
{
    return Table[std::size_t(id)];
}

} // namespace norva
