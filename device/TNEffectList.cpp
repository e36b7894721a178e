/*
 * Brings installedEffects in line with the list on the pedal and runs the jobs that change that
 * list. getFxParamInfo takes the effect-job lock and reads the list; each record is matched to a
 * known effect or its file is fetched from the pedal, and older installed versions are collected
 * and upgraded in one batch at the end. writeKfxList either queues a job that takes the same lock
 * or, with now set, works directly and relies on its caller holding it.
 */
#include "device/TN.h"

#include "device/FileSystemRequests.h"
#include "link/ByteHelpers.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/KfxListRecord.h"
#include "link/TextHelpers.h"
#include "online/SafeFileName.h"

#include <chrono>
#include <stdexcept>
#include <thread>

// The pedal's effect list and the effect records it names: reading it into installedEffects, the
// upgrade of modules the program holds in a newer version, and the effect-list jobs.
namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr size_t localFileBufferSize = 32768;

    // Holds the effect-job lock for its lifetime.
    class EffectJobScope
    {
    public:
        explicit EffectJobScope (std::function<void()> release_) : release (std::move (release_)) {}
        ~EffectJobScope() { release(); }
        // A copy would release the lock a second time.
        EffectJobScope (const EffectJobScope&) = delete;
        EffectJobScope& operator= (const EffectJobScope&) = delete;

    private:
        std::function<void()> release;
    };

    // oldVersion is the version text from the pedal's list, kept for the report because the
    // effect's own record holds the newer one.
    struct PendingUpgrade
    {
        KfxEffect* effect = nullptr;
        std::string oldVersion;
    };

    // Writes the bytes next to the target and renames them over it, so that no half-written effect
    // file is ever left under its name.
    bool storeLocalFile (const std::string& path, const juce::MemoryBlock& data)
    {
        const juce::File target (juce::String::fromUTF8 (path.c_str()));
        if (! target.getParentDirectory().createDirectory())
            return false;
        juce::TemporaryFile temporary (target);
        {
            // The inner scope closes the stream before the rename, since Windows does not normally
            // replace a file that is still open. The write is buffered, so an error may first show
            // at the flush, which is why the status is read after it.
            juce::FileOutputStream out (temporary.getFile(), localFileBufferSize);
            if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }
        return temporary.overwriteTargetFileWithTemporary();
    }
}

KfxEffect* TN::unidentifiedEffectNamed (const std::string& fileName)
{
    // The record the parameter information made for a file name alone stands for the same module,
    // also while its loading still runs (the loader publishes under the record's lock).
    for (auto* effect : installedEffects.snapshot())
        if (effect->read ([&fileName] (const KfxEffectFields& f) { return f.effectId == 0 && f.fileName == fileName; }))
            return effect;
    return nullptr;
}

bool TN::acquireEffectJobLock()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timings.effectJobWaitMs);
    for (;;)
    {
        // A failed exchange overwrites expected, so it is set anew on each turn. The deadline is
        // checked after the attempt: with a wait of 100 ms and a poll of 30 ms, attempts come at
        // about 0, 30, 60, 90 and 120 ms, then it gives up. The lock is not recursive.
        bool expected = false;
        if (effectJobLock.compare_exchange_strong (expected, true))
            return true;
        if (Clock::now() >= deadline || jobs.isStopping() || shuttingDown.load())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (timings.effectJobPollMs));
    }
}

void TN::releaseEffectJobLock()
{
    effectJobLock = false;
}

std::optional<juce::MemoryBlock> TN::readDeviceEffect (KfxEffect* effect)
{
    if (effect == nullptr)
        return std::nullopt;
    try
    {
        auto data = readDeviceFile (effect->getDeviceFileName());
        getServer().parseEffectFile (data, effect);
        return data;
    }
    catch (const std::exception& e)
    {
        debugLog ("Reading effect %s from the pedal failed: %s", effect->getDeviceFileName().c_str(), e.what());
        return std::nullopt;
    }
}

void TN::getFxParamInfo()
{
    // While it reads and upgrades, no effect-list job edits the list.
    if (! acquireEffectJobLock())
        throw std::runtime_error ("ERROR reading effect information : an effect-list job is still running");
    const EffectJobScope scope ([this] { releaseEffectJobLock(); });
    readEffectInfoHoldingLock();
}

