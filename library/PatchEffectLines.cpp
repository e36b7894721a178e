/*
 * Walks the pedal's slots and the effect records side by side and writes a line for each slot.
 */
#include "library/PatchEffectLines.h"

juce::String patchEffectLines (const DevicePatch& patch, const std::vector<KfxEffect*>& effects, int slotCount)
{
    juce::String lines;
    const auto emptySlot = [&lines] (int slot) { lines << "(" << (slot + 1) << ")\n"; };

    size_t i = 0;
    // The two counters part at a two-slot effect: slot moves by two, i by one. If effect 0 fills
    // slots 0 and 1, effect 1 stands at slot 2.
    for (int slot = 0; slot < slotCount; ++slot, ++i)
    {
        if (i >= effects.size() || effects[i] == nullptr)
        {
            emptySlot (slot);
            continue;
        }

        const auto name = juce::String::fromUTF8 (effects[i]->getDisplayName (true).c_str());
        if (effects[i]->effectId != 0)
            lines << name << "\n";
        else
            emptySlot (slot);

        if (i < patch.modules.size() && patch.modules[i].extraSlots != 0)
        {
            lines << "(" << name << ")\n";
            ++slot;
        }
    }
    return lines;
}
