#include "link/WaitableEvent.h"

#include <chrono>

bool WaitableEvent::wait (int timeoutMs)
{
    if (signalled.exchange (false))
        return false;

    std::unique_lock lock (mutex);
    if (timeoutMs >= 1)
        condition.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return signalled.load(); });

    // Tested once more after the wait, so that a signal given as the time ran out is not lost.
    return ! signalled.exchange (false);
}

void WaitableEvent::signal()
{
    {
        const std::scoped_lock lock (mutex);
        if (signalled.exchange (true))
            return;
    }
    condition.notify_all();
}
