#pragma once

// Commands that a feature adds to a card list's context menu (export, for one), run on the
// highlighted card. The list asks for them when it builds its menu.

#include <QString>

#include <functional>
#include <vector>

namespace norva {

class LogicalThread;

using CardCommand = std::function<void(LogicalThread &thread, qint32 cardId)>;

struct CardCommandEntry {
    QString text;
    CardCommand command;
};

void addCardCommand(const QString &text, CardCommand command);
const std::vector<CardCommandEntry> &cardCommands();

} // namespace norva
