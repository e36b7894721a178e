#pragma once

#include <cstdint>
#include <string>

// The state of a command, and how a queued request ended.
enum class CommandState : int32_t
{
    Idle = 0,
    Processing = 1,
    Completed = 2,
    Timeout = 3,
    Error = 4,
};

// "Idle", "Processing", "Completed", "Timeout" or "Error"; empty for any other value.
std::string commandStateText (CommandState state);
