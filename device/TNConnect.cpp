#include "device/TN.h"

#include "device/PatchPredicates.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"
#include "link/RespondenceParser.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

// The connection's life cycle on the device model: the connect handshake that fills the model from
// the pedal, the disconnect that empties it, and the editor page's entry and exit.
namespace
{
    using Clock = std::chrono::steady_clock;

    void notifyEditorLeft (TonvaraDeviceDelegate*& listener) { listener->editorLeft(); }

    // Where a patch data reply names its bank, group and position (two 7-bit bytes each).
    constexpr size_t patchPlaceAt = 4;
    constexpr size_t patchPlaceWidth = 6;
}

CommandRequest TN::makeRequest (uint64_t key) const
{
    CommandRequest request;
    request.code = key;
    return withDefaultTimeout (std::move (request));
}

CommandRequest TN::withDefaultTimeout (CommandRequest request) const
{
    request.timeoutMs = timings.link.defaultReplyTimeoutMs;
    return request;
}

void TN::Initialize()
{
    if (! initialized.exchange (true))
    {
        VornDevice::Initialize();
        return;
    }
    if (! isConnected())
        return;

    try
    {
        getFxParamInfo();
    }
    catch (const std::exception& e)
    {
        // Called from the server connection's threads: the failure is kept, not thrown at them.
        reportError (std::string ("ERROR reading effect information : ") + e.what());
    }
    call ([] (TonvaraDeviceDelegate*& listener) { listener->deviceContentsChanged(); });
}

void TN::throwIfConnectCancelled() const
{
    if (isConnectCancelled())
        throw std::runtime_error ("Connecting cancelled: the pedal was disconnected");
}

void TN::Connect (std::function<void (bool)> completion)
{
    debugLog ("------------ CONNECTING -------------");
    const auto entryState = getState();
    raiseConnectionNumber();

    bool ok = false;
    bool opened = false;
    try
    {
        // The wait before connecting has been done by the connection thread.
        VornDevice::Connect (completion);
        opened = true;
        runHandshake();
        ok = true;
    }
    catch (const std::exception& e)
    {
        reportError (std::string ("ERROR connecting : ") + e.what());
    }
    catch (...)
    {
        reportError ("ERROR connecting : unknown exception");
    }

    if (ok)
    {
        debugLog ("------------ CONNECTED -------------");
    }
    else if (opened)
    {
        // Nothing half-read stays behind the Error state. (A refused start, such as a connect while
        // connected, leaves the model of the connection there is.)
        clearModel();
        setState (entryState);
    }

    if (completion != nullptr)
        completion (ok);
}

std::shared_ptr<const Command> TN::executeReadable (const CommandRequest& request)
{
    const auto* registered = commandManager.findCommand (request.code);
    const auto errorsBefore = registered != nullptr ? registered->getErrors().size() : 0;
    auto run = executeAndWait (request);
    if (run->getErrors().size() > errorsBefore)
    {
        const auto text = "ERROR reading reply : " + run->name + " - " + run->getLastError();
        reportError (text);
        throw std::runtime_error (text);
    }
    return run;
}

void TN::runHandshake()
{
    const auto wait = [this] (uint64_t key)
    {
        throwIfConnectCancelled();
        return executeReadable (makeRequest (key));
    };
    const auto check = [this] (uint64_t key)
    {
        throwIfConnectCancelled();
        return sendAndCheck (makeRequest (key));
    };

    auto identity = makeRequest (CommandKey::Identity);
    identity.timeoutMs = timings.link.identityReplyTimeoutMs;
    executeReadable (identity);

    const bool tmx4 = deviceId.load() == kTmx4DeviceId;
    // The download runs on the server connection's own thread; a handshake that ends early, an
    // eject or the shut-down included, cancels it instead of waiting for it.
    EmulationDownload emulationData;
    struct CancelAtEnd
    {
        EmulationDownload& download;
        ~CancelAtEnd() { download.cancel(); }
    };
    const CancelAtEnd cancelAtEnd { emulationData };
    if (tmx4)
    {
        emulationData = getServer().DownloadEmulations();
        wait (CommandKey::EmulationModel);
    }

    check (CommandKey::EnterAsyncMode);
    check (CommandKey::EnterSyncMode);
    wait (CommandKey::PatchInfo);

    // One exchange per installed effect.
    auto paramInfo = makeRequest (CommandKey::FxParamInfo);
    paramInfo.timeoutPerExchange = true;
    throwIfConnectCancelled();
    executeReadable (paramInfo);

    throwIfConnectCancelled();
    loadAllPatches();

    wait (CommandKey::FfsInfoRead);
    wait (CommandKey::FfsGetDescriptor);
    wait (CommandKey::FfsSpace);
    wait (CommandKey::FxProductInfo);

    throwIfConnectCancelled();
    getFxParamInfo();

    wait (CommandKey::FxGlobalData);
    wait (CommandKey::SupportKfx);
    wait (CommandKey::SupportPatch);
    wait (CommandKey::PatchGetSelected);
    wait (CommandKey::EnableAudio);

    waitForEffectLoads();
    throwIfConnectCancelled();
    countFxUsage (true);

    if (tmx4)
    {
        // Bounded by the download's own time-outs; an eject ends the wait at once.
        while (! emulationData.waitFor (timings.emulationPollMs).has_value())
            throwIfConnectCancelled();
        enqueue (makeRequest (CommandKey::EmulationModelSubCheck));
    }
}

