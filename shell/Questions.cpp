/*
 * Builds a question from a message table entry with Yes, No and Cancel buttons, and maps the
 * chosen button's number back to an Answer.
 */
#include "Questions.h"

#include "data/MessagePresenter.h"
#include "data/MessageTable.h"

namespace norva {

Answer askYesNoCancel(MessageId id)
{
    MessageRequest request;
    request.title = QString::fromUtf8(messageDef(id).title);
    request.text = QString::fromUtf8(messageDef(id).text);
    request.icon = MessageIcon::Question;
    request.buttons = QStringLiteral("&Yes|&No|&Cancel");
    request.defaultButton = int(Answer::Cancel);
    const int chosen = presentMessage(request);
    // Any other number reads as Cancel.
    return chosen == 1 ? Answer::Yes : chosen == 2 ? Answer::No : Answer::Cancel;
}

Answer askSaveRecord()
{
    return askYesNoCancel(MessageId::SaveRecord);
}

Answer askRecordUpdateError()
{
    return askYesNoCancel(MessageId::RecordUpdateError);
}

} // namespace norva
