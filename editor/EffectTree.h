#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <vector>

struct KfxEffect;

// The chooser's tree of the installed effects, built once when it opens: "Effects", holding the
// categories (the bypass category "0" first, then in order of first appearance), each holding its
// types sorted by the low 24 bits of their ids.
namespace EffectTree
{
    inline const juce::Identifier rootType { "Effects" };
    inline const juce::Identifier name { "name" };
    inline const juce::Identifier effectId { "effectId" };
    inline const juce::Identifier enabled { "enabled" };
    inline const juce::Identifier load { "load" };

    // What the tree is built from.
    struct Source
    {
        std::vector<KfxEffect*> installedEffects; // in the model's order
        uint32_t dspCapacity = 0;
        std::function<bool (uint32_t effectId)> canPlace; // on the chooser's unit
    };

    juce::ValueTree build (const Source& source);

    // The load text: the effect's load as a whole percentage of the capacity, truncated; "0%"
    // for a capacity of 0 or a load that is not a number.
    juce::String loadText (float dspLoad, uint32_t capacity);

    // An id stored in the tree (a 32-bit int property), read back unsigned.
    uint32_t idOf (const juce::ValueTree& type);

    // The category and the row of the first type with that id; (0, 0), the bypass type, when none.
    std::pair<int, int> find (const juce::ValueTree& root, uint32_t effectId);
}
