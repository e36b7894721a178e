#pragma once

#include "link/Command.h"
#include "link/L7Numbers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Parameters of the patch-wide unit (unit 10 of a value report).
namespace PatchWide
{
    constexpr uint8_t level = 0;
    constexpr uint8_t window = 1;
    constexpr uint8_t tempo = 2;
    constexpr uint8_t firstSwitch = 3; // 3 to 6: the foot switches of the window's four places
    constexpr uint8_t addEffect = 7;
    constexpr uint8_t deleteEffect = 8;
    constexpr uint8_t moveEffect = 9;
    constexpr uint8_t flag10 = 10;
    constexpr uint8_t flag11 = 11;
    constexpr uint8_t tunerCalibration = 12;
    constexpr uint8_t tunerType = 13;
    constexpr uint8_t tunerFlat = 14;
    constexpr uint8_t autoSave = 15;
    constexpr uint8_t bypassMute = 16;
    constexpr uint8_t monitorBalance = 17;
    constexpr uint8_t recordingGain = 18;
    constexpr uint8_t loopback = 19;
}

// Parameters of an effect slot (units 0 to 8): on/off, the effect type, then the effect's own
// from 2 on (PatchModule::params[i] is parameter i + 2).
namespace SlotParam
{
    constexpr uint8_t onOffParam = 0;
    constexpr uint8_t typeParam = 1;
    constexpr uint8_t firstEffectParam = 2;
}

// Patch values (DevicePatch::values) that the operations and reports write.
namespace PatchValue
{
    constexpr size_t levelValue = 7;
    constexpr size_t windowValue = 8; // 8 to 11: the four slots the pedal's screen shows
    constexpr size_t windowWidth = 4;
    constexpr size_t switchMaskValue = 6; // units whose on/off report toggles
}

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

    // "Patch Import Clipboard": the number of the patch whose data is sent (the request's value).
    // A request that carries the patch's transfer block (in transferData, makeImportRequest) sends
    // exactly that; otherwise the first changed entry of the table.
    inline uint32_t& importNumber (Command& command) { return command.transferSize; }

    // "Patch Write" and "Patch Import Clipboard": the reply that answers the patch data.
    constexpr uint32_t patchDataReply = 2;

    // A value report (0, unit, param, the value as five 7-bit groups) in the request's parameter
    // bytes: the layout of "Patch Param Change", "Patch Param Scroll" and the edit messages.
    inline void setValueReport (CommandRequest& request, uint8_t unit, uint8_t param, uint32_t value)
    {
        std::vector<uint8_t> bytes { 0, unit, param };
        appendUINT32_L7 (bytes, value);
        request.params.fill (0);
        for (size_t i = 0; i < bytes.size() && i < request.params.size(); ++i)
            request.params[i] = bytes[i];
        request.data.clear();
        request.text.clear();
    }
}
