/*
 * Tests the queue that runs jobs one after another on its own thread, first by itself and then
 * through the model. A job's return value, or false if it throws or is dropped, goes to its done
 * callback, and DoneLog collects these results across threads. Gate holds a job in place so that
 * others are sure to be waiting behind it. The model tests add a full request ring, shutdown,
 * silenced listeners and the connection number. Callbacks refer to locals of the test, so the
 * queue is stopped before those locals are examined or destroyed.
 */
#include "device/SerialJobQueue.h"
#include "device/TN.h"
#include "link/CommandTable.h"
#include "link/MessageTemplates.h"

#include "support/ConnectRig.h"
#include "support/DeviceModelFixture.h"
#include "support/LogCapture.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace testing_support;

namespace
{
    // Results that `done` callbacks hand over, with a bounded wait for a count of them.
    struct DoneLog
    {
        // Notifies under the lock: a waiter that returns may destroy the log at once.
        void add (int id, bool result)
        {
            const std::scoped_lock lock (mutex);
            entries.push_back ({ id, result, std::this_thread::get_id() });
            changed.notify_all();
        }

        // Returns false if the count is not reached in time. Results that came before the call
        // count too, because the condition is tested before waiting.
        bool waitFor (size_t count)
        {
            std::unique_lock lock (mutex);
            return changed.wait_for (lock, ampleWait, [&] { return entries.size() >= count; });
        }

        struct Entry
        {
            int id;
            bool result;
            std::thread::id thread;
        };

        std::mutex mutex;
        std::condition_variable changed;
        // The tests read this without the lock, so they must first wait for the callbacks they
        // expect or stop the queue.
        std::vector<Entry> entries;
    };

    // A latch a job waits on (bounded) until the test releases it.
    struct Gate
    {
        // Opening is final: isOpen is not reset, so a wait that starts later returns at once. The
        // notify comes after the lock is released, which works because the thread that owns the
        // gate makes this call.
        void open()
        {
            {
                const std::scoped_lock lock (mutex);
                isOpen = true;
            }
            changed.notify_all();
        }

        // Gives true once opened and false after the time limit, and the job passes that on as its
        // own result.
        bool wait()
        {
            std::unique_lock lock (mutex);
            return changed.wait_for (lock, ampleWait, [&] { return isOpen; });
        }

        std::mutex mutex;
        std::condition_variable changed;
        bool isOpen = false;
    };
}

TEST (SerialJobQueueTest, JobsRunOneAtATimeInOrderAndEachReportsItsEnd)
{
    LogCapture log;
    SerialJobQueue queue ("Test jobs");
    DoneLog done;
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
    std::vector<int> ran;
    constexpr int count = 30;

    for (int i = 0; i < count; ++i)
    {
        ASSERT_TRUE (queue.queue ("job " + std::to_string (i), [&, i]
        {
            // fetch_add returns the count before the addition, so anything but 0 means that
            // another job is still inside.
            if (inside.fetch_add (1) != 0)
                overlapped = true;
            ran.push_back (i); // only ever one job at a time
            std::this_thread::yield();
            // Must come before the throw: if job 7 left without it, job 8 would be taken for an
            // overlap.
            inside.fetch_sub (1);
            if (i == 7)
                throw std::runtime_error ("no reply");
            return i % 3 != 0;
        }, [&done, i] (bool result) { done.add (i, result); }));
    }

    ASSERT_TRUE (done.waitFor (count));
    EXPECT_FALSE (overlapped.load());
    // The worker is done after this, so ran, which has no lock, can be read here.
    queue.stop();

    ASSERT_EQ (ran.size(), size_t (count));
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (ran[size_t (i)], i);
        EXPECT_EQ (done.entries[size_t (i)].id, i);
        // Multiples of 3 return false. Job 7 would have returned true, as 7 % 3 is 1, but its
        // exception turns the result into false, and job 8 still runs.
        EXPECT_EQ (done.entries[size_t (i)].result, i != 7 && i % 3 != 0) << i;
        EXPECT_EQ (done.entries[size_t (i)].thread, done.entries[0].thread);
    }
    EXPECT_NE (done.entries[0].thread, std::this_thread::get_id());
    EXPECT_TRUE (log.contains ("Job job 7 failed: no reply"));
}

