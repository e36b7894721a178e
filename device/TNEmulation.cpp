/*
 * Runs a change of the emulated model as one queued job. ChangeEmulation and
 * startPendingEmulationChange both go through queueEmulationChange, which keeps eventJobActive set
 * until the job ends. changeEmulation builds its backups in memory first, then takes the effect
 * job lock and holds it through the whole exchange with the pedal, so that no effect-list job
 * works on a list being replaced. Exceptions from the exchange meet in one handler; after it the
 * audio is switched on again if needed, the lock is released and a failure is settled.
 */
#include "device/TN.h"

#include "device/PatchImage.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/TextHelpers.h"
#include "online/SafeFileName.h"
#include "online/ServerConnection.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

// Switching the model that a TMX-4 emulates: the backups of the model left, the model data sent to
// the pedal, and the patches and favourite marks of the model chosen restored from its backups or
// from the server's initial set.
namespace
{
    using Clock = std::chrono::steady_clock;

    // One record of a favourites backup: the effect id and the favourite flag, u32 little-endian each.
    constexpr size_t favouriteRecordBytes = 8;

    void putU32 (juce::MemoryBlock& block, uint32_t value)
    {
        // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01,
        // which getU32 puts together again.
        const uint8_t bytes[] { uint8_t (value), uint8_t (value >> 8), uint8_t (value >> 16), uint8_t (value >> 24) };
        block.append (bytes, sizeof bytes);
    }

    uint32_t getU32 (const uint8_t* bytes)
    {
        // Reads four bytes without a length check; the caller makes sure that they are there.
        return uint32_t (bytes[0]) | uint32_t (bytes[1]) << 8 | uint32_t (bytes[2]) << 16 | uint32_t (bytes[3]) << 24;
    }

    // Tells the user and then throws, so it belongs inside the try block of changeEmulation, whose
    // handler only logs the text.
    [[noreturn]] void fail (TN& model, const std::string& text)
    {
        model.reportError (text);
        throw std::runtime_error (text);
    }

    // Puts the bytes in place of the backup under the key; with none (an empty entry is never
    // written) the backup goes, so that no older one is restored later in place of what was left.
    // False when neither could be done.
    bool replaceBackup (const CacheFolder& cache, const std::string& key, const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() > 0)
            return cache.save (key, bytes);
        const auto file = cache.getFile (key);
        return ! file.existsAsFile() || file.deleteFile();
    }

    // What the change saves of the model it leaves, built before anything is touched.
    struct Backups
    {
        // One block of the transfer chunk size per patch, in table order, so that a patch is found
        // again by its position alone.
        juce::MemoryBlock patches;
        juce::MemoryBlock favourites;
    };
}

EmulatableModel* TN::findEmulation (uint32_t modelId) const
{
    // Null for any other device, which also stops changeEmulation there. The result points into
    // the server's list, so a caller that keeps it has to copy the record.
    if (deviceId.load() != kTmx4DeviceId)
        return nullptr;
    return getServer().findEmulatableModel (modelId == noEmulatedModel ? emulatedModel.load() : modelId);
}

std::string TN::emulationBackupKey (const std::string& modelName)
{
    // Saving and restoring both build the key here from the model's name; a change to the form of
    // the key would leave existing backups unfound.
    return emulationBackupPrefix + makeSafeFileName (modelName, "---");
}

std::string TN::metadataBackupKey (const std::string& modelName)
{
    // Must differ from the patch key of the same model, since both backups are kept in one cache.
    return metadataBackupPrefix + makeSafeFileName (modelName, "---");
}

bool TN::ChangeEmulation (uint32_t modelId, bool userChange, ContentJobRefused refused)
{
    return queueEmulationChange (modelId, userChange, false, std::move (refused));
}

bool TN::queueEmulationChange (uint32_t modelId, bool userChange, bool force, ContentJobRefused refused)
{
    // A false return is the caller's only sign that nothing was queued: refused is handed to the
    // job and not called here.
    if (! isConnected())
        return false;
    bool expected = false;
    // The exchange tests and claims the flag in one step, so two callers cannot both get through.
    // With force the change is queued behind the job that holds the flag.
    if (! eventJobActive.compare_exchange_strong (expected, true) && ! force)
        return false;
    // Needed for the forced case: the job that held the flag may have cleared it since the
    // exchange failed.
    eventJobActive = true;
    if (! queueJob ("Emulation change",
                    [this, modelId, userChange, refused = std::move (refused)] { return changeEmulation (modelId, userChange, refused); },
                    [this] (bool) { eventJobActive = false; }))
    {
        // The completion callback that clears the flag belongs to a queued job, so here it is
        // cleared by hand; left set, it would block every later change that is not forced.
        eventJobActive = false;
        return false;
    }
    return true;
}

