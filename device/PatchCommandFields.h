#pragma once

#include "link/Command.h"

#include <cstddef>
#include <cstdint>

// Where the patch commands keep their per-run values among a command's transfer fields. An operation
// sets them through its request's prepare (with the request's resetTransfer off where it must
// survive the start); the patch reply handler reads them when it builds or reads a message.
namespace PatchCommandFields
{
    // "Patch Get Selected", "Patch Save", "Patch Select Editor", "Patch Selection Listen": the value
    // bytes of the bank select MSB, the bank select LSB and the program change, in this order.
    constexpr size_t selectByteCount = 3;
    inline uint8_t& selectByte (Command& command, size_t i) { return command.transferBytes[i]; }

    // "Patch Select Editor": the patch number to select (the request's value).
    inline uint32_t& selectNumber (Command& command) { return command.transferSize; }

    // "Patch Param Edit" and "Patch Param Type Change": the first slot of the display window to
    // show, the slot, parameter and value of the edit, and whether a window is given at all.
    inline uint8_t& editWindow (Command& command) { return command.transferBytes[0]; }
    inline uint8_t& editSlot (Command& command) { return command.transferBytes[1]; }
    inline uint8_t& editParam (Command& command) { return command.transferBytes[2]; }
    inline uint32_t& editValue (Command& command) { return command.transferSize; }
    inline bool& editWindowValid (Command& command) { return command.transferFlag; }

    // "Patch Write": the patch number written when writeAll is off (the request's value).
    inline uint32_t& writeNumber (Command& command) { return command.transferSize; }

    // "Patch Import Clipboard": the number of the patch whose data was sent. When the request names
    // the patch (its value, with importNamed set), exactly that patch is sent; otherwise the first
    // changed entry of the table.
    inline uint32_t& importNumber (Command& command) { return command.transferSize; }
    inline bool& importNamed (Command& command) { return command.transferFlag; }

    // "Patch Write" and "Patch Import Clipboard": the reply that answers the patch data.
    constexpr uint32_t patchDataReply = 2;
}
