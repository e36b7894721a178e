/*
 * Drives a QuitSequence against a fake device and runs the message loop until the quit callback
 * fires, then checks how many attempts and disconnects that took. The disconnect runs away from
 * the message thread, so a hook can block it while the loop goes on. The sequence waits for it
 * only up to a bound before quitting, but its destruction waits without that bound. The callbacks
 * and hooks capture test locals by reference, so those locals have to outlive the sequence, and a
 * blocked hook has to be released before or while the sequence is destroyed.
 */
#include "app/QuitSequence.h"
#include "ui/TNDialogComponent.h"
#include "ShellFakes.h"
#include "link/MessageThreadCall.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace
{
    // Asking without creating keeps the check free of side effects: while no modal manager exists
    // there can be no modal dialog, so null counts as zero.
    int openDialogs()
    {
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        return modal != nullptr ? modal->getNumModalComponents() : 0;
    }

    // The elapsed-time checks below rest on these numbers: 200u is the retry delay and 300u the
    // disconnect wait. Change them together.
    QuitSequence::Timing shortTiming()
    {
        QuitSequence::Timing timing;
        timing.disconnectWaitMs = 300;
        timing.pollIntervalMs = 5;
        timing.retryDelayMs = 200;
        return timing;
    }
}

TEST (QuitSequence, DisconnectsThenQuits)
{
    FakeShellDevice device;
    int quits = 0;
    QuitSequence sequence (device, [&] { ++quits; }, shortTiming());

    sequence.request();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 2000));
    EXPECT_EQ (device.disconnectCalls, 1);
    EXPECT_EQ (sequence.getAttempts(), 1);
}

TEST (QuitSequence, OpenDialogsAreClosedAndTheQuitIsRepeatedLater)
{
    FakeShellDevice device;
    int quits = 0;
    int attemptsAtQuit = 0;
    // Starts at -1 so that a callback that never ran cannot pass for one that saw no dialogs.
    int dialogsAtQuit = -1;
    // Declared empty first so the callback can capture it and ask for the attempt count. It is
    // filled before request(), hence before the callback can use it.
    std::unique_ptr<QuitSequence> sequencePtr;
    sequencePtr = std::make_unique<QuitSequence> (device, [&]
                                                  {
                                                      ++quits;
                                                      attemptsAtQuit = sequencePtr->getAttempts();
                                                      dialogsAtQuit = openDialogs();
                                                  },
                                                  shortTiming());
    auto& sequence = *sequencePtr;

    TNDialogComponent::launch (std::make_unique<TNDialogComponent> ("Open", true, false), "Dialog", 352, 124);
    // Without an open dialog the first attempt would quit and the retry would go untested.
    ASSERT_EQ (openDialogs(), 1);

    // Taken before request() so that the whole retry delay falls inside the measured time.
    const auto start = juce::Time::getMillisecondCounter();
    sequence.request();
    // The retry's window can pass between two looks on a loaded machine: what the quit saw tells.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 5000));
    EXPECT_EQ (attemptsAtQuit, 2) << "the application stays up while the dialog closes, then quits on the retry";
    EXPECT_EQ (dialogsAtQuit, 0);
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 200u);
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (device.disconnectCalls, 2) << "one disconnect per attempt";
    // Leaves no window on the desktop for the tests that follow in the same process.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 2000));
}

TEST (QuitSequence, AHangingDisconnectDoesNotHoldTheQuit)
{
    FakeShellDevice device;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // This wait has no time limit, so the disconnect cannot end before the test sets the flag.
    device.onDisconnect = [&]
    {
        std::unique_lock lock (mutex);
        released.wait (lock, [&] { return release; });
    };

    int quits = 0;
    {
        QuitSequence sequence (device, [&] { ++quits; }, shortTiming());
        const auto start = juce::Time::getMillisecondCounter();
        sequence.request();
        sequence.request(); // joins the running attempt
        EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 3000));
        // The flag is still false here, so the quit can only have come from the 300 ms bound
        // running out.
        EXPECT_GE (juce::Time::getMillisecondCounter() - start, 300u);
        EXPECT_EQ (device.disconnectCalls, 1);

        {
            // Has to happen inside this block: the sequence's destructor waits for the disconnect
            // and would hang if the release came after it. Setting the flag under the mutex keeps
            // the waiter from missing the notification between its check and its sleep.
            const std::lock_guard lock (mutex);
            release = true;
        }
        released.notify_all();
    }
}

