#pragma once

// The Yes/No/Cancel questions of the windows, through the message presenter.

namespace norva {

enum class MessageId;

// Answers 1 Yes, 2 No, 3 Cancel, in the order of the buttons.
enum class Answer { Yes = 1, No = 2, Cancel = 3 };

// The message's own title and text with Yes, No and Cancel; Cancel is the default.
Answer askYesNoCancel(MessageId id);

// "Save Record": closing a form whose record has changed.
Answer askSaveRecord();
// "Record Update Error": writing a changed record failed with an ordinary error.
Answer askRecordUpdateError();

} // namespace norva
