#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The one way out to the pedal: messages are handed to the delivery function one at a time, in the
// order they were posted, from whichever thread posts them. A message posted with wake is handed
// over by the sender's own thread (so the poster never waits); a poster that flushes hands over its
// own message, and those before it, itself when nobody else is delivering.
class MessageSender
{
public:
    using Delivery = std::function<void (juce::MidiMessage&)>;
    using Ticket = uint64_t;

    // The sender thread's longest sleep while nothing is posted.
    static constexpr int idleWaitMs = 1500;

    explicit MessageSender (Delivery delivery);
    // Stops the thread; messages not yet handed over are dropped.
    ~MessageSender();

    MessageSender (const MessageSender&) = delete;
    MessageSender& operator= (const MessageSender&) = delete;

    Ticket post (juce::MidiMessage message, bool wake);
    // Waits until the message with the ticket has been handed over; false when timeoutMs passed first.
    // With 0 it hands over what it can at once and never waits for another thread's hand-over; what
    // is left then goes with that one (the sender's thread takes it once it ends).
    bool flush (Ticket ticket, int timeoutMs);
    // Number of messages posted and not yet handed over.
    size_t pending() const;

private:
    void run();
    // Hands over the front message, unlocking meanwhile. Requires a non-empty queue and no other deliverer.
    void deliverFront (std::unique_lock<std::mutex>& lock);

    Delivery delivery;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<juce::MidiMessage> queue; // guarded by mutex
    Ticket posted = 0;                   // guarded by mutex
    Ticket delivered = 0;                // guarded by mutex
    bool delivering = false;             // guarded by mutex
    bool stopping = false;               // guarded by mutex
    std::thread thread;
};
