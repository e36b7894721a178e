/*
 * Builds and tears down the device model and gives access to its shared state: the process-wide
 * instance, the editing patch, its snapshot and the event of the running job. Readers on other
 * threads get copies made under a lock, while the two functions that return a patch pointer leave
 * the locking to their caller. Snapshots are copied from the patch table under patchMutex and
 * stored under snapshotMutex, one lock after the other. A configuration for the process-wide model
 * counts only if it arrives before the first getInstance.
 */
#include "device/TN.h"

#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/Constants.h"
#include "link/DebugLog.h"

namespace
{
    KfxEffectStore& storeOf (const TNConfig& config)
    {
        return config.effectStore != nullptr ? *config.effectStore : KfxEffectStore::getInstance();
    }

    void makeStandIn (KfxEffect& effect, const char* name, uint32_t id)
    {
        effect.reset();
        effect.write ([name, id] (KfxEffectFields& fields)
                      {
                          fields.displayName = name;
                          fields.effectId = id;
                      });
    }
}

// The member installedEffects is declared before config, so storeOf reads configToUse before it is
// moved from. Swapping the two declarations would break this.
TN::TN (TNConfig configToUse)
    : VornDevice (acceptedPortNames, configToUse.ports, configToUse.timings),
      installedEffects (storeOf (configToUse)),
      config (std::move (configToUse))
{
    makeStandIn (bypassEffect, "Bypass", 0);
    makeStandIn (invalidEffect, "Invalid", 0xFFFFFFFF);
    buildCommandTable();
}

TN::~TN()
{
    // The connection and the jobs reach into the members: both end before the members go. The
    // editing jobs that wait are dropped first; the running one ends once the connection is down.
    editJobs.close();
    Shutdown();
    editJobs.stop();
    jobs.stop();
    stopAsyncBroadcasts();
}

namespace
{
    struct InstanceSetup
    {
        std::mutex mutex;
        TNConfig config;
        bool built = false;
    };

    // A function-local static exists from its first use, so configureInstance works however early
    // it is called.
    InstanceSetup& instanceSetup()
    {
        static InstanceSetup setup;
        return setup;
    }
}

bool TN::configureInstance (TNConfig config)
{
    auto& setup = instanceSetup();
    const std::scoped_lock lock (setup.mutex);
    // The flag is read and set under the same mutex, so a configuration either reaches the
    // instance or is refused with false.
    if (setup.built)
        return false;
    setup.config = std::move (config);
    return true;
}

TN* TN::getInstance()
{
    static TN instance ([]
                        {
                            auto& setup = instanceSetup();
                            const std::scoped_lock lock (setup.mutex);
                            setup.built = true;
                            // A copy, so the default loader added below stays out of the stored
                            // configuration.
                            auto chosen = setup.config;
                            // The process-wide model loads the files of effects the pedal names
                            // through the process-wide server connection.
                            if (chosen.loadEffect == nullptr)
                                chosen.loadEffect = [] (KfxEffect* effect) { effect->startLoading(); };
                            return chosen;
                        }());
    return &instance;
}

// The handlers capture this, so the model must outlive every command run that can call them.
void TN::buildCommandTable()
{
    CommandHandlers handlers;
    handlers.commandReceived = [this] (Command& c, bool isReply) { return commandReceived (c, isReply); };
    handlers.filesystemCommandReceived = [this] (Command& c, bool isReply) { return filesystemCommandReceived (c, isReply); };
    handlers.fxCommandReceived = [this] (Command& c, bool isReply) { return fxCommandReceived (c, isReply); };
    handlers.patchCommandReceived = [this] (Command& c, bool isReply) { return patchCommandReceived (c, isReply); };
    ::buildCommandTable (commandManager, handlers);
}

void TN::setState (DeviceState newState)
{
    // The state is stored and the listeners told before a pending emulation change starts. States
    // not named below, such as UpgradingFx, leave the pending request in place.
    VornDevice::setState (newState);
    stateChanged();
    // A change of emulation that the handshake's check asked for starts once the pedal is Connected;
    // a connection that ends first forgets it.
    if (newState == DeviceState::Connected)
        startPendingEmulationChange();
    else if (newState == DeviceState::Disconnected || newState == DeviceState::Offline || newState == DeviceState::Error)
        pendingPedalEmulation = noPendingEmulation;
}

