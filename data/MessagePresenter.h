#pragma once

#include <QString>

namespace norva {

enum class MessageIcon { None, Information, Exclamation, Question, Stop };

// One message box: "|" in text starts a new line; buttons are one text with "|" between
// them and "&" before each access key ("&Yes|&No").
struct MessageRequest {
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::Information;
    QString buttons = QStringLiteral("&OK");
    int defaultButton = 1;
};

// Shows a message box and answers the number of the chosen button, counted from 1.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int present(const MessageRequest &request) = 0;
    // The same with a check box under the text, whose state checked holds before and after.
    // A presenter that shows no check boxes leaves it as it was.
    virtual int presentWithCheckBox(const MessageRequest &request, const QString &checkBox, bool &checked)
    {
        Q_UNUSED(checkBox);
        Q_UNUSED(checked);
        return present(request);
    }
};

// The process-wide presenter every message and question goes through. Without one installed,
// the first (default) button is taken, so nothing blocks where no person is present.
void installMessagePresenter(MessagePresenter *presenter);
MessagePresenter *messagePresenter();
int presentMessage(const MessageRequest &request);
int presentMessage(const MessageRequest &request, const QString &checkBox, bool &checked);

} // namespace norva
