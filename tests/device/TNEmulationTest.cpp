/*
 * Moves a TN model between emulated models against a simulated pedal, then checks what the pedal
 * received, what the cache keeps and what the model's patch table holds. ChangeEmulation answers
 * at once whether the change was accepted; the work runs later as a job, so the tests wait for the
 * queue to empty before they look at results. A change that may not start reports a refusal to its
 * handler, while one that fails midway ends in DeviceState::Error. The target's patches come from
 * its backup in the cache if there is one, otherwise from its initial set.
 */
#include "device/PatchImage.h"
#include "support/ContentRig.h"
#include "support/DeviceModelFixture.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/PedalReports.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace
{
    using testing_support::ContentRig;
    using testing_support::hasError;
    using testing_support::shortCompletionWait;
    using testing_support::waitUntil;

    constexpr uint32_t b4 = 0x71, b6 = 0x72, a2 = 0x73;

    // The change and whatever it queued have ended in the state.
    bool settlesIn (TN& model, DeviceState state)
    {
        // The state alone proves little, because it can still read Connected just after a change
        // was queued. Effect-list jobs are counted apart from the other jobs, so both counts have
        // to reach zero.
        return waitUntil ([&] { return model.getState() == state && model.pendingJobCount() == 0 && model.pendingEffectJobs.load() == 0; });
    }

    std::vector<std::string> tableNames (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        std::vector<std::string> names;
        for (const auto& patch : model.patchTable.patches)
            names.push_back (patch.image != nullptr ? patch.name : "<none>");
        return names;
    }

    // The names of the patches in a file of transfer blocks.
    std::vector<std::string> namesInBlocks (const std::vector<uint8_t>& blocks, size_t chunkSize, size_t count)
    {
        std::vector<std::string> names;
        // Ends at count or at the end of the data, whichever comes first: 60 blocks of 1024 bytes
        // with a count of 50 end at byte 51200. The parser is given the full chunkSize for every
        // block, so blocks has to be a whole number of chunks long.
        for (size_t at = 0; at < blocks.size() && names.size() < count; at += chunkSize)
        {
            DevicePatch patch;
            names.push_back (parsePatchImage (blocks.data() + at, chunkSize, patch, PatchTextLanguage::English) ? patch.name : "<none>");
        }
        return names;
    }

    // The id has to be in the rig's content, as the found iterator is dereferenced directly. The
    // reference points into the rig and ends with it.
    const sim::EmulatedModel& emulationOf (const ContentRig& rig, uint32_t id)
    {
        return *std::find_if (rig.content.emulations.begin(), rig.content.emulations.end(),
                              [id] (const sim::EmulatedModel& model) { return model.modelId == id; });
    }

    // False means either that the effect is not installed or that it is no favourite, so a false
    // answer does not show that the effect is there.
    bool favouriteOf (TN& model, uint32_t effectId)
    {
        const auto* effect = model.installedEffects.getById (effectId);
        return effect != nullptr && effect->read ([] (const KfxEffectFields& f) { return f.favorite; });
    }

    size_t countOf (const ContentRig& rig, int templateNumber)
    {
        return testing_support::receivedOf (rig.pedal.pedal, templateNumber).size();
    }

    // A TMX-4 rig connected, emulating the B4.
    struct EmulationRig : ContentRig
    {
        explicit EmulationRig (DeviceTimings timings = shortCompletionWait()) : ContentRig (SimulatedPedal::Model::tmx4, timings) {}

        // The change queued and settled in the state, having told no refusal.
        bool change (uint32_t model, DeviceState expected = DeviceState::Connected)
        {
            // Refusals gather over the rig's life, so after one refusal this returns false for
            // later changes too. An expected Error still demands that none was told: failures
            // midway show in the state and the error text.
            return device->ChangeEmulation (model, true, refusals.handler()) && settlesIn (*device, expected)
                && refusals.get().empty();
        }

        testing_support::ContentJobRefusals refusals;
    };
    using Refusal = TN::ContentJobRefusal;
}

