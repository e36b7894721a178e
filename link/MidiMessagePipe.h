#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// One direction of a MIDI link in memory: messages are handed to a sink on the pipe's own named
// thread, in the order they were pushed, each when it has "arrived". With a line rate, a message
// arrives after its bytes have crossed the line behind the messages before it; a push may add a
// delay of its own (which holds up the messages behind it, as on a cable).
class MidiMessagePipe
{
public:
    using Sink = std::function<void (const juce::MidiMessage&)>;

    MidiMessagePipe (const std::string& threadName, Sink sink);
    ~MidiMessagePipe(); // closes and joins the thread (or lets it end on its own when called on it)

    MidiMessagePipe (const MidiMessagePipe&) = delete;
    MidiMessagePipe& operator= (const MidiMessagePipe&) = delete;

    void push (const juce::MidiMessage& message, int delayMs = 0);

    // Bytes per second on the line; 0 is unlimited. Applies to messages pushed from now on.
    void setBytesPerSecond (uint32_t bytesPerSecond);

    // Drops what is queued and delivers nothing more (a delivery already handed to the sink ends
    // normally). Pushes after close are dropped.
    void close();

    // Messages pushed and not yet handed to the sink.
    size_t getPendingCount() const;

private:
    struct State;
    std::shared_ptr<State> state;
    std::thread thread;

    static void run (const std::shared_ptr<State>& state);
};
