/*
 * Drives the model's reset of a simulated pedal from request to outcome. Each test builds a rig,
 * connects it in all but one opening check, tells the simulated pedal how to answer, then calls
 * AllInitialize and waits for the model's job queue to drain. The call itself only says whether
 * the reset was queued; what became of it shows later in the state, the error list, the refusal
 * handler and the pedal's reset count. Because job, connection and message threads all take part,
 * the tests synchronise on observed events, such as the pedal having received the reset, before
 * they interfere with it.
 */
#include "link/MessageTemplates.h"
#include "sim/PedalMessages.h"
#include "support/ContentRig.h"
#include "support/DeviceModelFixture.h"
#include "support/MessageLoop.h"
#include "support/PedalReports.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace
{
    using testing_support::ContentRig;
    using testing_support::hasError;
    using testing_support::shortCompletionWait;
    using testing_support::runMessageLoopUntil;
    using testing_support::waitUntil;

    size_t patchCount (TN& model)
    {
        // The model's own threads change the table, so its size is read under the model's mutex.
        const std::scoped_lock lock (model.patchMutex);
        return model.patchTable.patches.size();
    }

    // The message loop runs meanwhile: the reconnect opens the ports through the message thread.
    bool waitForState (const TN& model, DeviceState state)
    {
        // The state alone is not enough: just after AllInitialize returns, the model may still be
        // Connected with the reset queued, and the wait would end before anything happened.
        return runMessageLoopUntil ([&] { return model.getState() == state && model.pendingJobCount() == 0; });
    }

    // The states the model reported, with the thread that reported each.
    struct StateRecorder : TonvaraDeviceDelegate
    {
        // Registration lasts as long as the recorder, and the destructor uses the model, so a
        // recorder must be declared after the rig that owns the model.
        explicit StateRecorder (TN& m) : model (m) { model.addListener (this); }
        ~StateRecorder() override { model.removeListener (this); }

        void deviceStateChanged() override
        {
            // Reports come on whichever thread changed the state, while the test thread reads the
            // list. The callback carries no state, so the current one is asked for here.
            const std::scoped_lock lock (mutex);
            seen.emplace_back (model.getState(), std::this_thread::get_id());
        }

        std::vector<std::pair<DeviceState, std::thread::id>> get() const
        {
            const std::scoped_lock lock (mutex);
            return seen;
        }

        // Gives the thread of the first report of the state. A default id, which belongs to no
        // running thread, means it was not reported; saw() relies on that.
        std::thread::id threadOf (DeviceState state) const
        {
            for (const auto& [s, thread] : get())
                if (s == state)
                    return thread;
            return {};
        }

        bool saw (DeviceState state) const { return threadOf (state) != std::thread::id(); }

        TN& model;
        mutable std::mutex mutex;
        std::vector<std::pair<DeviceState, std::thread::id>> seen;
    };

    class AllInitializeModels : public testing::TestWithParam<SimulatedPedal::Model> {};
}

TEST_P (AllInitializeModels, ResetsThePedalDeletesPatchBackupsAndConnectsAgain)
{
    ContentRig rig (GetParam(), shortCompletionWait());
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    const auto factory = rig.pedal.patches.getPatch (0);
    ASSERT_TRUE (factory.has_value());
    // After the reset the pedal is to hold its usual number of patches, each a copy of patch 0.
    std::vector<std::vector<uint8_t>> reset (rig.pedal.patches.getPatchCount(), *factory);
    rig.pedal.setAllInitialize (50, reset);

    const auto& cache = rig.server->getCache();
    // Two entries with the same ending but different prefixes: the reset must delete the patch
    // backup and leave the favourites.
    ASSERT_TRUE (cache.save (TN::emulationBackupPrefix + "ALPHA", juce::String ("patches")));
    ASSERT_TRUE (cache.save ("_Metadata_Backup_ALPHA", juce::String ("favourites")));
    // Connected is also the state before the reset, so only a higher connection number proves that
    // a new connection was made.
    const auto connection = rig.device->getConnectionNumber();

    ASSERT_TRUE (rig.device->AllInitialize());
    EXPECT_FALSE (rig.device->AllInitialize()) << "a second one while the first is queued";
    ASSERT_TRUE (waitForState (*rig.device, DeviceState::Connected)) << rig.device->getLastError();

    EXPECT_EQ (rig.pedal.getAllInitializeCount(), 1u);
    EXPECT_GT (rig.device->getConnectionNumber(), connection);
    EXPECT_FALSE (cache.exists (TN::emulationBackupPrefix + "ALPHA"));
    EXPECT_TRUE (cache.exists ("_Metadata_Backup_ALPHA"));
    EXPECT_FALSE (rig.device->areListenersSilenced());
    EXPECT_TRUE (rig.device->AllInitialize()) << "connected again: a new reset may start";
    // Lets the second reset finish before the rig is torn down.
    ASSERT_TRUE (waitForState (*rig.device, DeviceState::Connected)) << rig.device->getLastError();
}

