#include "device/TN.h"

#include "link/Command.h"

// The patch commands' replies and pushed patch messages.
bool TN::patchCommandReceived (Command& command, bool isReply)
{
    (void) command;
    (void) isReply;
    return true;
}
