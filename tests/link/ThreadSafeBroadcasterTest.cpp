/*
 * Exercises a broadcaster that calls its registered listeners, either on the calling thread or
 * later through a queue, and the queue itself. Most of the checks are about lifetime: once
 * removeListener has returned, or the broadcaster is destroyed, no call may still touch a
 * listener. Gate holds a call at a known point while another thread acts, and Record keeps the
 * order in which queued work ran. Objects used by queued work are declared before the broadcaster
 * or queue, so that they are destroyed after it.
 */
#include "link/BroadcastQueue.h"
#include "link/DebugLog.h"
#include "support/TestWaits.h"
#include "link/ThreadSafeBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Limits each wait on a Gate, so that a broadcast that never comes fails the test instead of
    // hanging it.
    constexpr auto waitBound = std::chrono::seconds (5);

    struct Probe
    {
        // Atomic because listeners are also called from other threads while the test reads the
        // count.
        std::atomic<int> calls { 0 };
        std::function<void()> onCall;

        void hear()
        {
            // Counted before onCall runs, so a call that throws is counted too.
            ++calls;
            if (onCall)
                onCall();
        }
    };

    // Opens the base class's listener list to the tests, reading its size under the same mutex
    // that the base declares.
    struct Broadcaster : ThreadSafeBroadcaster<Probe*>
    {
        size_t size()
        {
            const std::scoped_lock lock (mutex);
            return listeners.size();
        }
    };

    const auto hearAll = [] (Probe*& probe) { probe->hear(); };

    // A one-shot gate a test opens from another thread; waiting on it is bounded.
    class Gate
    {
    public:
        void open()
        {
            // Setting the flag under the mutex keeps a waiter from missing the notification
            // between its check of the flag and its sleep.
            const std::scoped_lock lock (mutex);
            isOpen = true;
            condition.notify_all();
        }

        // Returns true at once if the gate is already open, so it does not matter which side comes
        // first, and false if the time runs out.
        bool waitOpen()
        {
            std::unique_lock lock (mutex);
            return condition.wait_for (lock, waitBound, [this] { return isOpen; });
        }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool isOpen = false;
    };

    // What ran, in order; waits for an entry within a bound.
    class Record
    {
    public:
        void add (const std::string& entry)
        {
            const std::scoped_lock lock (mutex);
            entries.push_back (entry);
            changed.notify_all();
        }

        // Satisfied by size entries or more; the exact content is compared afterwards through
        // get().
        bool waitForSize (size_t size)
        {
            std::unique_lock lock (mutex);
            return changed.wait_for (lock, testing_support::ampleWait, [&] { return entries.size() >= size; });
        }

        // Hands out a copy, so the caller can compare it without holding the lock.
        std::vector<std::string> get()
        {
            const std::scoped_lock lock (mutex);
            return entries;
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> entries;
    };
}

TEST (ThreadSafeBroadcaster, KeepsEachListenerOnceInRegistrationOrder)
{
    Broadcaster broadcaster;
    Probe a, b;
    std::vector<Probe*> order;

    EXPECT_TRUE (broadcaster.addListener (&a));
    EXPECT_TRUE (broadcaster.addListener (&b));
    // The second registration is refused and the first keeps its place, so one removal below is
    // enough to take the listener out.
    EXPECT_FALSE (broadcaster.addListener (&a));
    EXPECT_EQ (broadcaster.size(), 2u);

    // The order is read right after call() without waiting, so call() must have run the listeners
    // before it returns.
    broadcaster.call ([&order] (Probe*& probe) { order.push_back (probe); });
    EXPECT_EQ (order, (std::vector<Probe*> { &a, &b }));

    EXPECT_TRUE (broadcaster.removeListener (&a));
    EXPECT_FALSE (broadcaster.removeListener (&a));
    EXPECT_EQ (broadcaster.size(), 1u);
}

