#include "device/TN.h"

#include "device/PatchCommandFields.h"
#include "device/PatchTransferBlock.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"

#include <exception>
#include <stdexcept>

// The operations on the patch being edited and on the pedal's live values. Every edit goes to the
// pedal; the model follows what the pedal reports back, except for the level, the tempo and the
// global settings, which are also stored at once.
namespace
{
    constexpr uint8_t widestWindow = 4;

    void notifyEditingPatchChanged (TonvaraDeviceDelegate*& listener) { listener->editingPatchChanged(); }

    // Queues the request; a refusal (a full queue, a closed link) is logged, never thrown at the page.
    void queueLogged (TN& model, const CommandRequest& request, const char* what)
    {
        try
        {
            model.enqueue (request);
        }
        catch (const std::exception& e)
        {
            debugLog ("ERROR sending %s: %s", what, e.what());
        }
    }
}

// Falls back to 4 when the reported count is 0 or above 4, so 3 stays 3 and 6 becomes 4. The
// result is therefore 1 to 4, which the window arithmetic in showSlotInWindow relies on.
uint8_t TN::getEffectsPerScreen() const noexcept
{
    const auto reported = effectsPerScreen.load();
    return reported == 0 || reported > widestWindow ? widestWindow : reported;
}

// Moves the window of visible slots just far enough to include the slot, and stores the new window
// in the editing patch. Returns the window's start, the slot's position inside it and whether it
// moved, or nothing for a slot outside the unit range.
std::optional<TN::DisplayWindow> TN::showSlotInWindow (uint32_t slot)
{
    using namespace PatchValue;
    if (slot >= unitCount)
        return std::nullopt;

    const uint32_t shown = getEffectsPerScreen();
    const std::scoped_lock lock (patchMutex);
    auto* patch = getEditingPatch();
    // Without an editing patch there is no stored window, so it counts as starting at 0 and the
    // position equals the slot. That position can exceed the window, which is why
    // PressEffectSwitch checks it again.
    if (patch == nullptr)
        return DisplayWindow { 0, static_cast<uint8_t> (slot), false };

    // With four slots shown from 2, the window covers 2 to 5. Slot 7 moves the start to 7 - 4 + 1
    // = 4 and lands at position 3; slot 1 moves the start to 1 and lands at position 0. The
    // subtraction cannot wrap, because that branch is reached only when the slot is at least the
    // number shown.
    const uint32_t before = patch->values[windowValue];
    uint32_t start = before;
    if (slot < before)
        start = slot;
    else if (slot > before + shown - 1)
        start = slot - shown + 1;
    for (size_t i = 0; i < windowWidth; ++i)
        patch->values[windowValue + i] = start + uint32_t (i);
    return DisplayWindow { static_cast<uint8_t> (start), static_cast<uint8_t> (slot - start), start != before };
}

// Makes a patch the one being edited, sending its contents first when upload is set. The work is
// queued, and done is also called with false if the queue refuses the job.
void TN::SelectEditingPatch (const DevicePatch* patch, bool upload, std::function<void (bool)> done)
{
    if (patch == nullptr)
        return;

    // A copy: the job must not reach into a table that a disconnect or a reload may free.
    DevicePatch copy;
    bool same = false;
    {
        // The number and the editing index are read under one lock, so the comparison cannot mix
        // two states of the table.
        const std::scoped_lock lock (patchMutex);
        copy = *patch;
        same = copy.number == patchTable.editingIndex;
    }

    // Reselecting the current patch needs no exchange: the editor is told to reload and done runs
    // before this call returns. A pending reselect or an upload still takes the full path.
    if (! reselectPending.load() && same && ! upload)
    {
        call (notifyEditingPatchChanged);
        if (done)
            done (true);
        return;
    }

    reselectPending = false;
    // The connection number is captured here, on queueing, and compared when the job runs. The
    // done callback is passed as a copy because it is needed again below if the job is refused.
    const bool queued = queueJob ("Select editing patch", [this, copy = std::move (copy), upload, connection = getConnectionNumber()]
    {
        if (getConnectionNumber() != connection)
        {
            // The patch belongs to a connection that has ended.
            debugLog ("Warning: the selection of patch %u was for an earlier connection", copy.number);
            call (notifyEditingPatchChanged);
            return false;
        }
        return selectEditingPatch (copy, upload);
    }, done);
    if (! queued && done)
        done (false);
}

// Turns the three states without a usable link into an exception, so a job stops with a clear
// reason instead of starting an exchange. The other states pass.
void TN::throwIfLinkDown() const
{
    const auto now = getState();
    if (now == DeviceState::Offline || now == DeviceState::Disconnected || now == DeviceState::Unloading)
        throw std::runtime_error (std::string ("the pedal is not connected (") + deviceStateName (now) + ")");
}

