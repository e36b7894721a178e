#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

// Builders of the messages the simulated pedal sends, and a readable form of any message.
namespace PedalMessages
{
    // F0, the body, F7.
    juce::MidiMessage sysEx (const std::vector<uint8_t>& body);

    // The status reply 52 00 6E 00 <code>.
    juce::MidiMessage status (uint8_t code);

    // The identity reply 7E 00 06 02 52, the device identifier (big-endian) and four characters of
    // firmware version (cut or padded with zeros).
    juce::MidiMessage identityReply (uint32_t deviceId, const std::string& firmwareVersion);

    // The message bytes in hexadecimal, "F0 7E 00 06 01 F7"; long messages are cut after maxBytes.
    std::string describe (const juce::MidiMessage& message, size_t maxBytes = 48);
}