// Goes from the B4 to the B6 and back. The first leg has to save the B4's patches and favourites,
// the second has to bring back a patch and a favourite flag that were both altered beforehand, so
// the initial set cannot pass for the backup.
TEST (EmulationChange, SwitchingAwayAndBackRestoresPatchesAndFavouritesFromTheBackups)
{
    EmulationRig rig;
    // A patch of the user's own in place 3, which only the backup can bring back.
    const auto own = rig.content.patches.at (20);
    rig.pedal.patches.setPatch (3, own);
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
    ASSERT_EQ (rig.device->emulatedModel.load(), b4);
    const auto before = tableNames (*rig.device);
    ASSERT_EQ (before.size(), 60u);

    const auto* drive = rig.content.findModule ("BASSDRV");
    ASSERT_TRUE (drive != nullptr && drive->favorite);
    const auto favourite = drive->effectId;
    // The content marks the drive as a favourite; clearing that makes the metadata backup differ
    // from it. The wait that follows matters because a change is refused while effect-list jobs
    // stay pending.
    rig.device->setFavorite (favourite, false);
    ASSERT_TRUE (settlesIn (*rig.device, DeviceState::Connected));

    // Written to the places even while the editor is active.
    rig.device->editorActive = true;
    const auto editBufferWrites = rig.pedal.patches.getEditBufferWriteCount();
    const auto connection = rig.device->getConnectionNumber();
    const auto disables = countOf (rig, SysExTemplate::DisableAudio);
    const auto enables = countOf (rig, SysExTemplate::EnableAudio);
    ASSERT_TRUE (rig.change (b6)) << rig.device->getLastError();

    EXPECT_EQ (rig.device->emulatedModel.load(), b6);
    EXPECT_GT (rig.device->getConnectionNumber(), connection);
    EXPECT_FALSE (rig.device->areListenersSilenced());
    const auto& cache = rig.server->getCache();
    EXPECT_TRUE (cache.exists ("_Emulation_Backup_VORN B4"));
    EXPECT_TRUE (cache.exists ("_Metadata_Backup_VORN B4"));
    const auto& target = emulationOf (rig, b6);
    EXPECT_EQ (rig.pedal.files.getFile ("MODEL.KSP"), target.identity);
    EXPECT_EQ (tableNames (*rig.device), namesInBlocks (target.allPatch, 1024, 60)) << "the initial set";
    const auto written = rig.pedal.patches.getWrittenIndexes();
    EXPECT_EQ (written.size(), 59u) << "all but the guitar model's patch, which the pedal does not accept";
    EXPECT_EQ (written.front(), 0u) << "the editing patch too";
    EXPECT_EQ (rig.pedal.patches.getEditBufferWriteCount(), editBufferWrites);
    EXPECT_EQ (rig.pedal.emulation.getResetCount(), 1u);
    EXPECT_EQ (countOf (rig, SysExTemplate::DisableAudio), disables + 1);
    EXPECT_EQ (countOf (rig, SysExTemplate::EnableAudio), enables + 1);

    // The pedal's list keeps what the B6 has; the B4's backup says the drive is no favourite.
    rig.device->setFavorite (favourite, true);
    ASSERT_TRUE (settlesIn (*rig.device, DeviceState::Connected));
    ASSERT_TRUE (rig.change (b4)) << rig.device->getLastError();

    EXPECT_EQ (rig.device->emulatedModel.load(), b4);
    EXPECT_EQ (tableNames (*rig.device), before) << "the backup, with the user's patch 3";
    EXPECT_FALSE (favouriteOf (*rig.device, favourite));
    EXPECT_EQ (rig.pedal.patches.getPatch (3)->size(), 1024u);
    DevicePatch restored;
    // Names are compared, not bytes: the pedal holds a 1024-byte block, while own keeps the length
    // it has in the content.
    ASSERT_TRUE (parsePatchImage (rig.pedal.patches.getPatch (3)->data(), 1024, restored, PatchTextLanguage::English));
    DevicePatch original;
    ASSERT_TRUE (parsePatchImage (own.data(), own.size(), original, PatchTextLanguage::English));
    EXPECT_EQ (restored.name, original.name);
}

