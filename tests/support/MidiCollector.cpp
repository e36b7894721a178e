/*
 * Copies each incoming message to a byte vector under one mutex, then wakes the waiters, which
 * compare the total again.
 */
#include "support/MidiCollector.h"

namespace testing_support
{
    std::vector<uint8_t> rawBytes (const juce::MidiMessage& message)
    {
        return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
    }

    // The body comes without its frame, which createSysExMessage adds: {0x42} becomes F0 42 F7.
    juce::MidiMessage sysExOf (const std::vector<uint8_t>& body)
    {
        return juce::MidiMessage::createSysExMessage (body.data(), static_cast<int> (body.size()));
    }

    void MidiCollector::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        const std::scoped_lock lock (mutex);
        received.push_back (rawBytes (message));
        changed.notify_all();
    }

    // Nothing removes messages, so count is a total since construction: after one message, waiting
    // for another takes 2.
    bool MidiCollector::waitFor (size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, timeout, [&] { return received.size() >= count; });
    }

    std::vector<std::vector<uint8_t>> MidiCollector::messages()
    {
        const std::scoped_lock lock (mutex);
        return received;
    }

    size_t MidiCollector::count()
    {
        const std::scoped_lock lock (mutex);
        return received.size();
    }
}
