/*
 * Posts a piece of work to JUCE's message thread and blocks the caller until it ends, is cancelled
 * or has failed to begin in time. Caller and posted closure share one state block, and its mutex
 * settles which comes first: the start of the work or its withdrawal.
 */
#include "link/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace
{
    constexpr auto cancelCheckInterval = std::chrono::milliseconds (10);

    struct PendingCall
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool started = false, done = false, withdrawn = false;
        std::exception_ptr failure;
    };
}

MessageThreadCallResult callOnMessageThread (const std::function<void()>& work, int timeoutMs,
                                             const std::function<bool()>& cancelled)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        work();
        return MessageThreadCallResult::done;
    }

    auto pending = std::make_shared<PendingCall>();
    // The closure owns copies of the state pointer and the work because it can still be queued
    // after the caller has withdrawn and returned.
    const bool posted = juce::MessageManager::callAsync ([pending, work]
    {
        {
            const std::scoped_lock lock (pending->mutex);
            if (pending->withdrawn)
                return;
            pending->started = true;
        }
        std::exception_ptr failure;
        try
        {
            work();
        }
        catch (...)
        {
            // Kept for the waiting caller, which rethrows it on its own thread.
            failure = std::current_exception();
        }
        {
            const std::scoped_lock lock (pending->mutex);
            pending->done = true;
            pending->failure = failure;
        }
        pending->finished.notify_all();
    });

    if (! posted)
        return MessageThreadCallResult::timedOut; // the message loop has gone: nothing will run it

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock lock (pending->mutex);
    for (;;)
    {
        if (pending->done)
        {
            if (pending->failure != nullptr)
                std::rethrow_exception (pending->failure);
            return MessageThreadCallResult::done;
        }

        if (! pending->started)
        {
            lock.unlock(); // the test may take locks of its own
            const bool wasCancelled = cancelled != nullptr && cancelled();
            lock.lock();
            // The work may have started while the lock was released, so started is tested again.
            // The deadline limits only the start: with timeoutMs 100, work that begins at 90 ms
            // and runs for 500 ms still ends in done.
            if (! pending->started && (wasCancelled || std::chrono::steady_clock::now() >= deadline))
            {
                pending->withdrawn = true;
                return wasCancelled ? MessageThreadCallResult::cancelled : MessageThreadCallResult::timedOut;
            }
        }

        // Completion wakes this early; otherwise the interval sets how often the cancel test and
        // the deadline are looked at.
        pending->finished.wait_for (lock, cancelCheckInterval);
    }
}