INSTANTIATE_TEST_SUITE_P (BothPedals, AllInitializeModels, testing::Values (SimulatedPedal::Model::vornRSeries, SimulatedPedal::Model::tmx4));

TEST (AllInitialize, NoCompletionReportEndsInErrorWithTheListenersOn)
{
    ContentRig rig (SimulatedPedal::Model::vornRSeries, shortCompletionWait());
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    // With -1 the simulated pedal takes the reset but never reports its completion.
    rig.pedal.setAllInitialize (-1);
    // A status that arrives before the reset does not count as its completion.
    rig.pedal.pedal.send (PedalMessages::status (0));
    // The early status must be handled before the reset is queued; otherwise it could arrive
    // during the completion wait and blur what is tested.
    ASSERT_TRUE (testing_support::waitUntilPedalMessagesHandled (rig.pedal.pedal, *rig.device));

    ASSERT_TRUE (rig.device->AllInitialize());
    ASSERT_TRUE (waitForState (*rig.device, DeviceState::Error));
    EXPECT_TRUE (hasError (*rig.device, "All Initialize timed out!"));
    EXPECT_FALSE (rig.device->areListenersSilenced());
    EXPECT_EQ (patchCount (*rig.device), 0u) << "the model stays empty";
}

TEST (AllInitialize, AResetWhoseTurnFindsTheEffectListOrThePedalGoneTellsWhyItDidNotBegin)
{
    using Refusal = TN::ContentJobRefusal;
    auto timings = shortCompletionWait();
    // The reset gives up on the effect list after 100 ms, while the flush reply below is held back
    // for 3000 ms, so the list is still busy when the reset's turn comes.
    timings.effectJobWaitMs = 100;
    ContentRig rig (SimulatedPedal::Model::vornRSeries, timings);
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    const auto patches = patchCount (*rig.device);
    testing_support::ContentJobRefusals refusals;

    // An effect-list job that holds the effect list for a while: the pedal answers its flush late.
    PedalFault late;
    late.kind = PedalFaultKind::lateReply;
    late.requestTemplate = SysExTemplate::FfsFlush;
    late.times = 1;
    late.delayMs = 3000;
    rig.pedal.pedal.setFault (late);
    const auto* effect = rig.device->installedEffects.snapshot().front();
    const auto id = effect->read ([] (const KfxEffectFields& f) { return f.effectId; });
    rig.device->ToggleFavorite (id);
    // Once the flush has reached the pedal, the effect job surely holds the list.
    ASSERT_TRUE (waitUntil ([&] { return ! testing_support::receivedOf (rig.pedal.pedal, SysExTemplate::FfsFlush).empty(); }));

    // Queuing succeeds even though the reset cannot begin; the reason arrives later through the
    // handler.
    ASSERT_TRUE (rig.device->AllInitialize (refusals.handler()));
    // The refused reset ends well before the effect job, so both counts must reach zero before the
    // next part starts.
    ASSERT_TRUE (waitUntil ([&] { return rig.device->pendingJobCount() == 0 && rig.device->pendingEffectJobs.load() == 0; }));
    EXPECT_EQ (refusals.get(), std::vector<Refusal> { Refusal::effectListBusy });
    EXPECT_TRUE (hasError (*rig.device, "ERROR: All Initialize could not start while the effect list is being changed"));
    EXPECT_EQ (rig.pedal.getAllInitializeCount(), 0u);
    EXPECT_EQ (rig.device->getState(), DeviceState::Connected);
    EXPECT_EQ (patchCount (*rig.device), patches) << "nothing was touched";

    // Its turn comes after an eject.
    std::atomic<bool> release { false };
    // This job occupies the queue so that the reset stays behind it until the flag is set. It
    // captures the flag by reference, hence the wait below for an empty queue.
    ASSERT_TRUE (rig.device->queueJob ("held", [&] { return waitUntil ([&] { return release.load(); }); }));
    ASSERT_TRUE (rig.device->AllInitialize (refusals.handler()));
    // The eject must come before the release, so that the reset finds the pedal gone when its turn
    // comes.
    rig.device->Disconnect();
    release = true;
    ASSERT_TRUE (waitUntil ([&] { return rig.device->pendingJobCount() == 0; }));
    EXPECT_EQ (refusals.get(), (std::vector<Refusal> { Refusal::effectListBusy, Refusal::notConnected }));
    EXPECT_EQ (rig.pedal.getAllInitializeCount(), 0u);
}

