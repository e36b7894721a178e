#pragma once

#include "link/SysExMessage.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

class Command;

// Helpers of the device model's reply handlers.
namespace ReplyReading
{
    // The reply that matched last (replies[nextReply - 1]); null when none has.
    const SysExMessage* lastMatchedReply (const Command& command);

    // The CRC-32 after a packed image, as five 7-bit groups.
    constexpr size_t checksumWidth = 5;

    // The body bytes from pos up to the trailer bytes at its end, 7-bit unpacked. Throws the
    // readers' runtime error when the body is shorter than pos + trailer.
    juce::MemoryBlock unpackRest (const SysExMessage& reply, uint32_t pos, size_t trailer);

    // Ends the run with Error and sends nothing more of it.
    void failRun (Command& command);

    // Throws the readers' runtime error unless the body holds width bytes from pos.
    void requireBytes (const SysExMessage& reply, uint32_t pos, size_t width, const char* kind);

    // Runs a reply handler's body on the reply that matched last. A call to prepare a request gives
    // false, a call without a matched reply true; a runtime error (a field past the end of the
    // message) becomes the log line "Error processing command <name> : <reason>", also recorded in
    // the command's errors, and the result false.
    bool handleReply (Command& command, bool isReply, const std::function<bool (const SysExMessage& reply)>& body);
}
