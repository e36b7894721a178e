#include "app/QuitSequence.h"
#include "ui/TNDialogComponent.h"
#include "ShellFakes.h"
#include "link/MessageThreadCall.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace
{
    int openDialogs()
    {
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        return modal != nullptr ? modal->getNumModalComponents() : 0;
    }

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
    QuitSequence sequence (device, [&] { ++quits; }, shortTiming());

    TNDialogComponent::launch (std::make_unique<TNDialogComponent> ("Open", true, false), "Dialog", 352, 124);
    ASSERT_EQ (openDialogs(), 1);

    const auto start = juce::Time::getMillisecondCounter();
    sequence.request();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return sequence.isRetryPending(); }, 2000));
    EXPECT_EQ (quits, 0) << "the application stays up while the dialog closes";

    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 200u);
    EXPECT_EQ (openDialogs(), 0);
    EXPECT_EQ (device.disconnectCalls, 2) << "one disconnect per attempt";
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 2000));
}

TEST (QuitSequence, AHangingDisconnectDoesNotHoldTheQuit)
{
    FakeShellDevice device;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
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
        EXPECT_GE (juce::Time::getMillisecondCounter() - start, 300u);
        EXPECT_EQ (device.disconnectCalls, 1);

        {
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
    device.onDisconnect = [&] { listenerRan = callOnMessageThread ([] {}, 1000) == MessageThreadCallResult::done; };

    int quits = 0;
    QuitSequence sequence (device, [&] { ++quits; }, shortTiming());
    sequence.request();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return quits == 1; }, 3000));
    EXPECT_TRUE (listenerRan);
}