void TN::waitForEffectLoads()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timings.effectLoadWaitMs);
    for (auto* effect : installedEffects.snapshot())
    {
        // A record whose loading never started would never finish.
        while (effect->loadState.load() == KfxLoadState::loading)
        {
            throwIfConnectCancelled();
            if (Clock::now() >= deadline)
            {
                debugLog ("Warning: effect %s has not loaded in time", effect->getDeviceFileName().c_str());
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (timings.effectLoadPollMs));
        }
    }
}

std::shared_ptr<const Command> TN::sendAndCheck (const CommandRequest& request)
{
    auto command = executeAndWait (request);
    if (command->nextReply == 0 || command->nextReply > command->replies.size())
    {
        const auto text = "ERROR executing command, no reply received : " + command->name + " - " + command->getStateText();
        reportError (text);
        throw std::runtime_error (text);
    }

    const BasicRespondence status (command->replies[command->nextReply - 1]);
    if (! status.isOk())
    {
        const auto text = "ERROR in command response : " + command->name + " - " + status.getMessage();
        reportError (text);
        throw std::runtime_error (text);
    }
    return command;
}

void TN::loadAllPatches()
{
    PatchTable layout;
    {
        const std::scoped_lock lock (patchMutex);
        patchTable.patches.clear();
        layout.patchCount = patchTable.patchCount;
        layout.patchesPerBank = patchTable.patchesPerBank;
        layout.patchesPerGroup = patchTable.patchesPerGroup;
    }

    for (uint32_t index = 0; index < layout.patchCount; ++index)
    {
        uint32_t bank = 0, group = 0, position = 0;
        if (! layout.toBankGroupPosition (index, &bank, &group, &position))
            continue;

        auto request = makeRequest (CommandKey::PatchLoad);
        request.params = { uint8_t (bank & 0x7F),     uint8_t ((bank >> 7) & 0x7F),
                           uint8_t (group & 0x7F),    uint8_t ((group >> 7) & 0x7F),
                           uint8_t (position & 0x7F), uint8_t ((position >> 7) & 0x7F) };
        throwIfConnectCancelled();
        const auto run = executeReadable (request);

        // The reply names its patch: one for another patch (a late or repeated answer) is refused.
        const auto& body = run->replies.at (0).getBytes();
        if (body.size() < patchPlaceAt + patchPlaceWidth
            || ! std::equal (body.begin() + patchPlaceAt, body.begin() + patchPlaceAt + patchPlaceWidth, request.params.begin()))
        {
            const auto text = "ERROR executing command : " + run->name + " - the pedal answered for another patch";
            reportError (text);
            throw std::runtime_error (text);
        }
    }
}