void TN::readEffectInfoHoldingLock()
{
    // Starts as true and is cleared below when a record has to be skipped.
    effectInfoRead = true;

    const auto list = readDeviceFile (kfxListFileName);
    // writeKfxEffect plans on this copy, so it must be set before the upgrades at the end run.
    assignBlock (kfxListFile, list);

    std::vector<PendingUpgrade> upgrades;
    for (const auto& record : parseRecordList (list))
    {
        const auto versionText = record.versionText();
        const auto version = versionToNumber (juce::String::fromUTF8 (versionText.c_str()));
        const auto id = record.effectId();

        // An exact match of id and version comes first, then the id in another version. In the
        // second case the record keeps its own version: with 110 in the list and 120 in the
        // record, an installed effect is noted for upgrade; with 130 in the list it is not.
        auto* effect = installedEffects.findById (id, version);
        if (effect != nullptr)
        {
            effect->write ([&] (KfxEffectFields& fields)
                           {
                               fields.version = version;
                               fields.versionText = versionText;
                           });
        }
        else if ((effect = installedEffects.findById (id)) != nullptr)
        {
            if (record.installed() && version < effect->read ([] (const KfxEffectFields& f) { return f.version; }))
                upgrades.push_back ({ effect, versionText });
        }
        else
        {
            // An effect only the pedal knows: its file is copied from the pedal. The name becomes a
            // local file name, so only a plain name is taken.
            const auto name = record.fileName();
            if (! isSafeFileName (name, KfxListRecord::fileNameWidth))
            {
                debugLog ("Warning: the effect list names an invalid effect file");
                effectInfoRead = false;
                continue;
            }

            effect = unidentifiedEffectNamed (name);
            if (effect == nullptr)
                effect = installedEffects.findOrCreate (name, version);
            effect->write ([&] (KfxEffectFields& fields)
                           {
                               fields.version = version;
                               fields.versionText = versionText;
                           });
            const auto data = readDeviceEffect (effect);
            const auto path = getServer().getEffectFilePath (effect->getBaseName(), version);
            if (! data.has_value() || path.empty() || ! storeLocalFile (path, *data))
            {
                debugLog ("Warning: effect %s could not be read from the pedal", name.c_str());
                effectInfoRead = false;
                // The record made or reused for this name leaves the list again, and the continue
                // keeps the step after the branches from touching it.
                installedEffects.remove (effect);
                continue;
            }
            effect->write ([&path] (KfxEffectFields& fields) { fields.path = path; });
        }

        effect->write ([&record] (KfxEffectFields& fields)
                       {
                           fields.favorite = record.favorite();
                           fields.installState = record.installed() ? KfxInstallState::installed : KfxInstallState::removed;
                       });
    }

    if (upgrades.empty())
        return;

    const auto before = getState();
    const auto disconnectsBefore = getDisconnectCount();
    setState (DeviceState::UpgradingFx);
    std::vector<KfxEffect*> effects;
    for (const auto& upgrade : upgrades)
        effects.push_back (upgrade.effect);
    // Runs directly, because the caller already holds the effect-job lock and a queued job would
    // have to wait for it. The result counts the effects handled before a failure: with 2 of 3,
    // the loop below reports the first two.
    const auto done = writeKfxList (effects, FxCmd::Update, true);

    std::vector<EffectUpdate> updates;
    for (size_t i = 0; i < done && i < upgrades.size(); ++i)
        updates.push_back ({ upgrades[i].effect->getDisplayName (true), upgrades[i].oldVersion,
                             upgrades[i].effect->read ([] (const KfxEffectFields& f) { return f.versionText; }) });
    callAsync ([updates] (TonvaraDeviceDelegate*& listener) { listener->effectsUpdated (updates); });
    // An eject or unplugging during the upgrade holds.
    restoreState (DeviceState::UpgradingFx, before, disconnectsBefore);
}

uint32_t TN::writeKfxList (std::vector<KfxEffect*> effects, FxCmd cmd, bool now)
{
    if (! now)
    {
        // Counted before the start, so that the count covers a waiting job and the job's own
        // decrement cannot come first; a job that did not start is taken off again. The 0 returned
        // below is not a result, as the work is still to come.
        ++pendingEffectJobs;
        const bool started = jobs.start ("Effect list", [this, effects, cmd]
        {
            if (acquireEffectJobLock())
            {
                const EffectJobScope scope ([this] { releaseEffectJobLock(); });
                writeKfxList (effects, cmd, true);
            }
            else
            {
                reportError ("ERROR writing the effect list : an earlier job did not end");
            }
            --pendingEffectJobs;
        });
        if (! started)
            --pendingEffectJobs;
        return 0;
    }

    uint32_t done = 0;
    try
    {
        for (auto* effect : effects)
        {
            if (effect == nullptr)
                continue;
            // An Add passes over an effect whose id is already installed and does not count it;
            // the other commands go on regardless of the install state.
            if (cmd == FxCmd::Add)
                if (const auto* installed = installedEffects.getById (effect->read ([] (const KfxEffectFields& f) { return f.effectId; }));
                    installed != nullptr && installed->read ([] (const KfxEffectFields& f) { return f.installState; }) == KfxInstallState::installed)
                    continue;
            // The first exception ends the batch: later effects are not tried, and done keeps the
            // number handled so far.
            writeKfxEffect (effect, cmd);
            ++done;
        }
    }
    catch (const std::exception& e)
    {
        debugLog ("Unable to write KFX list: %s", e.what());
    }

    // Runs after a failed batch too, since effects before the failure may have changed files. Its
    // own try keeps an error here from losing the count in done.
    try
    {
        executeAndWait (makeRequest (CommandKey::FfsFlush));
        executeAndWait (makeRequest (CommandKey::FfsSpace));
    }
    catch (const std::exception& e)
    {
        debugLog ("Refreshing the file system after the effect list failed: %s", e.what());
    }

    if (getState() != DeviceState::Unloading)
    {
        countFxUsage (false);
        callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->deviceContentsChanged(); });
    }
    return done;
}
