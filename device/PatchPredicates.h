#pragma once

#include "device/DevicePatch.h"
#include "online/KfxEffectStore.h"

#include <cstdint>
#include <vector>

/** What the effect lists of a patch are looked up in: the modules installed on the pedal and the
    device model's two stand-in records. */
struct PatchEffectSources
{
    KfxEffectList& installedEffects;
    KfxEffect& bypassEffect;  // an empty module (id 0)
    KfxEffect& invalidEffect; // an effect id that no record knows
};

/** The pedal's two global flags that the category-11 placement rules read. */
struct PlacementFlags
{
    bool globalFlag10 = false;
    bool globalFlag11 = false;
};

namespace EffectCategory
{
    constexpr uint32_t of (uint32_t effectId) { return effectId >> 24; }

    constexpr uint32_t restricted = 11; // at most two placements, ruled by module masks 3 and 4
    constexpr uint32_t tempo = 30;      // module mask 6
    constexpr uint32_t looper = 31;     // module mask 5
}

/** One record per effect of the patch, in module order (second halves of two-slot effects are
    skipped): an empty module gives the bypass record, an effect that no record knows the invalid
    record, so the list stays aligned with `modules`. */
std::vector<KfxEffect*> getPatchEffects (const DevicePatch& patch, const PatchEffectSources& sources);

/** As getPatchEffects, looking only among the installed effects: never adds a record to the list. */
std::vector<KfxEffect*> getInstalledPatchEffects (const DevicePatch& patch, const PatchEffectSources& sources);

/** The effects of the patch's chain: its module entries that are not second halves. (`modules` may
    hold more records, left from an earlier parse.) */
size_t chainModuleCount (const DevicePatch& patch);

/** For each effect id of the patch, the first effect of the model's list with that id; ids that
    the model does not offer are skipped. Empty without a model list. */
std::vector<KfxEffect*> getPatchEffectsFromModel (const DevicePatch& patch, const KfxEffectList* modelEffects);

/** Appends to `requiredEffectIds` the id of each effect of the model's list that the patch uses and
    the pedal has not installed (read under each record's lock). */
void appendMissingEffectIds (DevicePatch& patch, const KfxEffectList* modelEffects);

/** The module whose slots cover `slot`, counted on the patch's modules; `slot` itself when none
    does. */
uint8_t slotToModule (const DevicePatch& patch, uint8_t slot);

/** `slot` is the second unit of a two-slot effect (its entry has id 1 and follows a unit): its
    switch is the module's `onSecondHalf`, and the effect's first unit is `slot` - 1. */
bool isSecondHalfSlot (const DevicePatch& patch, uint8_t slot);

// Module numbers are module entries 0..8; anything above 8 stands for patch-wide values.
bool testModuleMask (uint8_t module, uint32_t mask);
bool isModuleEmpty (const DevicePatch& patch, uint8_t module);
bool isMaskedModule (const DevicePatch& patch, uint8_t module, uint8_t kind);

/** The effect at `slot` is of the restricted category and may not be replaced by another one. The
    effect is looked up among the installed effects only. */
bool isRestrictedModuleActive (const DevicePatch& patch, uint8_t slot, const PatchEffectSources& sources,
                               PlacementFlags flags);

/** A further effect of the restricted category may not be placed. */
bool restrictedModulesBlocked (const DevicePatch& patch, PlacementFlags flags);