TEST (ThreadSafeBroadcaster, EmptyFunctionThrowsOnlyWhenSomebodyListens)
{
    Broadcaster broadcaster;
    // With no listeners the empty function is never invoked, and only invoking it throws.
    EXPECT_NO_THROW (broadcaster.call ({}));

    Probe a;
    broadcaster.addListener (&a);
    EXPECT_THROW (broadcaster.call ({}), std::bad_function_call);
}

TEST (ThreadSafeBroadcaster, ListenerExceptionStopsTheBroadcast)
{
    Broadcaster broadcaster;
    Probe a, b;
    // a is registered first, so its exception leaves call() before the turn of b comes.
    a.onCall = [] { throw std::runtime_error ("listener failed"); };
    broadcaster.addListener (&a);
    broadcaster.addListener (&b);

    EXPECT_THROW (broadcaster.call (hearAll), std::runtime_error);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 0);
}

TEST (ThreadSafeBroadcaster, DisabledBroadcastsNothingButKeepsListeners)
{
    Broadcaster broadcaster;
    Probe a, b;
    broadcaster.addListener (&a);
    broadcaster.enabled = false;
    broadcaster.addListener (&b);

    broadcaster.call (hearAll);
    // If this were queued in spite of the flag, it could still run later and raise the counts
    // tested at the end.
    broadcaster.callAsync (hearAll);
    EXPECT_EQ (a.calls + b.calls, 0);

    broadcaster.enabled = true;
    broadcaster.call (hearAll);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
}

TEST (ThreadSafeBroadcaster, ChangesDuringABroadcastApplyToLaterCalls)
{
    Broadcaster broadcaster;
    Probe self, victim, late;
    self.onCall = [&]
    {
        // Removal waits for a call running on another thread. Here that call is its own caller, so
        // waiting would never end.
        broadcaster.removeListener (&self); // leaves from inside its own call
        broadcaster.removeListener (&victim);
        broadcaster.addListener (&late);
    };
    broadcaster.addListener (&self);
    broadcaster.addListener (&victim);

    broadcaster.call (hearAll);
    EXPECT_EQ (self.calls, 1);
    EXPECT_EQ (victim.calls, 0) << "a listener that has left is not called, even by a running broadcast";
    EXPECT_EQ (late.calls, 0) << "a listener added during a broadcast hears from the next one on";

    // Only late is registered now, so self stays at one call.
    broadcaster.call (hearAll);
    EXPECT_EQ (self.calls, 1);
    EXPECT_EQ (late.calls, 1);
}

TEST (ThreadSafeBroadcaster, LeavingWaitsForACallRunningOnAnotherThread)
{
    Broadcaster broadcaster;
    Probe probe;
    // entered tells the test that the call is inside the listener; release keeps it there until
    // the test has looked at the leaving side.
    Gate entered, release;
    std::atomic<bool> callFinished { false };
    probe.onCall = [&]
    {
        entered.open();
        release.waitOpen();
        callFinished = true;
    };
    broadcaster.addListener (&probe);

    std::thread caller ([&] { broadcaster.call (hearAll); });
    // Without this wait the removal could come before the broadcast reaches the listener and would
    // have nothing to wait for.
    ASSERT_TRUE (entered.waitOpen());

    std::atomic<bool> removed { false };
    std::thread leaver ([&]
    {
        broadcaster.removeListener (&probe);
        removed = true;
    });
    // Gives a removal that does not wait the time to return and set the flag.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (removed) << "removeListener returned while the listener was still running";

    release.open();
    leaver.join();
    caller.join();
    EXPECT_TRUE (callFinished);
    EXPECT_TRUE (removed);
}

