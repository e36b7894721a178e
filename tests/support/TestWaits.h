#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support
{
    // The bound of a test's wait for something that happens promptly when all is well: a reply, a
    // state, a thread's next step. Generous, because on a loaded machine running a sanitizer build a
    // thread can go unscheduled for seconds; a wait ends as soon as its condition holds, so only a
    // failing test waits this long. Product time-outs that a test means to run out stay short.
    constexpr int ampleWaitMs = 20000;
    constexpr std::chrono::milliseconds ampleWait { ampleWaitMs };

    // Looks every 5 ms whether the condition holds, for at most ampleWait; whether it did.
    inline bool waitUntil (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + ampleWait;
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }
}
