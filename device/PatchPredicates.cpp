#include "device/PatchPredicates.h"

#include <algorithm>
#include <utility>

namespace
{
    constexpr uint8_t lastModule = 8;
    constexpr uint32_t secondHalfId = 1;
    constexpr uint8_t maskedKind = 2;
    constexpr size_t maskedMinimumModules = 3;

    // Shifting a 32-bit value by 32 or more is undefined, so callers rule out numbers above 8
    // first.
    bool bitSet (uint32_t mask, uint32_t bit) { return ((mask >> bit) & 1u) != 0; }
}

namespace
{
    // Both public variants share this loop and differ only in the look-up they pass in. The ids 5,
    // 1, 0 give two records: the one found for 5, then the bypass record.
    template <typename LookUp>
    std::vector<KfxEffect*> patchEffects (const DevicePatch& patch, const PatchEffectSources& sources, LookUp&& lookUp)
    {
        std::vector<KfxEffect*> effects;
        effects.reserve (patch.effectIds.size());
        for (const uint32_t id : patch.effectIds)
        {
            if (id == secondHalfId)
                continue;

            // An empty module is always the bypass record, never a record whose id is not known yet.
            if (id == 0)
            {
                effects.push_back (&sources.bypassEffect);
                continue;
            }

            auto* effect = lookUp (id);
            effects.push_back (effect != nullptr ? effect : &sources.invalidEffect);
        }
        return effects;
    }
}

std::vector<KfxEffect*> getPatchEffects (const DevicePatch& patch, const PatchEffectSources& sources)
{
    return patchEffects (patch, sources, [&sources] (uint32_t id) { return sources.installedEffects.findById (id, 0); });
}

std::vector<KfxEffect*> getInstalledPatchEffects (const DevicePatch& patch, const PatchEffectSources& sources)
{
    return patchEffects (patch, sources, [&sources] (uint32_t id) { return sources.installedEffects.getById (id); });
}

size_t chainModuleCount (const DevicePatch& patch)
{
    return size_t (std::count_if (patch.effectIds.begin(), patch.effectIds.end(), [] (uint32_t id) { return id != secondHalfId; }));
}

std::vector<KfxEffect*> getPatchEffectsFromModel (const DevicePatch& patch, const KfxEffectList* modelEffects)
{
    std::vector<KfxEffect*> effects;
    if (modelEffects == nullptr)
        return effects;

    // Ids 0 and 1 get no special treatment here and missing ids leave no gap, so positions in the
    // result do not match module numbers.
    for (const uint32_t id : patch.effectIds)
        if (auto* effect = modelEffects->getById (id))
            effects.push_back (effect);
    return effects;
}

void appendMissingEffectIds (DevicePatch& patch, const KfxEffectList* modelEffects)
{
    for (const auto* used : getPatchEffectsFromModel (patch, modelEffects))
        if (const auto [state, id] = used->read ([] (const KfxEffectFields& f) { return std::pair { f.installState, f.effectId }; });
            state != KfxInstallState::installed)
            patch.requiredEffectIds.push_back (id);
}

uint8_t slotToModule (const DevicePatch& patch, uint8_t slot)
{
    uint32_t position = 0;
    // With extra slots 1 and 0, slots 0 and 1 give module 0 and slot 2 gives module 1. The loop
    // can stop before `k` reaches `slot`: that module could only cover the slot if all modules
    // before it took one slot each, and then the fallback already gives the right number.
    for (size_t k = 0; k < patch.modules.size() && k < slot; ++k)
    {
        const uint32_t last = position + patch.modules[k].extraSlots;
        if (slot >= position && slot <= last)
            return uint8_t (k);
        position = last + 1;
    }
    return slot;
}

bool isSecondHalfSlot (const DevicePatch& patch, uint8_t slot)
{
    return slot > 0 && slot < patch.effectIds.size() && patch.effectIds[slot] == secondHalfId;
}

bool testModuleMask (uint8_t module, uint32_t mask)
{
    return module > lastModule || bitSet (mask, module);
}

bool isModuleEmpty (const DevicePatch& patch, uint8_t module)
{
    return module > lastModule || module >= patch.effectIds.size() || patch.effectIds[module] == 0;
}

bool isMaskedModule (const DevicePatch& patch, uint8_t module, uint8_t kind)
{
    if (module > lastModule || kind != maskedKind || patch.modules.size() < maskedMinimumModules)
        return false;
    return module < patch.moduleCount && bitSet (patch.values[6], module);
}

bool isRestrictedModuleActive (const DevicePatch& patch, uint8_t slot, const PatchEffectSources& sources,
                               PlacementFlags flags)
{
    if (slot > lastModule)
        return false;

    const auto effects = getInstalledPatchEffects (patch, sources);
    const size_t module = slotToModule (patch, slot);
    // slotToModule may hand back a slot that no module covers, hence the range test before the
    // record is read.
    if (module >= effects.size() || EffectCategory::of (effects[module]->read ([] (const KfxEffectFields& f) { return f.effectId; })) != EffectCategory::restricted)
        return false;

    if (! flags.globalFlag10)
        return true;
    // The masks are tested by slot, not by module. A bit in values[3] frees the slot at once;
    // values[4] counts only when flag 11 is set too.
    if (bitSet (patch.values[3], slot))
        return false;
    if (! flags.globalFlag11)
        return true;
    return ! bitSet (patch.values[4], slot);
}

bool restrictedModulesBlocked (const DevicePatch& patch, PlacementFlags flags)
{
    if (! flags.globalFlag10)
        return true;
    // With flag 10 set, an empty values[3] permits a placement whatever flag 11 says. Once it has
    // a bit, another placement needs flag 11 and an empty values[4].
    if (patch.values[3] == 0)
        return false;
    return ! flags.globalFlag11 || patch.values[4] != 0;
}
