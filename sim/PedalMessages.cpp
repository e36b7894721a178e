/*
 * Puts message bodies together byte by byte and has JUCE wrap them as SysEx, or prints a message
 * as hexadecimal text. Values are cut to seven bits where they are added, since a SysEx body may
 * not hold bytes above 0x7F; sysEx itself does not check this.
 */
#include "sim/PedalMessages.h"

#include <cstdio>

namespace PedalMessages
{
    juce::MidiMessage sysEx (const std::vector<uint8_t>& body)
    {
        return juce::MidiMessage::createSysExMessage (body.data(), static_cast<int> (body.size()));
    }

    juce::MidiMessage status (uint8_t code)
    {
        return sysEx ({ 0x52, 0x00, 0x6E, 0x00, static_cast<uint8_t> (code & 0x7F) });
    }

    juce::MidiMessage identityReply (uint32_t deviceId, const std::string& firmwareVersion)
    {
        std::vector<uint8_t> body { 0x7E, 0x00, 0x06, 0x02, 0x52 };
        // Sends one byte per step from the top, so 0x12345678 becomes 12 34 56 78. A byte's high
        // bit is lost.
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back (static_cast<uint8_t> ((deviceId >> shift) & 0x7F));
        for (size_t i = 0; i < 4; ++i)
            body.push_back (i < firmwareVersion.size() ? static_cast<uint8_t> (firmwareVersion[i] & 0x7F) : 0);
        return sysEx (body);
    }

    std::string describe (const juce::MidiMessage& message, size_t maxBytes)
    {
        const auto* data = message.getRawData();
        // A negative size would become huge as size_t.
        const auto size = static_cast<size_t> (std::max (0, message.getRawDataSize()));
        std::string text;
        char hex[4];
        for (size_t i = 0; i < size && i < maxBytes; ++i)
        {
            std::snprintf (hex, sizeof hex, "%02X", data[i]);
            if (! text.empty())
                text += ' ';
            text += hex;
        }
        // The count is that of the whole message, not of the bytes left out.
        if (size > maxBytes)
            text += " ... (" + std::to_string (size) + " bytes)";
        return text.empty() ? "(empty)" : text;
    }
}
