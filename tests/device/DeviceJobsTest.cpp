/*
 * Runs short background jobs and checks how they end: stop() and the destructor wait for them, a
 * job that throws is logged without holding up the others, and a finished job leaves the running
 * count.
 */
#include "device/DeviceJobs.h"

#include "support/LogCapture.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stdexcept>

TEST (DeviceJobsTest, StopWaitsForRunningJobsAndRefusesNewOnes)
{
    std::atomic<int> finished { 0 };
    {
        DeviceJobs jobs;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (jobs.start ("Test job", [&finished]
            {
                // The pause makes it likely that stop() is called while the jobs are still at
                // work.
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                ++finished;
            }));
        jobs.stop();
        EXPECT_EQ (finished.load(), 3);
        EXPECT_FALSE (jobs.start ("Late job", [&finished] { ++finished; }));
    }
    // Checked again after destruction: a refused job that had been queued anyway would make this
    // 4.
    EXPECT_EQ (finished.load(), 3);
}

TEST (DeviceJobsTest, AFailingJobIsLoggedAndOthersGoOn)
{
    testing_support::LogCapture log;
    std::atomic<bool> ran { false };
    {
        DeviceJobs jobs;
        jobs.start ("Failing job", [] { throw std::runtime_error ("no pedal"); });
        jobs.start ("Good job", [&ran] { ran = true; });
    }
    // The end of the block has waited for both jobs, so no further wait is needed.
    EXPECT_TRUE (ran.load());
    EXPECT_TRUE (log.contains ("Job Failing job failed: no pedal"));
}

TEST (DeviceJobsTest, FinishedJobsAreNotCountedAsRunning)
{
    DeviceJobs jobs;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    jobs.start ("Waiting job", [&]
    {
        std::unique_lock lock (mutex);
        // The time limit lets a failing test end, and the predicate covers a release that comes
        // before the wait begins.
        released.wait_for (lock, testing_support::ampleWait, [&] { return release; });
    });
    jobs.start ("Quick job", [] {});
    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    // The quick job may be counted for a moment after it was started, so the count is polled until
    // it falls from 2 to 1.
    while (jobs.runningCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_EQ (jobs.runningCount(), 1u);
    {
        const std::scoped_lock lock (mutex);
        release = true;
    }
    released.notify_all();
}
