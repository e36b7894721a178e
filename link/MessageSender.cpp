/*
 * Queues MIDI messages under one mutex and hands them to the delivery function one at a time. The
 * background loop and flush both take from the front through deliverFront, and the delivering flag
 * keeps them from overlapping. Tickets count posts and delivered counts finished hand-overs, so
 * with a first-in, first-out queue comparing the two tells whether a given message is through.
 */
#include "link/MessageSender.h"

#include "link/DebugLog.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <exception>

MessageSender::MessageSender (Delivery delivery_) : delivery (std::move (delivery_))
{
    thread = std::thread ([this] { run(); });
}

MessageSender::~MessageSender()
{
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
        queue.clear();
    }
    changed.notify_all();
    thread.join();
}

MessageSender::Ticket MessageSender::post (juce::MidiMessage message, bool wake)
{
    Ticket ticket;
    {
        const std::scoped_lock lock (mutex);
        if (stopping)
            return 0;
        queue.push_back (std::move (message));
        ticket = ++posted;
    }
    if (wake)
        changed.notify_all();
    return ticket;
}

bool MessageSender::flush (Ticket ticket, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock lock (mutex);
    // With ticket 5 and delivered at 3, this thread hands over messages 4 and 5 itself and leaves
    // a sixth queued.
    while (delivered < ticket && ! stopping)
    {
        if (! delivering && ! queue.empty())
        {
            deliverFront (lock);
            continue;
        }
        if (changed.wait_until (lock, deadline) == std::cv_status::timeout)
            return delivered >= ticket;
    }
    return delivered >= ticket;
}

size_t MessageSender::pending() const
{
    const std::scoped_lock lock (mutex);
    return queue.size();
}

void MessageSender::run()
{
    juce::Thread::setCurrentThreadName ("Command Sender");
    std::unique_lock lock (mutex);
    while (! stopping)
    {
        if (! delivering && ! queue.empty())
            deliverFront (lock);
        else
            changed.wait_for (lock, std::chrono::milliseconds (idleWaitMs));
    }
}

void MessageSender::deliverFront (std::unique_lock<std::mutex>& lock)
{
    auto message = std::move (queue.front());
    queue.pop_front();
    delivering = true;
    lock.unlock();

    // Runs unlocked so that post and pending stay usable during a slow delivery; the flag set
    // above keeps the messages in order meanwhile.
    callLoggingExceptions ("ERROR sending MIDI message", [&] { delivery (message); });

    lock.lock();
    delivering = false;
    ++delivered;
    changed.notify_all();
}
