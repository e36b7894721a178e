/*
 * Checks how a pool runs its jobs in order, limits its threads and drops waiting work at
 * shut-down. The jobs report through variables declared ahead of the pool, since its threads may
 * touch them until it is gone. Two of the tests hold jobs back on purpose, so that the pool can be
 * examined while work is still queued.
 */
#include "online/WorkerPool.h"

#include "link/WaitableEvent.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace
{
    constexpr int waitMs = 5000;
}

TEST (WorkerPool, OneThreadRunsJobsInOrderAndSurvivesExceptions)
{
    std::vector<int> order;
    WaitableEvent done;
    {
        WorkerPool pool ("Test worker", 1);
        pool.add ([&order] { order.push_back (1); });
        pool.add ([] { throw std::runtime_error ("step failed"); });
        pool.add ([&order] { order.push_back (2); });
        pool.add ([&done] { done.signal(); });
        // False means that the signal came in time. It comes from the last job, so the exception
        // two jobs earlier has not ended the only thread.
        EXPECT_FALSE (done.wait (waitMs));
        EXPECT_EQ (pool.getThreadCount(), 1u);
    }
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
}

TEST (WorkerPool, ThreadsAreCappedAndStartOnlyWhenNeeded)
{
    // Declared before the pool, whose threads use them until it is gone.
    std::atomic<int> running { 0 }, peak { 0 }, finished { 0 };
    WaitableEvent release, allDone;
    std::atomic<bool> released { false };

    WorkerPool pool ("Test worker", 3);
    EXPECT_EQ (pool.getThreadCount(), 0u);
    for (int i = 0; i < 10; ++i)
        pool.add ([&]
                  {
                      const int now = ++running;
                      // A failed exchange reloads seen, so the loop ends once peak is at least
                      // now. With now 2 and seen 1, another thread storing 3 makes seen 3 and
                      // nothing is written.
                      for (int seen = peak.load(); now > seen && ! peak.compare_exchange_weak (seen, now);)
                          ;
                      while (! released.load())
                          release.wait (10);
                      --running;
                      if (++finished == 10)
                          allDone.signal();
                  });
    // No job can finish before released is set, so ten pending jobs need all three threads.
    EXPECT_EQ (pool.getThreadCount(), 3u);
    released = true;
    EXPECT_FALSE (allDone.wait (waitMs));
    EXPECT_LE (peak.load(), 3);
    EXPECT_EQ (pool.getThreadCount(), 3u);
}

TEST (WorkerPool, ShutDownDropsWaitingJobsAndWaitsForTheRunningOne)
{
    WaitableEvent started;
    std::atomic<bool> firstFinished { false };
    std::atomic<int> ran { 0 }, droppedCount { 0 };
    WorkerPool pool ("Test worker", 1); // after what its jobs use

    pool.add ([&]
              {
                  started.signal();
                  // Runs on until the shut-down has begun (the pool has then let go of its threads),
                  // so that the jobs behind it cannot have started.
                  const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);
                  while (pool.getThreadCount() > 0 && juce::Time::getMillisecondCounter() < deadline)
                      juce::Thread::sleep (1);
                  // Gives a shutdown() that does not wait time to return while firstFinished is
                  // still false, which the test would notice.
                  juce::Thread::sleep (50);
                  firstFinished = true;
              });
    for (int i = 0; i < 3; ++i)
        pool.add ([&ran] { ++ran; }, [&droppedCount] { ++droppedCount; });
    // The first job must be running before the shut-down, or it could be dropped like the others.
    ASSERT_FALSE (started.wait (waitMs));

    pool.shutdown();
    EXPECT_TRUE (firstFinished.load());
    EXPECT_EQ (ran.load(), 0);
    EXPECT_EQ (droppedCount.load(), 3);
    EXPECT_FALSE (pool.add ([&ran] { ++ran; }));
    EXPECT_EQ (pool.getThreadCount(), 0u);
}