TEST (SerialJobQueueTest, ClosingDropsWaitingJobsWhichHearTheyFailed)
{
    SerialJobQueue queue ("Test jobs");
    Gate gate;
    DoneLog done;
    std::atomic<bool> laterRan { false };

    ASSERT_TRUE (queue.queue ("running", [&gate] { return gate.wait(); },
                              [&done] (bool result) { done.add (0, result); }));
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE (queue.queue ("waiting", [&] { laterRan = true; return true; },
                                  [&done, i] (bool result) { done.add (i, result); }));

    // The gate is still shut, so neither waiting job can have started when the queue closes.
    queue.close();
    EXPECT_FALSE (queue.queue ("late", [&] { laterRan = true; return true; }));
    // Opened before stop(), since a job that has started would otherwise sit in its wait until the
    // time limit.
    gate.open();
    queue.stop();

    EXPECT_FALSE (laterRan.load());
    // One callback for the gated job and two for the dropped ones. The refused job was queued
    // without a callback.
    ASSERT_EQ (done.entries.size(), 3u);
    // The running job (if it had started) finishes with its own result; the others fail.
    for (const auto& entry : done.entries)
    {
        if (entry.id != 0)
        {
            EXPECT_FALSE (entry.result);
        }
    }
    EXPECT_EQ (queue.pendingCount(), 0u);
}

TEST (TNJobQueueTest, AFullRequestRingInsideAJobIsLoggedAndTheJobFails)
{
    LogCapture log;
    DoneLog done; // outlives the model, whose job thread tells it
    DeviceModelRig rig;
    // The pedal never answers the global-data request: the first one holds the command worker.
    rig.pedal.addExchange (SysExTemplate::FxGlobalDataRequest, [] (const SysExMessage&) { return SimulatedPedal::Replies {}; });

    const bool queued = rig.model->queueJob ("Flood", [&rig]
    {
        CommandRequest hold;
        hold.code = CommandKey::FxGlobalData;
        hold.timeoutMs = 30000;
        // The loop below copies this flag along with the rest: its requests are all alike and must
        // still take up separate places in the ring.
        hold.noCoalesce = true;
        rig.model->enqueue (hold);
        // Asks for more than the ring can take while the worker is held. The enqueue that finds it
        // full throws, so the job does not reach its return true.
        for (size_t i = 0; i < CommandManager::ringSize + 10; ++i)
        {
            CommandRequest request = hold;
            request.result = std::make_shared<CommandResult>();
            request.timeoutMs = 1;
            rig.model->enqueue (request);
        }
        return true;
    }, [&done] (bool result) { done.add (0, result); });

    ASSERT_TRUE (queued);
    ASSERT_TRUE (done.waitFor (1));
    EXPECT_FALSE (done.entries[0].result);
    EXPECT_TRUE (log.contains ("Job Flood failed: "));
    // Ends the held command, which could otherwise keep the worker busy for up to 30 seconds while
    // the rig is torn down.
    rig.model->getCommandManager().abortCurrent();
}

TEST (TNJobQueueTest, NoJobIsQueuedOnceTheModelShutsDown)
{
    DeviceModelRig rig;
    // After this queueJob refuses by returning false, and the job body is not run.
    rig.model->Shutdown();
    std::atomic<bool> ran { false };
    EXPECT_FALSE (rig.model->queueJob ("Late", [&ran] { ran = true; return true; }));
    EXPECT_FALSE (ran.load());
}

TEST (TNJobQueueTest, SilenceNestsAndEndsOnEveryExitPath)
{
    DeviceModelRig rig;
    RecordingDelegate listener;
    rig.model->addListener (&listener);
    const auto notify = [&rig] { rig.model->call ([] (TonvaraDeviceDelegate*& l) { l->patchListChanged(); }); };
    {
        const auto outer = rig.model->silenceListeners();
        {
            const auto inner = rig.model->silenceListeners();
            // Two silences are in force here. When inner ends, outer still holds, so the next
            // notification is dropped as well.
            notify();
        }
        EXPECT_TRUE (rig.model->areListenersSilenced());
        notify();
        try
        {
            // Destroyed while the exception unwinds, before the catch; that must end this silence
            // and leave outer's in place.
            const auto failing = rig.model->silenceListeners();
            throw std::runtime_error ("job failed");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_TRUE (rig.model->areListenersSilenced());
        notify();
    }
    EXPECT_FALSE (rig.model->areListenersSilenced());
    EXPECT_TRUE (listener.names().empty());
    notify();
    // Exactly one entry: the three notifications made during the silence are lost, not delivered
    // afterwards.
    EXPECT_EQ (listener.names(), std::vector<std::string> { "patchListChanged" });
    rig.model->removeListener (&listener);
}

TEST (TNJobQueueTest, EveryConnectRaisesTheConnectionNumber)
{
    ConnectRig rig;
    const auto before = rig.model->getConnectionNumber();
    ASSERT_TRUE (rig.connect());
    const auto first = rig.model->getConnectionNumber();
    EXPECT_NE (first, before);
    // Raising the number directly, without a new connect, must also make it differ from the one
    // noted before.
    rig.model->raiseConnectionNumber();
    EXPECT_NE (rig.model->getConnectionNumber(), first);
}
