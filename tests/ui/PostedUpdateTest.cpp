/*
 * Checks that posts from several threads merge into one run on the message thread, and that
 * cancelling or destroying the object drops a waiting run. A posted run is delivered only when the
 * test pumps the message loop or calls flush.
 */
#include "ui/PostedUpdate.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (PostedUpdate, PostsFromManyThreadsCoalesceIntoRunsOnTheMessageThread)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> onMessageThread { true };
    PostedUpdate update ([&]
                         {
                             // Once false, the flag stays false, so a later run on the right
                             // thread cannot hide an earlier wrong one.
                             onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                             ++runs;
                         });

    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back ([&update] { for (int i = 0; i < 1000; ++i) update.post(); });
    for (auto& poster : posters)
        poster.join(); // never waits for the message thread

    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return runs > 0 && ! update.isPosted(); }));
    EXPECT_EQ (runs, 1) << "every post came before the run";
    EXPECT_TRUE (onMessageThread);

    update.post();
    EXPECT_TRUE (update.flush());
    // Nothing is waiting any more, so flush reports false and runs stays at 2.
    EXPECT_FALSE (update.flush());
    EXPECT_EQ (runs, 2);
}

TEST (PostedUpdate, ACancelledOrDestroyedUpdateDoesNotRun)
{
    int runs = 0;
    {
        PostedUpdate update ([&runs] { ++runs; });
        update.post();
        update.cancel();
        EXPECT_FALSE (update.isPosted());
        update.post();
    }
    // The condition is never met; the loop just runs for 50 ms so that a stray run would be
    // counted.
    testing_support::runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_EQ (runs, 0);
}
