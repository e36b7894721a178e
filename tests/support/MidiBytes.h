#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace testing_support
{
    // A system-exclusive message around a body: F0, the body, F7.
    inline juce::MidiMessage sysExFromBody (const std::vector<uint8_t>& body)
    {
        return juce::MidiMessage::createSysExMessage (body.data(), static_cast<int> (body.size()));
    }

    // A message from its raw bytes, as the MIDI input delivers it.
    inline juce::MidiMessage midiFromRaw (const std::vector<uint8_t>& raw)
    {
        return juce::MidiMessage (raw.data(), static_cast<int> (raw.size()));
    }

    inline std::vector<uint8_t> rawBytes (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        return { data, data + message.getRawDataSize() };
    }
}