// Leaving has no time bound that could run out while the call still uses the listener: a call that
// runs longer than a log interval still holds the leaving side.
TEST (ThreadSafeBroadcaster, LeavingWaitsForALongCallWithoutATimeBound)
{
    Broadcaster broadcaster;
    Probe probe;
    Gate entered;
    std::atomic<bool> callFinished { false };
    std::atomic<bool> removed { false };
    probe.onCall = [&]
    {
        entered.open();
        // One second longer than the interval, so the interval runs out at least once while the
        // leaving side waits.
        std::this_thread::sleep_for (std::chrono::milliseconds (Broadcaster::leaveLogIntervalMs + 1000));
        callFinished = true;
        EXPECT_FALSE (removed) << "the leaving side stopped waiting while the call ran";
    };
    broadcaster.addListener (&probe);

    std::thread caller ([&] { broadcaster.call (hearAll); });
    ASSERT_TRUE (entered.waitOpen());
    // Runs on the test's own thread. When it returns the call must be over, so callFinished is
    // tested before the join.
    broadcaster.removeListener (&probe);
    removed = true;
    EXPECT_TRUE (callFinished);
    caller.join();
}

TEST (ThreadSafeBroadcaster, ListenerIsNeverCalledAfterItHasLeft)
{
    Broadcaster broadcaster;
    std::atomic<bool> stop { false };
    std::atomic<int> lateCalls { 0 };

    // Three threads broadcast without pause while the loop below adds and removes 200 short-lived
    // listeners.
    std::vector<std::thread> broadcasters;
    for (int i = 0; i < 3; ++i)
        broadcasters.emplace_back ([&]
        {
            while (! stop)
                broadcaster.call (hearAll);
        });

    for (int round = 0; round < 200; ++round)
    {
        auto probe = std::make_unique<Probe>();
        // Shared by the loop and the listener's function. It is set after the removal but before
        // the probe is destroyed, so a call arriving in between is counted.
        auto gone = std::make_shared<std::atomic<bool>> (false);
        probe->onCall = [gone, &lateCalls]
        {
            if (*gone)
                ++lateCalls;
        };
        broadcaster.addListener (probe.get());
        // Offers the broadcasting threads a chance to be inside the call when the removal starts.
        std::this_thread::yield();
        broadcaster.removeListener (probe.get());
        *gone = true; // from here on the listener is destroyed
        probe.reset();
    }

    stop = true;
    // The threads use broadcaster and stop by reference, so they must end before these go out of
    // scope.
    for (auto& thread : broadcasters)
        thread.join();
    EXPECT_EQ (lateCalls, 0);
}

TEST (ThreadSafeBroadcaster, AsyncBroadcastsArriveInOrder)
{
    std::mutex mutex;
    std::vector<int> received;
    Gate done;
    Probe probe;
    // Declared after the mutex, the vector, the gate and the probe, so it is destroyed first,
    // while the queued functions can still use them.
    Broadcaster broadcaster;
    broadcaster.addListener (&probe);
    constexpr int count = 500;
    for (int i = 0; i < count; ++i)
        broadcaster.callAsync ([i, &mutex, &received, &done] (Probe*&)
        {
            const std::scoped_lock lock (mutex);
            received.push_back (i);
            if (received.size() == count)
                done.open();
        });

    ASSERT_TRUE (done.waitOpen());
    const std::scoped_lock lock (mutex);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ (received[static_cast<size_t> (i)], i);
}

TEST (ThreadSafeBroadcaster, NoAsyncBroadcastOutlivesTheBroadcaster)
{
    Probe probe;
    std::atomic<int> finished { 0 };
    Gate firstRunning;
    {
        // The inner scope destroys the broadcaster while most of the 50 broadcasts still wait: at
        // 2 ms each they would need about 100 ms.
        Broadcaster broadcaster;
        broadcaster.addListener (&probe);
        for (int i = 0; i < 50; ++i)
            broadcaster.callAsync ([&] (Probe*&)
            {
                firstRunning.open();
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                ++finished;
            });
        // Makes sure that one broadcast is running, since otherwise all of them could be dropped
        // and the count would stay 0.
        ASSERT_TRUE (firstRunning.waitOpen());
    }
    const int atDestruction = finished;
    EXPECT_GE (atDestruction, 1) << "the running broadcast ends before the broadcaster is gone";
    // Long enough for several more 2 ms broadcasts, so any that outlived the broadcaster would
    // change the count.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (finished, atDestruction) << "broadcasts still waiting are dropped";
}