void TN::countFxUsage (bool checkCompatibility)
{
    const auto* model = getModelInfo();
    const KfxEffectList* modelEffects = model != nullptr ? &model->effects : nullptr;
    const auto installed = installedEffects.snapshot();

    // Records are read and written under their own locks: a loader may still publish into them.
    if (checkCompatibility && model != nullptr)
        for (auto* effect : model->effects.snapshot())
            effect->write ([this] (KfxEffectFields& fields)
                           {
                               if (! kfxSupport.accepts (fields.compatibility))
                                   fields.installState = KfxInstallState::incompatible;
                           });

    std::vector<uint32_t> installedIds;
    for (const auto* effect : installed)
        installedIds.push_back (effect->read ([] (const KfxEffectFields& f) { return f.effectId; }));
    std::vector<uint32_t> useCounts (installed.size(), 0);
    {
        const std::scoped_lock lock (patchMutex);
        for (auto& patch : patchTable.patches)
        {
            // Uses are counted on the patch's own effect ids, so that an effect the server does not
            // list is counted too (0 is an empty module, 1 the second half of a two-slot effect).
            for (const auto id : patch.effectIds)
                if (id != 0 && id != 1)
                    for (size_t i = 0; i < installedIds.size(); ++i)
                        if (installedIds[i] == id)
                            ++useCounts[i];

            // What the patch needs is what the server offers and the pedal lacks.
            patch.requiredEffectIds.clear();
            appendMissingEffectIds (patch, modelEffects);
            if (! patchSupport.accepts (patch.compatibility))
                patch.incompatible = 1;
        }
    }
    for (size_t i = 0; i < installed.size(); ++i)
        installed[i]->write ([count = useCounts[i]] (KfxEffectFields& fields) { fields.useCount = count; });

    callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->deviceContentsChanged(); });
}

void TN::clearModel()
{
    {
        const std::scoped_lock lock (patchMutex);
        patchTable.patches.clear();
        patchTable.editingIndex = 0;
        displayParams.clear();
    }
    installedEffects.clear(); // the records stay in the store
    deviceId = 0;
    {
        const std::lock_guard lock (firmwareMutex);
        firmwareVersion.clear();
    }
    kfxListFile.reset();
}

void TN::Disconnect()
{
    const auto& link = timings.link;
    // What is queued reaches the pedal before the link closes; once it is closed (a Disconnect
    // before this one) nothing could be answered, so nothing is waited for.
    const auto before = getState();
    const bool linkClosed = before == DeviceState::Disconnected || before == DeviceState::Offline;
    const auto drainDeadline = Clock::now() + std::chrono::milliseconds (timings.queueDrainWaitMs);
    while (! linkClosed && commandManager.queuedRequestCount() > 0)
    {
        if (Clock::now() >= drainDeadline)
        {
            debugLog ("Disconnecting with %d requests still queued", int (commandManager.queuedRequestCount()));
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (link.queueDrainPollMs));
    }

    const bool wasConnected = isConnected();
    if (wasConnected && ! shuttingDown.load())
        call (notifyEditorLeft);

    clearModel();

    if (wasConnected)
    {
        try
        {
            if (! editorActive.load())
                sendAndCheck (makeRequest (CommandKey::ExitAsyncMode));
            sendAndCheck (makeRequest (CommandKey::ExitSyncMode));
        }
        catch (const std::exception& e)
        {
            debugLog ("Leaving the pedal's modes failed: %s", e.what());
        }
    }

    VornDevice::Disconnect();
}

void TN::EnterEditorPage()
{
    try
    {
        snapshotEditingPatch();

        if (! fxParamInfoLoaded.load())
        {
            auto paramInfo = makeRequest (CommandKey::FxParamInfo);
            paramInfo.timeoutPerExchange = true;
            executeAndWait (paramInfo);
            fxParamInfoLoaded = true;
        }

        sendAndCheck (makeRequest (CommandKey::ExitAsyncMode));
        executeAndWait (makeRequest (CommandKey::FxEditPatchDump));
        requestDisplayParams (allUnits);
        // The switches come with the display: the snapshot that unsaved edits are measured against
        // takes them before the page can ask (the dump's own refresh takes it again later).
        if (editBufferAsStored.load())
            snapshotEditingPatch();
        editorActive = true;
    }
    catch (const std::exception& e)
    {
        debugLog ("Entering the editor failed: %s", e.what());
    }
}

void TN::LeaveEditorPage()
{
    call (notifyEditorLeft);
    try
    {
        sendAndCheck (makeRequest (CommandKey::EnterAsyncMode));
    }
    catch (const std::exception& e)
    {
        debugLog ("Entering async mode failed: %s", e.what());
    }
    editorActive = false;
}
