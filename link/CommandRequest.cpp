#include "link/CommandRequest.h"

bool CommandRequest::replaces (const CommandRequest& earlier) const
{
    if (earlier.noCoalesce || earlier.code != code)
        return false;

    if (earlier.target.has_value() || target.has_value())
        return earlier.target == target;

    // Without a target only a request with the very same arguments is known to change the same thing.
    return ! earlier.prepare && ! prepare
        && earlier.value == value
        && earlier.text == text
        && earlier.dataBlock == dataBlock
        && earlier.data == data
        && earlier.params == params
        && earlier.resetTransfer == resetTransfer;
}
