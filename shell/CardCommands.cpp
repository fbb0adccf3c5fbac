/*
 * Keeps card commands in one function-local static list, created on first use; entries stay in the
 * order added, duplicates included.
 */
#include "CardCommands.h"

namespace norva {

namespace {

std::vector<CardCommandEntry> &commandList()
{
    static std::vector<CardCommandEntry> commands;
    return commands;
}

} // namespace

void addCardCommand(const QString &text, CardCommand command)
{
    commandList().push_back({text, std::move(command)});
}

const std::vector<CardCommandEntry> &cardCommands()
{
    return commandList();
}

} // namespace norva
