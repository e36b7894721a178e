#include "device/TN.h"

#include "device/PatchPredicates.h"

// The effect chain of the editing patch as the pedal counts it: module numbers and slot positions.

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
