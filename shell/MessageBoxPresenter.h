#pragma once

#include "data/MessagePresenter.h"

namespace norva {

// Shows each message in a QMessageBox over the active window.
class MessageBoxPresenter : public MessagePresenter {
public:
    int present(const MessageRequest &request) override;
    int presentWithCheckBox(const MessageRequest &request, const QString &checkBox, bool &checked) override;

    // "|" starts a new line, so "||" leaves an empty one.
    static QString displayText(const QString &text);
    static QStringList buttonTexts(const QString &buttons);
    // The button Esc and the close box answer, from 1: the only one, else Cancel, else No;
    // 0 for none.
    static int escapeButton(const QString &buttons);
    // The message's own title, else the program's name: a box without one would show whatever
    // the desktop puts there (the executable's name).
    static QString displayTitle(const QString &title);
    static constexpr const char *ProgramName = "NorvaCard";

private:
    int show(const MessageRequest &request, const QString &checkBox, bool &checked);
};

} // namespace norva
