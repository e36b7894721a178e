/*
 * Turns a flat list of effect records into a tree of root, categories and effects, and answers
 * questions about its nodes. The build copies what it needs from each record, sorts by name,
 * groups by category and then orders the categories by number. Install states live on the nodes as
 * flags that setStateFlags can rewrite at any later time. Changes made here bypass the undo
 * history, as they pass no undo manager.
 */
#include "library/EffectPoolTree.h"

#include "online/KfxEffect.h"

#include <algorithm>
#include <string>

namespace EffectPoolTree
{
    namespace
    {
        juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

        // What the tree shows of one record, read under the record's lock.
        struct Shown
        {
            std::string displayName; // the raw field: the sort key
            std::string name;        // the display name, trimmed
            std::string category;
            uint32_t effectId;
            uint32_t installState;
        };

        juce::ValueTree makeEffectNode (const Shown& effect)
        {
            juce::ValueTree node (effectType);
            node.setProperty (nameProperty, text (effect.name), nullptr);
            // Stored as 64 bits because an id such as 0xFF000001 would turn negative in a signed
            // 32-bit integer.
            node.setProperty (idProperty, static_cast<juce::int64> (effect.effectId), nullptr);
            setStateFlags (node, effect.installState);
            return node;
        }
    }

    juce::ValueTree build (const std::vector<KfxEffect*>& effects, uint32_t deviceId)
    {
        // Sorting and grouping work on copies, so no record is locked meanwhile and a sort key
        // cannot change halfway.
        std::vector<Shown> sorted;
        sorted.reserve (effects.size());
        for (const auto* effect : effects)
            if (effect != nullptr)
                sorted.push_back (effect->read ([] (const KfxEffectFields& f)
                {
                    return Shown { f.displayName, f.getDisplayName (true), f.categoryName, f.effectId, f.installState };
                }));
        // std::string compares its bytes as unsigned characters: byte order.
        std::sort (sorted.begin(), sorted.end(), [] (const Shown& a, const Shown& b) { return a.displayName < b.displayName; });

        struct Category
        {
            std::string name;
            uint32_t number;
            juce::ValueTree node;
        };
        std::vector<Category> categories;

        for (const auto& effect : sorted)
        {
            // Records without a category are gathered under one common name.
            const auto name = effect.category.empty() ? unknownCategory.toStdString() : effect.category;
            auto found = std::find_if (categories.begin(), categories.end(), [&] (const Category& c) { return c.name == name; });
            if (found == categories.end())
            {
                // The top byte of the id orders the categories: 0x03000012 gives 3. Groups are
                // formed by name, and the number comes from the first effect met in each.
                const auto number = effect.effectId >> 24;
                juce::ValueTree node { juce::Identifier (text (name)) };
                node.setProperty (nameProperty, text (name), nullptr);
                node.setProperty (idProperty, static_cast<juce::int64> (number), nullptr);
                categories.push_back ({ name, number, node });
                // The insertion may have moved the vector's storage, so the iterator has to be
                // taken again.
                found = categories.end() - 1;
            }
            // Effects arrive in sorted order, so appending keeps each category sorted.
            found->node.appendChild (makeEffectNode (effect), nullptr);
        }

        std::sort (categories.begin(), categories.end(), [] (const Category& a, const Category& b) { return a.number < b.number; });

        juce::ValueTree root (rootType);
        root.setProperty (nameProperty, juce::String (deviceId), nullptr);
        for (auto& category : categories)
            root.appendChild (category.node, nullptr);
        return root;
    }

    void setStateFlags (juce::ValueTree& node, uint32_t installState)
    {
        // A flag counts by being present; its value is not looked at. A node going from
        // notInstalled to removed loses newFlag and gains deletedFlag, and a state outside this
        // table clears all three.
        const std::pair<const juce::Identifier*, uint32_t> flags[] = {
            { &deletedFlag, KfxInstallState::removed },
            { &newFlag, KfxInstallState::notInstalled },
            { &incompatibleFlag, KfxInstallState::incompatible },
        };
        for (const auto& [flag, state] : flags)
        {
            if (installState == state)
            {
                if (! node.hasProperty (*flag))
                    node.setProperty (*flag, 1, nullptr);
            }
            else if (node.hasProperty (*flag))
            {
                node.removeProperty (*flag, nullptr);
            }
        }
    }

    // An effect has a category and a root above it, whereas a category has only the root. An
    // effect taken out of its category therefore no longer counts as one.
    bool isEffectNode (const juce::ValueTree& node)
    {
        // By depth too: a category's type is its name, which may be "effect".
        return node.hasType (effectType) && node.getParent().getParent().isValid();
    }

    std::optional<uint32_t> effectIdOf (const juce::ValueTree& node)
    {
        if (! isEffectNode (node) || ! node.hasProperty (idProperty))
            return std::nullopt;
        const auto value = static_cast<juce::int64> (node[idProperty]);
        // Anything that does not fit 32 bits unsigned is refused, since the cast below would
        // silently cut it to some other id.
        if (value < 0 || value > 0xFFFFFFFFll)
            return std::nullopt;
        return static_cast<uint32_t> (value);
    }

    // Looks at direct children only, so it gives a useful answer for a category but not for the
    // root.
    bool hasNewChild (const juce::ValueTree& node)
    {
        for (const auto& child : node)
            if (child.hasProperty (newFlag))
                return true;
        return false;
    }
}
