#include "device/TN.h"

#include "device/PatchCommandFields.h"
#include "device/PatchPredicates.h"
#include "link/CommandTable.h"
#include "link/DebugLog.h"

// The effect chain of the editing patch: module numbers and slot positions, the four chain edits and
// the placement rules. The chain is changed on the pedal only; the model follows its reports.

namespace
{
    constexpr uint32_t unknownEffect = 0xFFFFFFFF;
    constexpr uint32_t slotBits = 7; // a move sends to-slot x 128 + from-slot
    constexpr uint32_t slotMask = (1u << slotBits) - 1;
}

// Each earlier module takes one slot plus its extra slots: with extras of 0, 1 and 0, module 2
// starts at slot 1 + 2 = 3. A number past the end of the list gives the slot after the last
// module, and without an editing patch the number is returned unchanged.
uint8_t TN::moduleToSlot (uint8_t module)
{
    const std::scoped_lock lock (patchMutex);
    const auto* patch = getEditingPatch();
    if (patch == nullptr)
        return module;

    uint32_t slot = 0;
    for (size_t m = 0; m < module && m < patch->modules.size(); ++m)
        slot += patch->modules[m].extraSlots + 1u;
    return static_cast<uint8_t> (slot & 0xFF);
}

uint8_t TN::slotToModule (uint8_t slot)
{
    const std::scoped_lock lock (patchMutex);
    const auto* patch = getEditingPatch();
    if (patch == nullptr)
        return slot;
    return ::slotToModule (*patch, slot);
}

// A strict form of moduleToSlot that returns nothing for a module outside the chain or a slot
// outside the unit range. With atEnd set, the place just after the last module is valid too, as
// adding an effect needs.
std::optional<uint32_t> TN::chainSlotOf (uint8_t module, bool atEnd)
{
    uint32_t slot = module;
    {
        const std::scoped_lock lock (patchMutex);
        if (const auto* patch = getEditingPatch())
        {
            const auto count = chainModuleCount (*patch);
            // The size test keeps the loop below inside the module list, should the counted
            // modules exceed it.
            if (module > count || (module == count && ! atEnd) || patch->modules.size() < module)
                return std::nullopt;
            slot = 0;
            for (size_t m = 0; m < module; ++m)
                slot += patch->modules[m].extraSlots + 1u;
        }
    }
    if (slot >= unitCount)
        return std::nullopt;
    return slot;
}

// The value function runs inside the job and may return nothing, which ends the job with false
// before anything is sent.
void TN::queueChainEdit (const char* name, uint8_t param, std::function<std::optional<uint32_t>()> value,
                         std::function<void (bool)> done)
{
    const bool queued = queueJob (name, [this, name, param, value = std::move (value), connection = getConnectionNumber()]
    {
        if (getConnectionNumber() != connection)
        {
            debugLog ("Warning: %s was for an earlier connection", name);
            return false;
        }
        const auto computed = value();
        if (! computed.has_value())
        {
            debugLog ("Warning: %s: the module lies outside the editing patch's chain", name);
            return false;
        }
        return effectParamChange (*computed, param, patchWideUnit);
    }, done);
    if (! queued && done)
        done (false);
}

void TN::AddEffect (uint8_t module, std::function<void (bool)> done)
{
    queueChainEdit ("Add effect", PatchWide::addEffect, [this, module] { return chainSlotOf (module, true); }, std::move (done));
}

void TN::DeleteEffect (uint8_t module, std::function<void (bool)> done)
{
    queueChainEdit ("Delete effect", PatchWide::deleteEffect, [this, module] { return chainSlotOf (module, false); },
                    std::move (done));
}

void TN::MoveEffect (uint8_t from, uint8_t to, std::function<void (bool)> done)
{
    if (from == to)
        return;
    // Module `from` takes the place of module `to`: in front of it coming from its right, behind it
    // coming from its left. Both go to the pedal as their first slots, counted now, on the chain the
    // user saw.
    const auto fromSlot = chainSlotOf (from, false);
    const auto toSlot = chainSlotOf (to, false);
    std::optional<uint32_t> value;
    // The target slot sits above the lower seven bits: moving from slot 5 to slot 3 sends 3 x 128
    // + 5 = 389. If either slot is missing, the value stays empty and the job reports false.
    if (fromSlot.has_value() && toSlot.has_value())
        value = ((*toSlot & slotMask) << slotBits) + (*fromSlot & slotMask);
    queueChainEdit ("Move effect", PatchWide::moveEffect, [value] { return value; }, std::move (done));
}

void TN::ChangeEffect (uint32_t slot, uint32_t effectId, std::function<void (bool)> done)
{
    const bool queued = queueJob ("Change effect", [this, slot, effectId, connection = getConnectionNumber()]
    {
        if (getConnectionNumber() != connection)
        {
            debugLog ("Warning: Change effect was for an earlier connection");
            return false;
        }
        // Asked again now: the chain or the pedal's flags may have changed since the effect was offered.
        if (slot >= unitCount || ! canPlaceEffect (effectId, static_cast<uint8_t> (slot)))
        {
            debugLog ("Warning: Change effect: effect 0x%08X may not go into slot %u of the editing patch", effectId, slot);
            return false;
        }
        const auto shown = showSlotInWindow (slot);
        if (! shown.has_value())
            return false;

        // Waited for, so that the next job counts its slots on the chain the pedal reported.
        const auto request = makeParamEditRequest (shown->start, static_cast<uint8_t> (slot), SlotParam::typeParam, effectId,
                                                   CommandKey::PatchParamTypeChange);
        enqueue (request);
        return getCommandManager().waitForResult (request) == CommandState::Completed;
    }, done);
    if (! queued && done)
        done (false);
}

// Answers whether the effect may take the given slot of the editing patch, judging by the effect
// already there. It changes nothing and returns false without an editing patch.
bool TN::canPlaceEffect (uint32_t effectId, uint8_t slot)
{
    if (effectId == unknownEffect)
        return false;

    const PlacementFlags flags { globalFlag10.load(), globalFlag11.load() };
    const PatchEffectSources sources { installedEffects, bypassEffect, invalidEffect };
    const std::scoped_lock lock (patchMutex);
    const auto* patch = getEditingPatch();
    if (patch == nullptr || slot >= patch->effectIds.size())
        return false;

    const auto placed = EffectCategory::of (effectId);
    const auto present = EffectCategory::of (patch->effectIds[slot]);
    // Replacing an effect with one of the same category is allowed at once, so a looper can
    // replace a looper even when values[5] is not 0. Restricted effects are excluded here because
    // they have their own test.
    if (placed == present && placed != EffectCategory::restricted)
        return true;
    // Over another restricted effect the answer depends on whether that module is active; over
    // anything else it depends on whether the patch blocks restricted modules.
    if (placed == EffectCategory::restricted)
        return present == EffectCategory::restricted ? ! isRestrictedModuleActive (*patch, slot, sources, flags)
                                                     : ! restrictedModulesBlocked (*patch, flags);
    if (placed == EffectCategory::looper)
        return patch->values[5] == 0;
    if (placed == EffectCategory::tempo)
        return patch->values[6] == 0;
    return true;
}
