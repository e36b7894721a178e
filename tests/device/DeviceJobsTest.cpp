/*
 * Checks how DeviceJobs runs work on other threads and, above all, how it ends: stop() and the
 * destructor wait for running jobs, and after stop() new ones are refused. The last two tests
 * cover the cases where a wait for every job could never end, because the owner is stopped or
 * destroyed from inside one of them. Flags shared with the jobs hold them at a known point while
 * the test looks at the owner.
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
                // Long enough that the jobs are most likely still running when stop() is called,
                // so a count of three shows that it waited.
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                ++finished;
            }));
        jobs.stop();
        EXPECT_EQ (finished.load(), 3);
        EXPECT_FALSE (jobs.start ("Late job", [&finished] { ++finished; }));
    }
    EXPECT_EQ (finished.load(), 3);
}

TEST (DeviceJobsTest, AFailingJobIsLoggedAndOthersGoOn)
{
    // Declared before the jobs, so it still records while their destructor waits. When the inner
    // block ends both jobs are over and the checks need no wait.
    testing_support::LogCapture log;
    std::atomic<bool> ran { false };
    {
        DeviceJobs jobs;
        jobs.start ("Failing job", [] { throw std::runtime_error ("no pedal"); });
        jobs.start ("Good job", [&ran] { ran = true; });
    }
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
        // The wait has a limit, so a failed check can't hold the job forever.
        released.wait_for (lock, testing_support::ampleWait, [&] { return release; });
    });
    jobs.start ("Quick job", [] {});
    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    // The quick job ends at a moment of its own, so the count is polled.
    while (jobs.runningCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_EQ (jobs.runningCount(), 1u);
    {
        const std::scoped_lock lock (mutex);
        release = true;
    }
    released.notify_all();
}

// A job that stops its owner goes on running: it is still counted, and the owner's destructor, on
// another thread, waits for it.
TEST (DeviceJobsTest, AJobThatStopsItsOwnerIsWaitedForByTheDestructor)
{
    std::atomic<bool> stopped { false }, release { false }, ended { false };
    {
        DeviceJobs jobs;
        jobs.start ("Stopping job", [&]
        {
            // Called on a job's own thread, stop() can't wait for that job and has to return while
            // it runs.
            jobs.stop();
            stopped = true;
            EXPECT_TRUE (testing_support::waitUntil ([&] { return release.load(); }));
            ended = true;
        });
        ASSERT_TRUE (testing_support::waitUntil ([&] { return stopped.load(); }));
        EXPECT_EQ (jobs.runningCount(), 1u);
        EXPECT_FALSE (jobs.start ("Late job", [] {}));
        // Set only after the count was checked. The block then ends, and ended is true afterwards
        // only if the destructor waited.
        release = true;
    }
    EXPECT_TRUE (ended.load());
}

// The owner destroyed on one of its jobs' threads: the other jobs are waited for, and that job ends
// by itself once its work returns.
TEST (DeviceJobsTest, AnOwnerDestroyedOnItsJobsThreadWaitsForTheOthers)
{
    auto jobs = std::make_unique<DeviceJobs>();
    std::atomic<bool> destroying { false }, otherEnded { false };
    // Shared and captured by value, because nobody waits for the destroying job itself: its thread
    // may still hold the flag when the test has returned.
    auto finished = std::make_shared<std::atomic<bool>> (false);
    jobs->start ("Other job", [&]
    {
        // Keeps this job running until the other one is about to destroy the owner, so there is
        // something to wait for.
        EXPECT_TRUE (testing_support::waitUntil ([&] { return destroying.load(); }));
        otherEnded = true;
    });
    jobs->start ("Destroying job", [&jobs, &destroying, &otherEnded, finished]
    {
        destroying = true;
        jobs.reset();
        EXPECT_TRUE (otherEnded.load()) << "the other job was waited for";
        finished->store (true);
    });
    EXPECT_TRUE (testing_support::waitUntil ([&] { return finished->load(); }));
}
