/*
 * Checks an event that one thread signals and another waits for with a time-out in milliseconds.
 * wait() returns true when the time ran out and false when a signal ended it. A signal given while
 * nobody waits is kept for the next wait, and that wait uses it up.
 */
#include "link/WaitableEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    long long msSince (Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    }
}

TEST (WaitableEvent, OneSignalEndsOneWait)
{
    WaitableEvent event;
    event.signal();
    event.signal(); // not counted

    // Ends at once, not at its time-out (the bound leaves room for a loaded machine).
    auto start = Clock::now();
    EXPECT_FALSE (event.wait (5000));
    EXPECT_LT (msSince (start), 2500);

    // Both signals came before the first wait and counted as one, so this wait has to run its full
    // time.
    start = Clock::now();
    EXPECT_TRUE (event.wait (50));
    EXPECT_GE (msSince (start), 49);
}

TEST (WaitableEvent, ZeroTimeOutOnlyTests)
{
    WaitableEvent event;
    EXPECT_TRUE (event.wait (0));
    event.signal();
    EXPECT_FALSE (event.wait (0));
    // The signal was used up by the wait before; a negative time-out then reports a time-out just
    // as 0 does.
    EXPECT_TRUE (event.wait (-5));
}

TEST (WaitableEvent, SignalFromAnotherThreadEndsALongWait)
{
    WaitableEvent event;
    const auto start = Clock::now();
    std::thread signaller ([&event]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        event.signal();
    });
    EXPECT_FALSE (event.wait (5000));
    EXPECT_LT (msSince (start), 2500);
    signaller.join();
}

TEST (WaitableEvent, SignalAtTheEndOfATimeOutIsNotLost)
{
    WaitableEvent event;
    for (int round = 0; round < 40; ++round)
    {
        // Sleep and time-out are both 2 ms, so the signal falls close to the end of the wait, on
        // either side of it.
        std::thread signaller ([&event]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            event.signal();
        });
        const bool timedOut = event.wait (2);
        signaller.join();
        // After the join the signal has been given, so this tells whether it is still there:
        // exactly one of the two waits must have taken it.
        const bool nextTimedOut = event.wait (0);
        EXPECT_TRUE (! timedOut || ! nextTimedOut) << "round " << round;
        EXPECT_TRUE (timedOut || nextTimedOut) << "one signal ended two waits in round " << round;
    }
}