bool TN::selectEditingPatch (const DevicePatch& patch, bool upload)
{
    bool accepted = false;
    try
    {
        throwIfLinkDown();
        if (upload)
            importIntoEditBuffer (patch);

        // The pedal's echo of the three messages sets the editing index.
        auto select = makeRequest (CommandKey::PatchSelectEditor);
        select.value = patch.number;
        throwIfLinkDown();
        executeAndWait (select);
        accepted = true;

        throwIfLinkDown();
        executeAndWait (makeRequest (CommandKey::FxEditPatchDump));
        requestDisplayParams (allUnits);
        if (upload)
            countFxUsage (false);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR selecting patch %u for editing: %s", patch.number, e.what());
    }

    // The editor reloads whatever the model now holds, also after a failure.
    try
    {
        call (notifyEditingPatchChanged);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR in a listener of the patch selection: %s", e.what());
    }
    return accepted;
}

void TN::importIntoEditBuffer (const DevicePatch& patch)
{
    const auto import = makeImportRequest (patch);
    if (! import.has_value())
        throw std::runtime_error ("patch " + std::to_string (patch.number) + " cannot be sent");
    sendAndCheck (*import);
}

void TN::rereadEditBuffer()
{
    try
    {
        throwIfLinkDown();
        executeAndWait (makeRequest (CommandKey::FxEditPatchDump));
        requestDisplayParams (allUnits);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR reading the edit buffer back: %s", e.what());
    }
}

// Mode 0 enters the tuner and mode 1 leaves it; other values are ignored. The request is marked
// noCoalesce so that an enter and a leave in quick succession both stay in the queue.
void TN::SetTuner (int mode)
{
    if (mode != 0 && mode != 1)
        return;
    auto request = makeRequest (mode == 0 ? CommandKey::EnterTuner : CommandKey::LeaveTuner);
    request.noCoalesce = true;
    queueLogged (*this, request, "the tuner mode");
}

// Blocks until the exchange ends, then requests fresh display values and tells the editor to
// reload. An exception from any of these steps gives false. The argument order is value,
// parameter, module, the reverse of sendPatchValue.
bool TN::effectParamChange (uint32_t value, uint8_t param, uint8_t module)
{
    auto request = makeRequest (CommandKey::PatchParamChange);
    PatchCommandFields::setValueReport (request, module, param, value);
    try
    {
        throwIfLinkDown();
        executeAndWait (request);
        requestDisplayParams (allUnits);
        call (notifyEditingPatchChanged);
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR changing module %d parameter %d: %s", module, param, e.what());
        return false;
    }
}

// With async set the request is queued and the call returns at once; otherwise it waits for the
// exchange. Either way a failure is logged and the caller is not told.
void TN::sendPatchValue (uint8_t module, uint8_t param, uint32_t value, bool async)
{
    auto request = makeRequest (CommandKey::PatchParamScroll);
    PatchCommandFields::setValueReport (request, module, param, value);
    if (async)
    {
        request.noCoalesce = true;
        queueLogged (*this, request, "a patch value");
        return;
    }
    try
    {
        executeAndWait (request);
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR sending module %d value %d: %s", module, param, e.what());
    }
}

CommandRequest TN::makeParamEditRequest (uint8_t window, uint8_t slot, uint8_t param, uint32_t value, uint64_t commandKey) const
{
    auto request = makeRequest (commandKey);
    // The fields are captured by value and written when prepare is given the command, so the
    // request does not depend on the caller's variables.
    request.prepare = [window, slot, param, value] (Command& command)
    {
        using namespace PatchCommandFields;
        editWindow (command) = window;
        editSlot (command) = slot;
        editParam (command) = param;
        editValue (command) = value;
        editWindowValid (command) = window != noWindow;
    };
    // A knob's later value makes an earlier one that has not left yet unnecessary; a press of a foot
    // switch (a patch-wide parameter) is never dropped.
    if (slot < unitCount)
        request.target = (uint64_t { window } << 16) | (uint64_t { slot } << 8) | param;
    else
        request.noCoalesce = true;
    return request;
}

void TN::sendParamEdit (uint8_t window, uint8_t slot, uint8_t param, uint32_t value, uint64_t commandKey)
{
    if (commandKey != CommandKey::PatchParamEdit && commandKey != CommandKey::PatchParamTypeChange)
        return;
    queueLogged (*this, makeParamEditRequest (window, slot, param, value, commandKey), "an edit");
}