// Puts backups into the cache for models not visited yet, so the change takes its patches from
// them and not from the initial sets. Block n must end in place n even when an earlier block
// cannot be parsed; closing the gap would shift the later patches.
TEST (EmulationChange, ABackupKeepsEachBlockInItsPlaceAndTheModelsPatchCountBoundsIt)
{
    EmulationRig rig;
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
    const auto good = rig.content.patches.at (0);
    ASSERT_LE (good.size(), 512u);

    // 2.5 blocks: a patch, a block that is no patch, half a block holding a patch.
    std::vector<uint8_t> source (1024, 0);
    // Bytes 0 to 1023 hold the patch padded with zeros, 1024 to 2047 are 0xEE, and the patch
    // starts again at 2048. The size check above makes the last resize pad and not cut: 2048 + 512
    // = 2560 bytes, which give places 0, 1 and 2.
    std::copy (good.begin(), good.end(), source.begin());
    source.resize (2048, 0xEE);
    source.insert (source.end(), good.begin(), good.end());
    source.resize (2048 + 512, 0);
    const auto& cache = rig.server->getCache();
    ASSERT_TRUE (cache.save ("_Emulation_Backup_VORN B6", juce::MemoryBlock (source.data(), source.size())));

    testing_support::LogCapture log;
    ASSERT_TRUE (rig.change (b6)) << rig.device->getLastError();
    EXPECT_TRUE (log.contains ("ERROR parsing patch data 1 (out of 2)"));
    const auto names = tableNames (*rig.device);
    ASSERT_EQ (names.size(), 3u);
    EXPECT_EQ (names[1], "<none>");
    EXPECT_EQ (names[0], names[2]);
    EXPECT_EQ (rig.pedal.patches.getWrittenIndexes(), (std::vector<uint32_t> { 0, 2 }));

    // The A2 keeps 50 patches: of a 60-block backup the first 50 are taken.
    const auto& b4Patches = emulationOf (rig, b4).allPatch;
    ASSERT_TRUE (cache.save ("_Emulation_Backup_VORN A2", juce::MemoryBlock (b4Patches.data(), b4Patches.size())));
    ASSERT_TRUE (rig.change (a2)) << rig.device->getLastError();
    EXPECT_EQ (rig.pedal.patches.getPatchCount(), 50u);
    EXPECT_EQ (tableNames (*rig.device), namesInBlocks (b4Patches, 1024, 50));
}