TEST (AllInitialize, RefusedWhenNotConnectedAndAnEjectEndsTheWaitDisconnected)
{
    ContentRig rig (SimulatedPedal::Model::vornRSeries, shortCompletionWait());
    EXPECT_FALSE (rig.device->AllInitialize()) << "not connected";
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    rig.pedal.setAllInitialize (-1);

    testing_support::RecordingDelegate listener;
    rig.device->addListener (&listener);
    ASSERT_TRUE (rig.device->AllInitialize());
    // The pedal has the reset now, so the eject below falls into the completion wait.
    ASSERT_TRUE (waitUntil ([&] { return rig.pedal.getAllInitializeCount() == 1; }));
    // Drops the state changes recorded so far; the check at the end can then be met only by the
    // eject.
    listener.clear();
    rig.device->Disconnect(); // while the listeners are silenced
    ASSERT_TRUE (waitForState (*rig.device, DeviceState::Disconnected));
    EXPECT_FALSE (hasError (*rig.device, "All Initialize timed out!"));
    EXPECT_FALSE (rig.device->areListenersSilenced());
    EXPECT_TRUE (listener.waitFor ("deviceStateChanged")) << "the pages hear of the eject";
    // The listener is destroyed before the rig, so the model must let go of it first.
    rig.device->removeListener (&listener);
}

TEST (AllInitialize, DestroyingTheModelDuringTheWaitEndsIt)
{
    auto timings = shortCompletionWait();
    // A minute's wait makes the test visibly stall if destruction does not cut it short.
    timings.completionWaitMs = 60000;
    ContentRig rig (SimulatedPedal::Model::vornRSeries, timings);
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    rig.pedal.setAllInitialize (-1);
    ASSERT_TRUE (rig.device->AllInitialize());
    ASSERT_TRUE (waitUntil ([&] { return rig.pedal.getAllInitializeCount() == 1; }));
    rig.device.reset(); // returns well before the completion wait would end
}

TEST (AllInitialize, TheReconnectRunsOnTheConnectionThreadAndAnEjectDuringItEndsDisconnected)
{
    auto timings = shortCompletionWait();
    timings.link.identityReplyTimeoutMs = 60000; // only the eject ends the reconnect's first wait
    ContentRig rig (SimulatedPedal::Model::vornRSeries, timings);
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    rig.pedal.setAllInitialize (20);
    // Set after the first connection, so the single unanswered identity request is the
    // reconnect's.
    rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply, .requestTemplate = SysExTemplate::IdentityRequest, .times = 1 });
    // Also added after the first connection, whose own Loading report would otherwise be the one
    // threadOf() finds.
    StateRecorder states (*rig.device);

    ASSERT_TRUE (rig.device->AllInitialize());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return states.saw (DeviceState::Loading); }));
    EXPECT_NE (states.threadOf (DeviceState::Loading), states.threadOf (DeviceState::AllInitializing))
        << "the handshake runs on the connection thread, not on the reset's job thread";
    // The connection thread is still waiting for the identity reply.
    EXPECT_TRUE (rig.device->isConnectionWorkRunning());

    rig.device->Disconnect();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! rig.device->isConnectionWorkRunning() && rig.device->pendingJobCount() == 0; }));
    EXPECT_EQ (rig.device->getState(), DeviceState::Disconnected);
    // An eject during the handshake is a normal end, not a failed connection.
    EXPECT_FALSE (states.saw (DeviceState::Error));
    EXPECT_FALSE (rig.device->areListenersSilenced());
    EXPECT_EQ (patchCount (*rig.device), 0u);
    EXPECT_FALSE (rig.device->AllInitialize()) << "not connected";
}
