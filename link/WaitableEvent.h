#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// An auto-reset event: one signal ends one wait. Signals are not counted, and a signal given while
// nobody waits is kept for the next wait.
class WaitableEvent
{
public:
    WaitableEvent() = default;
    WaitableEvent (const WaitableEvent&) = delete;
    WaitableEvent& operator= (const WaitableEvent&) = delete;

    // False when the event was signalled (and clears it); true when timeoutMs passed without a signal.
    // A time-out below 1 ms only tests the event.
    bool wait (int timeoutMs);
    void signal();

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> signalled { false };
};