// The cases follow the order of a change: load the identity file, write MODEL.KSP, send the model
// and wait for its completion, then fetch the patches. So sends is 0 for a failure before the send
// and 1 for a later one. Wherever it stops, the audio has to be enabled again, once, and the
// listeners must no longer be silenced.
TEST (EmulationChange, FailuresAfterTheAudioWentOffEndInErrorWithAudioAndListenersOn)
{
    struct Case
    {
        const char* name;
        std::function<void (EmulationRig&)> arrange;
        std::string error;
        size_t sends; // "Emulation Model Send" messages
    };
    const std::vector<Case> cases {
        { "missing identity file", [] (EmulationRig& rig) { rig.server->getCache().getFile ("B6.ksp").deleteFile(); },
          "ERROR loading identity data! From: B6.ksp", 0 },
        { "MODEL.KSP refused", [] (EmulationRig& rig) { rig.pedal.files.refuseNext ("open", PedalFileSystem::statusNoSpace); },
          "ERROR writing the model data MODEL.KSP to the pedal", 0 },
        { "no completion report", [] (EmulationRig& rig) { rig.pedal.emulation.setCompletion (-1); },
          "Emulation Model Send timed out!", 1 },
        { "refusal status", [] (EmulationRig& rig) { rig.pedal.emulation.setCompletion (10, 9); },
          "ERROR in command response : Emulation Model Send - Error: Communications error", 1 },
        { "missing patch source", [] (EmulationRig& rig) { rig.server->getCache().getFile ("B6.kpa").deleteFile(); },
          "ERROR getting initial patches file: B6.kpa", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EmulationRig rig;
        ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
        // Arranged after connecting, so that the failure meets the change and not the handshake.
        c.arrange (rig);
        const auto enables = countOf (rig, SysExTemplate::EnableAudio);

        ASSERT_TRUE (rig.change (b6, DeviceState::Error));
        EXPECT_TRUE (hasError (*rig.device, c.error)) << rig.device->getLastError();
        EXPECT_EQ (rig.pedal.emulation.getSendCount(), c.sends);
        EXPECT_EQ (countOf (rig, SysExTemplate::EnableAudio), enables + 1);
        EXPECT_FALSE (rig.device->areListenersSilenced());
        EXPECT_EQ (rig.device->getJobEvent(), nullptr);
    }
}

// ChangeEmulation returns true in both halves, since that tells only that the change was queued;
// the refusal comes later, from the job. It comes before the pedal is told anything, so the state
// stays Connected, the table keeps its names and no backup appears.
TEST (EmulationChange, APatchLongerThanABlockOrABusyEffectListStopsItBeforeAnythingIsTouched)
{
    auto timings = shortCompletionWait();
    timings.effectJobWaitMs = 100;
    EmulationRig rig (timings);
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
    const auto names = tableNames (*rig.device);

    {
        const std::scoped_lock lock (rig.device->patchMutex);
        rig.device->patchTable.transferChunkSize = 64; // every image is now longer than a block
    }
    ASSERT_TRUE (rig.device->ChangeEmulation (b6, true, rig.refusals.handler()));
    ASSERT_TRUE (waitUntil ([&] { return rig.device->pendingJobCount() == 0; }));
    EXPECT_TRUE (hasError (*rig.device, "ERROR: emulation not changed: patch 0 is longer than a transfer block and cannot be backed up"));
    EXPECT_EQ (rig.refusals.get(), std::vector<Refusal> { Refusal::patchTooLong }) << "the user is told";
    {
        const std::scoped_lock lock (rig.device->patchMutex);
        rig.device->patchTable.transferChunkSize = 1024;
    }

    rig.device->pendingEffectJobs = 1; // an effect-list job that does not end
    ASSERT_TRUE (rig.device->ChangeEmulation (b6, true, rig.refusals.handler()));
    // settlesIn would not do here: it also waits for pendingEffectJobs to reach zero, and that is
    // held at 1.
    ASSERT_TRUE (waitUntil ([&] { return rig.device->pendingJobCount() == 0; }));
    rig.device->pendingEffectJobs = 0;
    EXPECT_TRUE (hasError (*rig.device, "ERROR: emulation not changed: the effect list is still being changed"));
    EXPECT_EQ (rig.refusals.get(), (std::vector<Refusal> { Refusal::patchTooLong, Refusal::effectListBusy }));

    EXPECT_EQ (rig.device->getState(), DeviceState::Connected);
    EXPECT_EQ (tableNames (*rig.device), names);
    EXPECT_EQ (rig.pedal.emulation.getSubReadyCount(), 0u);
    EXPECT_FALSE (rig.server->getCache().exists ("_Emulation_Backup_VORN B4"));
}

TEST (EmulationChange, AChangeWhoseTurnComesAfterAnEjectTellsThatNoPedalIsConnected)
{
    EmulationRig rig;
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
    std::atomic<bool> release { false };
    // The held job keeps the queue busy until release is set, so the change is accepted while
    // connected but gets its turn after Disconnect. Setting release before the Disconnect would
    // let the change start on a connected pedal.
    ASSERT_TRUE (rig.device->queueJob ("held", [&] { return waitUntil ([&] { return release.load(); }); }));
    ASSERT_TRUE (rig.device->ChangeEmulation (b6, true, rig.refusals.handler()));
    rig.device->Disconnect();
    release = true;
    ASSERT_TRUE (waitUntil ([&] { return rig.device->pendingJobCount() == 0; }));
    EXPECT_EQ (rig.refusals.get(), std::vector<Refusal> { Refusal::notConnected });
    EXPECT_EQ (rig.pedal.emulation.getSubReadyCount(), 0u);
}

// Leaving a model saves its patches as its backup. With an empty table there is nothing to save,
// so an earlier backup has to be deleted; otherwise the return to the B4 would restore it.
TEST (EmulationChange, AModelLeftWithoutPatchesKeepsNoOlderBackupToBeRestoredLater)
{
    EmulationRig rig;
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
    // A backup of the B4 from an earlier day, unlike its initial set.
    const auto& older = emulationOf (rig, a2).allPatch;
    const auto initial = namesInBlocks (emulationOf (rig, b4).allPatch, 1024, 60);
    ASSERT_NE (namesInBlocks (older, 1024, 50), std::vector<std::string> (initial.begin(), initial.begin() + 50));
    const auto& cache = rig.server->getCache();
    ASSERT_TRUE (cache.save ("_Emulation_Backup_VORN B4", juce::MemoryBlock (older.data(), older.size())));
    {
        const std::scoped_lock lock (rig.device->patchMutex);
        rig.device->patchTable.patches.clear(); // the user's B4 holds no patches now
    }

    ASSERT_TRUE (rig.change (b6)) << rig.device->getLastError();
    EXPECT_FALSE (cache.exists ("_Emulation_Backup_VORN B4"));
    ASSERT_TRUE (rig.change (b4)) << rig.device->getLastError();
    EXPECT_EQ (tableNames (*rig.device), initial) << "the initial set, not the older backup";
}

TEST (EmulationChange, RefusedWhenNotConnectedOrWhileAnotherJobWaitsForTheJobEvent)
{
    EmulationRig rig;
    EXPECT_FALSE (rig.device->ChangeEmulation (b6, true)) << "not connected";
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
    // Delays the completion, so that the first change is still waiting when the next two calls are
    // made.
    rig.pedal.emulation.setCompletion (200);

    ASSERT_TRUE (rig.device->ChangeEmulation (b6, true));
    // The model holds a single job event, so a second job that would wait for it is turned away by
    // the call itself, be it another change or a factory reset.
    EXPECT_FALSE (rig.device->ChangeEmulation (a2, true));
    EXPECT_FALSE (rig.device->AllInitialize());
    ASSERT_TRUE (settlesIn (*rig.device, DeviceState::Connected)) << rig.device->getLastError();
    EXPECT_EQ (rig.pedal.emulation.getSendCount(), 1u);
    EXPECT_EQ (rig.device->emulatedModel.load(), b6);
}

// Once the pedal has been sent the model, the change waits for a completion that setCompletion
// (-1) withholds. Two things must cut that wait short: Disconnect, which must not be reported as a
// timeout, and the destruction of the model, which must not sit it out.
TEST (EmulationChange, AnEjectOrTheModelsDestructionEndsTheWaitForTheCompletion)
{
    {
        EmulationRig rig;
        ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
        rig.pedal.emulation.setCompletion (-1);
        testing_support::RecordingDelegate listener;
        rig.device->addListener (&listener);
        ASSERT_TRUE (rig.device->ChangeEmulation (b6, true));
        ASSERT_TRUE (waitUntil ([&] { return rig.pedal.emulation.getSendCount() == 1; }));
        listener.clear();
        rig.device->Disconnect(); // while the listeners are silenced
        ASSERT_TRUE (settlesIn (*rig.device, DeviceState::Disconnected));
        EXPECT_FALSE (hasError (*rig.device, "Emulation Model Send timed out!"));
        EXPECT_FALSE (rig.device->areListenersSilenced());
        EXPECT_TRUE (listener.waitFor ("deviceStateChanged")) << "the pages hear of the eject";
        // The listener is declared after the rig and so destroyed before it, which is why it has
        // to be taken off the model first.
        rig.device->removeListener (&listener);
    }
    {
        auto timings = shortCompletionWait();
        timings.completionWaitMs = 60000;
        EmulationRig rig (timings);
        ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();
        rig.pedal.emulation.setCompletion (-1);
        ASSERT_TRUE (rig.device->ChangeEmulation (b6, true));
        ASSERT_TRUE (waitUntil ([&] { return rig.pedal.emulation.getSendCount() == 1; }));
        rig.device.reset(); // returns well before the completion wait would end
    }
}

// An answer of 1 to the sub-check in the handshake asks for the emulation to be set again. The
// change then runs to the same B4 without a call to ChangeEmulation here and loads the initial
// set, so the user's patch in place 3 is gone and neither kind of backup is written.
TEST (EmulationChange, ThePedalsRequestStartsOnceConnectedAndRestoresWithoutBackingUp)
{
    EmulationRig rig;
    rig.pedal.data.setSubCheckAnswer (1);
    // The user's patch, which a change the pedal asked for does not keep.
    rig.pedal.patches.setPatch (3, rig.content.patches.at (20));
    ASSERT_TRUE (rig.listed && rig.connect()) << rig.device->getLastError();

    // The state is already Connected when the requested change begins, so waiting for the send
    // first keeps settlesIn from passing too early.
    ASSERT_TRUE (waitUntil ([&] { return rig.pedal.emulation.getSendCount() == 1; }));
    ASSERT_TRUE (settlesIn (*rig.device, DeviceState::Connected)) << rig.device->getLastError();
    EXPECT_EQ (rig.device->emulatedModel.load(), b4);
    EXPECT_TRUE (rig.server->getCache().findFiles ("_Emulation_Backup_").empty());
    EXPECT_TRUE (rig.server->getCache().findFiles ("_Metadata_Backup_").empty());
    EXPECT_EQ (tableNames (*rig.device), namesInBlocks (emulationOf (rig, b4).allPatch, 1024, 60));

    // Asked again by the handshake of the reconnect after a factory reset: the reset's job still
    // runs then, and the change follows it.
    rig.pedal.data.setSubCheckAnswer (1);
    rig.pedal.setAllInitialize (10);
    ASSERT_TRUE (rig.device->AllInitialize());
    // The reconnect opens the ports through the message thread.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pedal.emulation.getSendCount() == 2; }));
    ASSERT_TRUE (settlesIn (*rig.device, DeviceState::Connected)) << rig.device->getLastError();
    EXPECT_EQ (rig.pedal.getAllInitializeCount(), 1u);
}

// ChangeEmulation still returns true on this pedal. The job then finds no emulation for the id,
// logs that and ends without changing the state or sending a message.
TEST (EmulationChange, APedalOtherThanTheTmx4ChangesNothing)
{
    ContentRig rig (SimulatedPedal::Model::vornRSeries, shortCompletionWait());
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    EXPECT_EQ (rig.device->findEmulation (b4), nullptr);
    const auto received = rig.pedal.pedal.getReceivedCount();

    testing_support::LogCapture log;
    ASSERT_TRUE (rig.device->ChangeEmulation (b4, true));
    ASSERT_TRUE (waitUntil ([&] { return rig.device->pendingJobCount() == 0; }));
    EXPECT_TRUE (log.contains ("ERROR: emulation not found!"));
    EXPECT_EQ (rig.device->getState(), DeviceState::Connected);
    EXPECT_EQ (rig.pedal.pedal.getReceivedCount(), received);
}