TEST (ThreadSafeBroadcaster, AsyncListenerExceptionIsLoggedAndLaterBroadcastsGoOn)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    // The call returns the sink it replaces, which is put back below. The lock is needed because
    // the line is written while another thread may be broadcasting.
    const auto previous = setDebugLogSink ([&] (const std::string& line)
    {
        const std::scoped_lock lock (mutex);
        lines.push_back (line);
    });

    Gate second;
    Probe probe;
    Broadcaster broadcaster;
    broadcaster.addListener (&probe);
    broadcaster.callAsync ([] (Probe*&) { throw std::runtime_error ("boom"); });
    broadcaster.callAsync ([&] (Probe*&) { second.open(); });
    // Broadcasts run in order, so once the second has run the exception of the first has been
    // dealt with.
    EXPECT_TRUE (second.waitOpen());

    setDebugLogSink (previous);
    const std::scoped_lock lock (mutex);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front(), "Exception in asynchronous broadcast: boom");
}

TEST (BroadcastQueue, WorkWaitingForABroadcastRunsRightAfterIt)
{
    Record record;
    Gate release;
    BroadcastQueue queue;
    // push() returns the broadcast's point in the queue, which whenDelivered() takes. The first
    // broadcast is held at the gate so that everything below is registered before it is delivered.
    const auto first = queue.push ([&] { release.waitOpen(); record.add ("first"); });
    queue.push ([&] { record.add ("second"); });
    queue.whenDelivered (first, [&] { record.add ("after first"); });
    // Point 0 stands for nothing to wait for, so the work runs now, before the gate opens; the
    // same goes for the empty list of points.
    queue.whenDelivered (0, [&] { record.add ("nothing to wait for"); });
    BroadcastQueue::whenAllDelivered ({}, [&] { record.add ("no points"); });

    release.open();
    ASSERT_TRUE (record.waitForSize (5));
    // "after first" must stand between the two broadcasts: waiting work runs before the queue
    // moves on to the next one.
    const std::vector<std::string> expected { "nothing to wait for", "no points", "first", "after first", "second" };
    EXPECT_EQ (record.get(), expected);
}

TEST (BroadcastQueue, StopDropsWaitingBroadcastsButRunsTheWorkWaitingForThem)
{
    Record record;
    Gate started, release;
    BroadcastQueue queue;
    queue.push ([&]
    {
        started.open();
        release.waitOpen();
        record.add ("running");
    });
    // stop() drops broadcasts that have not started, so the first must be running before the test
    // goes on.
    ASSERT_TRUE (started.waitOpen());
    const auto dropped = queue.push ([&] { record.add ("dropped"); });
    queue.whenDelivered (dropped, [&] { record.add ("after dropped"); });

    // The running broadcast is let go once stop() has begun (a push then queues nothing).
    std::thread releaser ([&]
    {
        // push() returns 0 once stop() has begun. Until then the loop only adds empty broadcasts,
        // which leave no entry in the record.
        while (queue.push ([] {}) != 0)
            std::this_thread::yield();
        release.open();
    });
    // Waits for the running broadcast, which is why another thread has to open the gate.
    queue.stop();
    releaser.join();

    EXPECT_EQ (record.get(), (std::vector<std::string> { "running", "after dropped" }));
    // After stop() nothing more will be delivered, so the work runs before whenDelivered()
    // returns, even for a later point.
    queue.whenDelivered (dropped + 1, [&] { record.add ("after stop"); });
    EXPECT_EQ (record.get().back(), "after stop");
}