void TN::startPendingEmulationChange()
{
    // Taking the request and clearing it are one step, so it is queued once even if two threads
    // arrive together.
    const auto model = pendingPedalEmulation.exchange (noPendingEmulation);
    if (model == noPendingEmulation)
        return;
    // Not a user change, so no backups are made, and forced, so a running event job does not turn
    // it away.
    if (! queueEmulationChange (static_cast<uint32_t> (model), false, true))
        debugLog ("ERROR: the emulation change that the pedal asked for could not be queued");
}

bool TN::acquireEffectJobLockWhenIdle()
{
    // An effect-list job queued before the change runs first, on the effect list it was made for.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timings.effectJobWaitMs);
    for (;;)
    {
        // The count is looked at twice because a job can be queued between the first look and
        // taking the lock. The lock is then given back, so that this job gets its turn.
        if (pendingEffectJobs.load() == 0 && acquireEffectJobLock())
        {
            if (pendingEffectJobs.load() == 0)
                return true;
            releaseEffectJobLock();
        }
        // Checked after the attempt, so even a wait time of 0 tries once. On true the caller owns
        // the lock and must release it.
        if (Clock::now() >= deadline || shuttingDown.load() || disconnectedByUser.load())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (timings.effectJobPollMs));
    }
}

bool TN::changeEmulation (uint32_t modelId, bool userChange, const ContentJobRefused& refused)
{
    // Returns true only when every step up to reading the selected patch has succeeded. The
    // returns before the lock is taken leave the pedal, the model and the stored backups as they
    // were.
    if (! isConnected())
        return refuseContentJob (refused, ContentJobRefusal::notConnected); // ejected or lost while the job waited in the queue

    // Copies: the server may read its list again meanwhile.
    const auto* currentRecord = findEmulation (noEmulatedModel);
    const auto* targetRecord = findEmulation (modelId);
    if (currentRecord == nullptr || targetRecord == nullptr)
    {
        debugLog ("ERROR: emulation not found!");
        return false;
    }
    const EmulatableModel current (*currentRecord);
    const EmulatableModel target (*targetRecord);
    const auto& cache = getServer().getCache();
    const auto language = getTextLanguage();

    // The backups are built first: a patch that cannot be kept whole stops the change before
    // anything is touched.
    Backups backups;
    if (userChange)
    {
        std::vector<DevicePatch> patches;
        uint32_t chunkSize = 0;
        {
            const std::scoped_lock lock (patchMutex);
            // The list and the chunk size are taken under one lock, so they belong together; the
            // texts are then written without holding it.
            patches = patchTable.patches;
            chunkSize = patchTable.transferChunkSize;
        }
        for (auto& patch : patches)
        {
            const auto at = backups.patches.getSize();
            // A patch without an image keeps its place as a block of zeros.
            if (patch.image != nullptr && patch.writeTextsToImage (language))
            {
                // The setSize below would cut a longer image, and the backup would lose its end.
                if (patch.image->getSize() > chunkSize)
                {
                    reportError ("ERROR: emulation not changed: patch " + std::to_string (patch.number)
                                 + " is longer than a transfer block and cannot be backed up");
                    return refuseContentJob (refused, ContentJobRefusal::patchTooLong);
                }
                backups.patches.append (patch.image->getData(), patch.image->getSize());
            }
            // Grows or fills with zeros to the next block limit. With a chunk size of 1000, patch
            // 2 starts at 2000, and an image of 900 bytes is followed by 100 zeros.
            backups.patches.setSize (at + chunkSize, true);
        }
        for (auto* effect : installedEffects.snapshot())
        {
            // Effects without the mark are recorded too, with a 0, so that restoring can also take
            // a mark away.
            const auto fields = effect->read ([] (const KfxEffectFields& f) { return std::make_pair (f.effectId, f.favorite); });
            putU32 (backups.favourites, fields.first);
            putU32 (backups.favourites, fields.second ? 1u : 0u);
        }
    }

    // From here on the lock must be released on every way out, which is why the steps that can
    // throw stand inside the try block.
    if (! acquireEffectJobLockWhenIdle())
    {
        reportError ("ERROR: emulation not changed: the effect list is still being changed");
        return refuseContentJob (refused, ContentJobRefusal::effectListBusy);
    }

    // Taken before the state changes; restoreState and the clean-up compare with it, so a pedal
    // lost on the way is not shown as connected again.
    const auto disconnectsBefore = getDisconnectCount();
    bool audioDisabled = false;
    std::vector<KfxEffect*> favouritesToWrite;
    bool changed = false;
    try
    {
        // Chain edits still in the queue carry the former number and give up when they run,
        // instead of changing a patch of the new model.
        raiseConnectionNumber();
        setState (DeviceState::Unloading);
        debugLog ("Changing emulation from %s to %s", current.modelName.c_str(), target.modelName.c_str());

        // The backups are stored before the tables are cleared and before the first command is
        // sent, so a failed save ends the change while the pedal is still untouched.
        if (userChange)
        {
            // The model left is the one emulated until now, under its own name in both keys.
            if (! replaceBackup (cache, emulationBackupKey (current.modelName), backups.patches))
                fail (*this, "ERROR saving the patch backup of " + current.modelName);
            if (! replaceBackup (cache, metadataBackupKey (current.modelName), backups.favourites))
                fail (*this, "ERROR saving the favourites backup of " + current.modelName);
        }

        {
            const std::scoped_lock lock (patchMutex);
            patchTable.patches.clear();
            patchTable.editingIndex = 0;
            displayParams.clear();
        }
        // Has to come before clear(), after which snapshot() would no longer reach these records.
        for (auto* effect : installedEffects.snapshot())
            effect->write ([] (KfxEffectFields& fields)
                           {
                               if (fields.installState == KfxInstallState::removed)
                                   fields.installState = KfxInstallState::notInstalled;
                           });
        installedEffects.clear();

        setState (DeviceState::Loading);
        throwIfLinkDown();
        sendAndCheck (makeRequest (CommandKey::EmulationModelSubReady));
        // Set before the command is sent: if the reply is lost the pedal may have muted all the
        // same, and the clean-up then switches the audio on.
        audioDisabled = true;
        sendAndCheck (makeRequest (CommandKey::DisableAudio));

        const auto identityName = fileNameFromPath (target.identityInfo);
        juce::MemoryBlock identity;
        // Only the file name of the server's path serves as the cache key. An invalid key, a file
        // that does not load and an empty one all stop the change before the pedal is sent any
        // model data.
        if (! CacheFolder::isValidKey (identityName) || ! cache.load (identityName, identity) || identity.getSize() == 0)
            fail (*this, "ERROR loading identity data! From: " + identityName);
        // True from writeEffectFile means failure.
        if (writeEffectFile (modelDataFileName, true, std::make_shared<const juce::MemoryBlock> (std::move (identity))))
            fail (*this, "ERROR writing the model data " + modelDataFileName + " to the pedal");

        {
            // Tied to this block: the listeners stay silent until the patches have been written.
            const auto silence = silenceListeners();
            // Set before the command goes out, since the pedal may report completion before the
            // wait begins. The refusal is read while the event is still in place.
            setJobEvent (std::make_shared<WaitableEvent>());
            executeAndWait (makeRequest (CommandKey::EmulationModelSend));
            waitForJobEvent ("Emulation Model Send timed out!", static_cast<unsigned int> (timings.completionWaitMs));
            if (const auto refusal = getJobEventRefusal(); ! refusal.empty())
                fail (*this, "ERROR in command response : Emulation Model Send - " + refusal);
            setJobEvent (nullptr);

            auto sourceKey = emulationBackupKey (target.modelName);
            const auto initialName = fileNameFromPath (target.allPatch);
            // A model without a backup of its own, such as one chosen for the first time, starts
            // from the server's initial set.
            if (! cache.exists (sourceKey))
                sourceKey = initialName;
            if (! CacheFolder::isValidKey (sourceKey) || ! cache.exists (sourceKey))
                fail (*this, "ERROR getting initial patches file: " + initialName);

            // Asked again after the model has changed and before the source is cut up, because the
            // chunk size and patch count used below come from patchTable.
            executeReadable (makeRequest (CommandKey::PatchInfo));
            executeReadable (makeRequest (CommandKey::SupportKfx));
            executeReadable (makeRequest (CommandKey::SupportPatch));

            juce::MemoryBlock source;
            if (! cache.load (sourceKey, source))
                fail (*this, "ERROR loading patch file as data!");

            // Block i is patch i; a block that does not parse keeps its place (and is not written),
            // and the pedal's own patch count bounds the blocks taken.
            std::vector<DevicePatch> restored;
            {
                const std::scoped_lock lock (patchMutex);
                const size_t chunkSize = patchTable.transferChunkSize;
                const size_t wholeBlocks = chunkSize == 0 ? 0 : source.getSize() / chunkSize;
                // Rounded up, so a short last block counts: 2500 bytes in chunks of 1000 give 2
                // whole blocks but 3 to read, the last with 500 bytes and 500 zeros. A chunk size
                // of 0 gives no blocks and no division by zero.
                const size_t blocks = chunkSize == 0 ? 0 : (source.getSize() + chunkSize - 1) / chunkSize;
                const size_t count = std::min<size_t> (blocks, patchTable.patchCount);
                for (size_t i = 0; i < count; ++i)
                {
                    std::vector<uint8_t> block (chunkSize, 0);
                    const auto length = std::min (chunkSize, source.getSize() - i * chunkSize);
                    std::memcpy (block.data(), static_cast<const uint8_t*> (source.getData()) + i * chunkSize, length);
                    DevicePatch patch;
                    if (! parsePatchImage (block.data(), block.size(), patch, language))
                    {
                        debugLog ("ERROR parsing patch data %d (out of %d)", int (i), int (wholeBlocks));
                        // Drops whatever the failed parse had filled in. The number is set
                        // afterwards, because this reset would clear it.
                        patch = DevicePatch {};
                    }
                    patch.number = static_cast<uint32_t> (i);
                    restored.push_back (patch);
                }
                patchTable.patches = restored;
            }

            // Works on the local copy, so patchMutex is free while the pedal is written to. One
            // patch that cannot be sent does not stop the others.
            for (const auto& patch : restored)
            {
                if (patch.image == nullptr || ! isPatchCompatible (patch))
                    continue; // not written: the pedal's place keeps what it holds
                if (! writePatchToPlace (patch))
                    debugLog ("ERROR writing patch %u: its image cannot be sent", patch.number);
            }
        }

        auto paramInfo = makeRequest (CommandKey::FxParamInfo);
        // This command repeats its exchange for each effect in the list, so one time limit for the
        // whole run could expire on a long list.
        paramInfo.timeoutPerExchange = true;
        executeReadable (paramInfo);
        executeReadable (makeRequest (CommandKey::FxProductInfo));
        executeReadable (makeRequest (CommandKey::FxGlobalData));
        sendAndCheck (makeRequest (CommandKey::EnableAudio));
        audioDisabled = false;
        executeAndWait (makeRequest (CommandKey::ResetMachine));
        executeReadable (makeRequest (CommandKey::EmulationModel));

        // The variant for a caller that already owns the effect job lock, as this job does.
        readEffectInfoHoldingLock();
        // The favourites below are looked up by effect id, so the loads have to finish first.
        waitForEffectLoads();
        countFxUsage (false);

        juce::MemoryBlock favourites;
        if (cache.load (metadataBackupKey (target.modelName), favourites))
        {
            const auto* bytes = static_cast<const uint8_t*> (favourites.getData());
            // Stops at an incomplete record: 20 bytes give the records at 0 and 8, and the last 4
            // bytes are ignored.
            for (size_t at = 0; at + favouriteRecordBytes <= favourites.getSize(); at += favouriteRecordBytes)
            {
                auto* effect = installedEffects.getById (getU32 (bytes + at));
                const bool favourite = getU32 (bytes + at + 4) != 0;
                // Ids that are not installed are skipped, and a mark that already agrees is left
                // alone, so only real changes are sent to the pedal later.
                if (effect != nullptr && effect->read ([] (const KfxEffectFields& f) { return f.favorite; }) != favourite)
                {
                    effect->write ([favourite] (KfxEffectFields& f) { f.favorite = favourite; });
                    favouritesToWrite.push_back (effect);
                }
            }
        }

        // Fails if the pedal was disconnected since the count was taken, so Connected is not set
        // over a lost connection.
        if (! restoreState (DeviceState::Loading, DeviceState::Connected, disconnectsBefore))
            throw std::runtime_error ("Cancelled: the pedal was disconnected during the emulation change");
        executeReadable (makeRequest (CommandKey::PatchGetSelected));
        changed = true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR changing emulation: %s", e.what());
    }
    // Repeated for the failure path: an exception between setting the event and clearing it would
    // leave it in place for a later job.
    setJobEvent (nullptr);

    // Only on the same connection; after a disconnect there is no muted pedal left to restore.
    if (! changed && audioDisabled && ! shuttingDown.load() && getDisconnectCount() == disconnectsBefore)
    {
        try
        {
            // An exception must not leave this block, or the effect job lock below would stay
            // taken.
            sendAndCheck (makeRequest (CommandKey::EnableAudio));
        }
        catch (const std::exception& e)
        {
            debugLog ("ERROR enabling the audio again: %s", e.what());
        }
    }
    releaseEffectJobLock();

    if (! changed)
    {
        settleFailedSilencedJob (disconnectsBefore);
        return false;
    }

    // Queued after the lock is free: the job takes it in turn.
    if (! favouritesToWrite.empty())
        writeKfxList (favouritesToWrite, FxCmd::Modify, false);
    // The favourites may still be waiting to be written; their outcome does not alter this result.
    return true;
}
