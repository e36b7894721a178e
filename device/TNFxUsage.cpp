#include "device/TN.h"

// How often the patches use each installed effect, and what each patch needs that the pedal lacks.
// The use counts are taken against the installed effects; the compatibility test against the
// connected model's server list is not done here yet.
void TN::countFxUsage (bool checkCompatibility)
{
    (void) checkCompatibility;

    const auto isEffect = [] (uint32_t id) { return id != 0 && id != 1; }; // 0 empty, 1 a second half
    const auto installed = installedEffects.snapshot();

    {
        // The store's lock, which the look-ups take, comes after patchMutex and never before it.
        const std::scoped_lock lock (patchMutex);
        for (auto* effect : installed)
        {
            uint32_t uses = 0;
            for (const auto& patch : patchTable.patches)
                for (const auto id : patch.effectIds)
                    uses += isEffect (id) && id == effect->effectId ? 1 : 0;
            effect->useCount = uses;
        }

        for (auto& patch : patchTable.patches)
        {
            patch.requiredEffectIds.clear();
            for (const auto id : patch.effectIds)
                if (isEffect (id) && installedEffects.getById (id) == nullptr)
                    patch.requiredEffectIds.push_back (id);
        }
    }

    callAsync ([] (TonvaraDeviceDelegate*& listener) { listener->deviceContentsChanged(); });
}
