/*
 * Plays the pedal's side of a conversation with the command manager. A sent message is recorded
 * and passed to the script, whose answers join pushed messages in one queue that the input thread
 * empties into the manager. One mutex guards this state, and one condition variable wakes both the
 * input thread and the waiting tests.
 */
#include "ScriptedPedal.h"

#include "support/MidiBytes.h"

#include <chrono>

ScriptedPedal::ScriptedPedal (CommandManager& manager_, Script script_)
    : manager (manager_), script (std::move (script_))
{
    input = std::thread ([this] { runInput(); });
    manager.addListener (this);
}

ScriptedPedal::~ScriptedPedal()
{
    // Unregistering comes first, then the stop flag, then the join, so the thread has ended before
    // the members it uses are destroyed. Messages still queued at that point are dropped.
    manager.removeListener (this);
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    input.join();
}

void ScriptedPedal::setScript (Script newScript)
{
    const std::scoped_lock lock (mutex);
    script = std::move (newScript);
}

void ScriptedPedal::push (const juce::MidiMessage& message)
{
    {
        const std::scoped_lock lock (mutex);
        inbound.push_back (message);
    }
    changed.notify_all();
}

void ScriptedPedal::sendMidiMessage (juce::MidiMessage& message)
{
    Script answer;
    {
        const std::scoped_lock lock (mutex);
        const auto* raw = message.getRawData();
        sentMessages.emplace_back (raw, raw + message.getRawDataSize());
        senderThreads.push_back (std::this_thread::get_id());
        // The script is copied so that it can run after the lock is released: push locks the same
        // non-recursive mutex.
        answer = script;
    }
    if (answer)
        for (const auto& reply : answer (message))
            push (reply);
    changed.notify_all();
}

std::vector<ScriptedPedal::Bytes> ScriptedPedal::sent() const
{
    const std::scoped_lock lock (mutex);
    return sentMessages;
}

std::vector<std::thread::id> ScriptedPedal::senders() const
{
    const std::scoped_lock lock (mutex);
    return senderThreads;
}

size_t ScriptedPedal::sentCount() const
{
    const std::scoped_lock lock (mutex);
    return sentMessages.size();
}

bool ScriptedPedal::waitForSent (size_t count, int timeoutMs) const
{
    std::unique_lock lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return sentMessages.size() >= count; });
}

bool ScriptedPedal::waitUntilDelivered (int timeoutMs)
{
    std::unique_lock lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return inbound.empty() && ! delivering; });
}

void ScriptedPedal::runInput()
{
    std::unique_lock lock (mutex);
    for (;;)
    {
        changed.wait_for (lock, std::chrono::milliseconds (waitBoundMs), [this] { return stopping || ! inbound.empty(); });
        if (stopping)
            return;
        if (inbound.empty())
            continue;

        const auto message = inbound.front();
        inbound.pop_front();
        // The queue is already empty while its last message is being handled, so this flag keeps
        // waitUntilDelivered from returning early.
        delivering = true;
        // Handling a message may lead to another send, which needs the mutex.
        lock.unlock();
        manager.handleIncomingMidiMessage (nullptr, message);
        lock.lock();
        delivering = false;
        changed.notify_all();
    }
}

namespace pedal_messages
{
    std::vector<uint8_t> body (const std::vector<uint8_t>& raw)
    {
        if (raw.size() >= 2 && raw.front() == 0xF0 && raw.back() == 0xF7)
            return { raw.begin() + 1, raw.end() - 1 };
        return raw;
    }

    juce::MidiMessage status (uint8_t code)
    {
        return testing_support::sysExFromBody ({ 0x52, 0x00, 0x6E, 0x00, code });
    }
}