TEST (QuitSequence, TheMessageThreadKeepsRunningDuringTheDisconnect)
{
    // The device tells its listeners of the new state while disconnecting, and they need the
    // message thread: a disconnect on the message thread itself would wait for its own listeners.
    FakeShellDevice device;
    std::atomic<bool> listenerRan { false };
    // The empty call reports done only if the message thread gets to it within a second, which
    // shows that the loop was free during the disconnect.
    device.onDisconnect = [&] { listenerRan = callOnMessageThread ([] {}, 1000) == MessageThreadCallResult::done; };

    int quits = 0;
    QuitSequence sequence (device, [&] { ++quits; }, shortTiming());
    sequence.request();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 3000));
    EXPECT_TRUE (listenerRan);
}

namespace
{
    // A disconnect that runs until released (bounded, so a failing test still ends).
    struct HeldDisconnect
    {
        std::atomic<bool> release { false };
        std::atomic<bool> finished { false };
        std::atomic<int> running { 0 };
        std::atomic<int> mostAtOnce { 0 };

        void run()
        {
            // Each call counts itself in before comparing, so a second disconnect overlapping the
            // first would bring the count to 2.
            mostAtOnce = std::max (mostAtOnce.load(), ++running);
            const auto end = juce::Time::getMillisecondCounter() + 20000;
            while (! release && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);
            --running;
            // Set as the last step, so a test that reads true knows the disconnect has left its
            // loop.
            finished = true;
        }
    };
}

TEST (QuitSequence, ARetryWhileTheDisconnectStillRunsWaitsForItInsteadOfStartingAnother)
{
    FakeShellDevice device;
    HeldDisconnect held;
    device.onDisconnect = [&] { held.run(); };
    int quits = 0;
    {
        QuitSequence sequence (device, [&] { ++quits; }, shortTiming());
        TNDialogComponent::launch (std::make_unique<TNDialogComponent> ("Open", true, false), "Dialog", 352, 124);

        sequence.request();
        EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 20000));
        EXPECT_EQ (sequence.getAttempts(), 2) << "the dialog made the quit try again";
        // Two attempts but one disconnect: the second attempt finds the first one's still running.
        // In the earlier dialog test the disconnect returns at once, so there each attempt makes
        // its own.
        EXPECT_EQ (device.disconnectCalls, 1);
        EXPECT_EQ (held.mostAtOnce.load(), 1);
        // Set before the block ends, or the destructor would sit out the 20 s limit.
        held.release = true;
    }
    EXPECT_TRUE (held.finished);
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 2000));
}

TEST (QuitSequence, GoingJoinsTheDisconnectThatStillRuns)
{
    FakeShellDevice device;
    HeldDisconnect held;
    device.onDisconnect = [&] { held.run(); };
    int quits = 0;
    // Held by pointer so that the test picks the moment of destruction with reset().
    auto sequence = std::make_unique<QuitSequence> (device, [&] { ++quits; }, shortTiming());
    sequence->request();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 20000)) << "the quit did not wait beyond its bound";

    // Released well after the quit's own bound: going must still wait for it.
    std::thread releaser ([&]
    {
        // 3 * 300 = 900 ms, so reset() starts while the disconnect is still held.
        std::this_thread::sleep_for (std::chrono::milliseconds (3 * shortTiming().disconnectWaitMs));
        held.release = true;
    });
    sequence.reset();
    EXPECT_TRUE (held.finished) << "the disconnect outlived its sequence";
    // The thread writes to held, so it has to end before held goes out of scope.
    releaser.join();
}
