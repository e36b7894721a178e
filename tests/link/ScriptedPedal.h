#pragma once

#include "link/CommandDelegate.h"
#include "link/CommandManager.h"
#include "support/TestWaits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A stand-in for the pedal in the engine's tests: the command manager's delegate. It records every
// message sent to it and answers through a script, which maps a sent message to the messages the
// pedal sends back. Those, and messages pushed by the test, reach the manager in order on a thread
// of their own, as the MIDI input thread would deliver them.
class ScriptedPedal final : public CommandDelegate
{
public:
    using Bytes = std::vector<uint8_t>;
    using Script = std::function<std::vector<juce::MidiMessage> (const juce::MidiMessage& sent)>;

    static constexpr int waitBoundMs = testing_support::ampleWaitMs;

    explicit ScriptedPedal (CommandManager& manager, Script script = {});
    ~ScriptedPedal() override;

    ScriptedPedal (const ScriptedPedal&) = delete;
    ScriptedPedal& operator= (const ScriptedPedal&) = delete;

    void setScript (Script script);
    // A message from the pedal, delivered on the input thread.
    void push (const juce::MidiMessage& message);

    void sendMidiMessage (juce::MidiMessage& message) override;

    // Raw bytes of every message sent so far, in order, and the thread that handed each over.
    std::vector<Bytes> sent() const;
    std::vector<std::thread::id> senders() const;
    size_t sentCount() const;
    bool waitForSent (size_t count, int timeoutMs = waitBoundMs) const;
    // Waits until every pushed or scripted message has been delivered to the manager.
    bool waitUntilDelivered (int timeoutMs = waitBoundMs);

private:
    void runInput();

    CommandManager& manager;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Script script;                         // guarded by mutex
    std::vector<Bytes> sentMessages;       // guarded by mutex
    std::vector<std::thread::id> senderThreads; // guarded by mutex
    std::deque<juce::MidiMessage> inbound; // guarded by mutex
    bool delivering = false;               // guarded by mutex
    bool stopping = false;                 // guarded by mutex
    std::thread input;
};

// Test helpers for messages.
namespace pedal_messages
{
    std::vector<uint8_t> body (const std::vector<uint8_t>& raw); // raw without F0 and F7
    juce::MidiMessage status (uint8_t code);                     // 52 00 6E 00 code
}