void TN::SetGlobalParam (GlobalParamType type, uint32_t value)
{
    const auto param = static_cast<uint8_t> (type);
    switch (type)
    {
        case GlobalParamType::PatchLevel:
        {
            {
                const std::scoped_lock lock (patchMutex);
                auto* patch = getEditingPatch();
                // An unchanged level sends nothing. The inner scope releases patchMutex before the
                // value is queued.
                if (patch == nullptr || patch->values[PatchValue::levelValue] == value)
                    return;
                patch->values[PatchValue::levelValue] = value;
            }
            sendPatchValue (patchWideUnit, param, value, true);
            return;
        }

        case GlobalParamType::Tempo:
            if (tempo.load() == value)
                return;
            tempo = static_cast<uint16_t> (value);
            sendPatchValue (patchWideUnit, param, value, true);
            callAsync ([] (TonvaraDeviceDelegate*& listener)
                       { listener->editingPatchValueChanged (static_cast<uint32_t> (PatchChangeKind::Tempo)); });
            return;

        // These settings are stored first and then share the send after the switch, even when the
        // value is unchanged.
        case GlobalParamType::TunerCalibration: tunerCalibration = static_cast<uint8_t> (value); break;
        case GlobalParamType::TunerType:        tunerType = static_cast<uint8_t> (value); break;
        case GlobalParamType::TunerFlat:        tunerFlat = static_cast<uint8_t> (value); break;
        case GlobalParamType::TunerOutput:      bypassMute = static_cast<uint8_t> (value); break;
        case GlobalParamType::MonitorBalance:   monitorBalance = static_cast<uint8_t> (value); break;
        case GlobalParamType::RecordingGain:    recordingGain = static_cast<uint8_t> (value); break;
        case GlobalParamType::Loopback:         loopback = value != 0 ? 1 : 0; break;
        default:
            return;
    }
    sendPatchValue (patchWideUnit, param, value, true);
}

void TN::EditEffectParam (uint8_t module, uint8_t param, uint32_t value)
{
    // Guards the addition below, whose result must fit in one byte.
    if (param > 255 - SlotParam::firstEffectParam)
        return;
    const auto slot = chainSlotOf (module, false);
    if (! slot.has_value())
    {
        debugLog ("Warning: an edit for module %d, which the editing patch does not have", module);
        return;
    }

    const auto shown = showSlotInWindow (*slot);
    // The window start is sent only when the window had to move; otherwise noWindow marks the
    // field as not valid.
    const uint8_t window = shown.has_value() && shown->moved ? shown->start : noWindow;
    sendParamEdit (window, static_cast<uint8_t> (*slot), static_cast<uint8_t> (param + SlotParam::firstEffectParam), value,
                   CommandKey::PatchParamEdit);
}

void TN::PressEffectSwitch (uint32_t slot, uint32_t switchState)
{
    const auto shown = showSlotInWindow (slot);
    if (! shown.has_value() || shown->position >= widestWindow)
    {
        debugLog ("Warning: no foot switch shows slot %u", slot);
        return;
    }
    // A switch is addressed by its place on the screen, not by its slot: slot 4 in a window
    // starting at 2 is firstSwitch + 2. The window start goes along even if it did not move,
    // because the position has no meaning without it.
    sendParamEdit (shown->start, patchWideUnit, static_cast<uint8_t> (PatchWide::firstSwitch + shown->position), switchState,
                   CommandKey::PatchParamEdit);
}

void TN::SelectPatch (const DevicePatch* patch)
{
    if (patch == nullptr)
        return;

    auto request = makeRequest (CommandKey::PatchSelect);
    uint32_t number = 0;
    {
        // The image is packed under the lock while the pointer into the table is still good, so no
        // copy of the patch is needed once the request is queued.
        const std::scoped_lock lock (patchMutex);
        number = patch->number;
        if (! PatchTransferBlock::appendPackedImage (request.data, *patch, patchTable.transferChunkSize))
        {
            debugLog ("Warning: patch %u cannot be loaded into the edit buffer", number);
            return;
        }
    }
    selectedPatchNumber = number;
    queueLogged (*this, request, "a patch into the edit buffer");
}

void TN::discardEditingChanges()
{
    // Takes snapshotMutex before patchMutex; code that needs both must keep this order to avoid a
    // deadlock. The snapshot is put back into the model without sending anything.
    const std::scoped_lock snapshotLock (snapshotMutex);
    const std::scoped_lock lock (patchMutex);
    if (auto* patch = editingPatchOfSnapshot())
        *patch = editingSnapshot;
}
