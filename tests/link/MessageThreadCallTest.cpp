#include "link/MessageThreadCall.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

TEST (MessageThreadCall, RunsOnTheMessageThreadAndPassesFailuresBack)
{
    // Called on the message thread itself: at once.
    bool ran = false;
    EXPECT_EQ (callOnMessageThread ([&] { ran = true; }, 1000), MessageThreadCallResult::done);
    EXPECT_TRUE (ran);

    std::atomic<bool> onMessageThread { false };
    auto call = std::async (std::launch::async, [&]
    {
        return callOnMessageThread ([&] { onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); }, 5000);
    });
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return call.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_EQ (call.get(), MessageThreadCallResult::done);
    EXPECT_TRUE (onMessageThread);

    auto failing = std::async (std::launch::async, []
    {
        return callOnMessageThread ([] { throw std::runtime_error ("port busy"); }, 5000);
    });
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return failing.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_THROW (
        {
            try
            {
                failing.get();
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), "port busy");
                throw;
            }
        },
        std::runtime_error);
}

TEST (MessageThreadCall, AWaitThatEndsFirstWithdrawsTheWork)
{
    // The message thread is busy (this test holds it), so the calls cannot run until they give up.
    std::atomic<int> runs { 0 };
    std::atomic<bool> cancel { false };

    auto timedOut = std::async (std::launch::async, [&] { return callOnMessageThread ([&] { ++runs; }, 50); });
    auto cancelled = std::async (std::launch::async, [&]
    {
        return callOnMessageThread ([&] { ++runs; }, 60000, [&] { return cancel.load(); });
    });
    cancel = true;

    EXPECT_EQ (timedOut.get(), MessageThreadCallResult::timedOut);
    EXPECT_EQ (cancelled.get(), MessageThreadCallResult::cancelled);

    // Once the message thread gets to the posted calls, they do nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (runs, 0);
}
