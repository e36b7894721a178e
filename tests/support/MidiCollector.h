#pragma once

#include "support/TestWaits.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace testing_support
{
    std::vector<uint8_t> rawBytes (const juce::MidiMessage& message);
    juce::MidiMessage sysExOf (const std::vector<uint8_t>& body);

    // A MIDI input callback that keeps the raw bytes of what arrives, on whichever thread it comes.
    class MidiCollector : public juce::MidiInputCallback
    {
    public:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;
        void receive (const juce::MidiMessage& message) { handleIncomingMidiMessage (nullptr, message); }

        // Waits until at least count messages have arrived.
        bool waitFor (size_t count, std::chrono::milliseconds timeout = ampleWait);
        std::vector<std::vector<uint8_t>> messages();
        size_t count();

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::vector<uint8_t>> received;
    };
}
