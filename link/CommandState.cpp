/*
 * Maps states to text in a switch without a default, so compilers can warn when a new enumerator
 * lacks a case.
 */
#include "link/CommandState.h"

std::string commandStateText (CommandState state)
{
    switch (state)
    {
        case CommandState::Idle:       return "Idle";
        case CommandState::Processing: return "Processing";
        case CommandState::Completed:  return "Completed";
        case CommandState::Timeout:    return "Timeout";
        case CommandState::Error:      return "Error";
    }
    return {};
}