void TN::stateChanged()
{
    if (! shuttingDown.load())
        call ([] (TonvaraDeviceDelegate*& listener) { listener->deviceStateChanged(); });
}

DevicePatch* TN::getEditingPatch()
{
    // Also covers an empty table: index 0 with size 0 gives null.
    if (patchTable.editingIndex >= patchTable.patches.size())
        return nullptr;
    return &patchTable.patches[patchTable.editingIndex];
}

std::optional<DevicePatch> TN::copyEditingPatch()
{
    const std::scoped_lock lock (patchMutex);
    if (const auto* patch = getEditingPatch())
        return *patch;
    return std::nullopt;
}

std::vector<ModuleDisplay> TN::getDisplayParams()
{
    const std::scoped_lock lock (patchMutex);
    return displayParams;
}

std::optional<std::vector<DevicePatch>> TN::exchangePatches (std::vector<DevicePatch> patches)
{
    const std::scoped_lock lock (patchMutex);
    // Equal counts keep editingIndex and every other table index within range after the swap.
    if (patches.size() != patchTable.patches.size())
        return std::nullopt;
    std::swap (patches, patchTable.patches);
    return patches;
}

void TN::snapshotEditingPatch()
{
    // The copy takes and releases patchMutex before snapshotMutex is locked; nesting them this way
    // round would invert the lock order.
    auto copy = copyEditingPatch();
    if (! copy.has_value())
        return;
    const std::scoped_lock lock (snapshotMutex);
    editingSnapshot = std::move (*copy);
}

void TN::snapshotAfterRefresh (std::optional<DevicePatch> asRead, uint64_t reportsWhenRead)
{
    // Copied first, counted after: a report is counted before it changes the patch, so with the
    // count unchanged the copy holds no edit reported since the patch was read.
    auto copy = copyEditingPatch();
    // If the count was 7 at reading and is still 7, the live copy is kept; at 8 the patch as read
    // replaces it. If that one is empty, the old snapshot stays.
    if (valueReportCount.load() != reportsWhenRead)
        copy = std::move (asRead);
    if (! copy.has_value())
        return;
    const std::scoped_lock lock (snapshotMutex);
    editingSnapshot = std::move (*copy);
}

DevicePatch* TN::editingPatchOfSnapshot()
{
    auto* patch = getEditingPatch();
    // A snapshot without an image counts as none. Numbers are compared because editingIndex may
    // have moved to another patch since.
    if (patch == nullptr || editingSnapshot.image == nullptr || editingSnapshot.number != patch->number)
        return nullptr;
    return patch;
}

PatchTextLanguage TN::getTextLanguage() const
{
    const bool english = config.isEnglish != nullptr ? config.isEnglish() : getServer().IsEnglish();
    return english ? PatchTextLanguage::English : PatchTextLanguage::Japanese;
}

ServerConnection& TN::getServer() const
{
    // A configured server is used by pointer on each call, so it must outlive the model.
    return config.server != nullptr ? *config.server : ServerConnection::getInstance();
}

void TN::setJobEvent (std::shared_ptr<WaitableEvent> event)
{
    const std::scoped_lock lock (jobEventMutex);
    jobEvent = std::move (event);
    // Cleared under the same lock as the event changes, so the text belongs to the current event.
    // Setting a null event erases it too: read the refusal before clearing the event.
    jobEventRefusal.clear();
}

std::string TN::getJobEventRefusal() const
{
    const std::scoped_lock lock (jobEventMutex);
    return jobEventRefusal;
}

std::shared_ptr<WaitableEvent> TN::getJobEvent() const
{
    const std::scoped_lock lock (jobEventMutex);
    // The caller shares ownership, so the event stays valid for signalling even if the job clears
    // it meanwhile.
    return jobEvent;
}
