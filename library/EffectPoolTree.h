#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>
#include <vector>

struct KfxEffect;

// The Effect Pool's tree of the modules a server model offers: a "root" node, one node per category
// (its type is the category's name), and below each the "effect" nodes of that category. Effect
// ids are stored as 64-bit numbers, so that every unsigned 32-bit id keeps its value.
namespace EffectPoolTree
{
    inline const juce::Identifier rootType { "root" };
    inline const juce::Identifier effectType { "effect" };
    inline const juce::Identifier nameProperty { "name" };
    inline const juce::Identifier idProperty { "id" };
    inline const juce::Identifier deletedFlag { "deleted" };
    inline const juce::Identifier newFlag { "new" };
    inline const juce::Identifier incompatibleFlag { "incompatible" };

    // The category under which records without a category name are shown.
    inline const juce::String unknownCategory { "<unknown>" };

    // The tree of the records: categories by their number, the effects of each by their display-name
    // field in byte order (records without one first).
    juce::ValueTree build (const std::vector<KfxEffect*>& effects, uint32_t deviceId);

    // Sets the flag of the install state and removes the others (without undo); only what changes
    // is touched.
    void setStateFlags (juce::ValueTree& node, uint32_t installState);

    // An "effect" node below a category of a root.
    bool isEffectNode (const juce::ValueTree& node);
    // The effect id of an effect node; nothing for any other node.
    std::optional<uint32_t> effectIdOf (const juce::ValueTree& node);
    // Whether a child of the node carries the "new" flag.
    bool hasNewChild (const juce::ValueTree& node);
}
