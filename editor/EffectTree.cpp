/*
 * Sorts the installed effects into a two-level ValueTree, categories above types, that list models
 * can show by row number. The top byte of an effect id picks the category and the lower 24 bits
 * give the order inside it. build makes the tree, find turns an id back into a pair of rows, and
 * idOf is the one way to read an id from a type node.
 */
#include "editor/EffectTree.h"

#include "online/KfxEffect.h"

#include <cmath>

namespace EffectTree
{
    namespace
    {
        // The key is the text of a top byte of 0, so an installed effect with such an id joins
        // this category and does not open a second one.
        const juce::Identifier bypassCategory { "0" };
        const juce::Identifier bypassType { "Bypass" };
        constexpr uint32_t lowBitsMask = 0xFFFFFF;

        struct ByLowBits
        {
            static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
            {
                const uint32_t x = idOf (a) & lowBitsMask, y = idOf (b) & lowBitsMask;
                return x < y ? -1 : (x > y ? 1 : 0);
            }
        };

        // Falls back from display name to base name to the id in hex, such as 0x0200000A. The
        // result must not be empty because build also makes a juce::Identifier of it.
        juce::String typeNameOf (const KfxEffect& effect, uint32_t id)
        {
            auto name = juce::String::fromUTF8 (effect.getDisplayName (true).c_str());
            if (name.isEmpty())
                name = juce::String::fromUTF8 (effect.getBaseName().c_str()).trim();
            if (name.isEmpty())
                name = "0x" + juce::String::toHexString (int (id)).paddedLeft ('0', 8).toUpperCase();
            return name;
        }
    }

    // A var has no unsigned 32-bit type, so ids are stored as int; casting back restores those
    // with the top bit set. A node without the property reads as 0, the id of Bypass.
    uint32_t idOf (const juce::ValueTree& type)
    {
        return uint32_t (int (type[effectId]));
    }

    // The percentage is cut off, not rounded: a load of 2 on a capacity of 3 shows 66%. The second
    // finite check catches a product that overflows float.
    juce::String loadText (float dspLoad, uint32_t capacity)
    {
        if (capacity == 0 || ! std::isfinite (dspLoad))
            return "0%";
        const float percent = dspLoad / float (capacity) * 100.0f;
        const auto whole = std::isfinite (percent) ? juce::int64 (std::trunc (percent)) : 0;
        return juce::String (whole) + "%";
    }

    juce::ValueTree build (const Source& source)
    {
        juce::ValueTree root (rootType);
        juce::ValueTree bypass (bypassCategory);
        bypass.setProperty (name, "BYPASS", nullptr);
        juce::ValueTree bypassEntry (bypassType);
        bypassEntry.setProperty (name, "Bypass", nullptr);
        bypassEntry.setProperty (effectId, 0, nullptr);
        bypassEntry.setProperty (enabled, true, nullptr);
        bypass.appendChild (bypassEntry, nullptr);
        root.appendChild (bypass, nullptr);

        // Categories keep the order in which their first effect turns up, after BYPASS at row 0,
        // and take their name from that effect.
        for (const auto* effect : source.installedEffects)
        {
            if (effect == nullptr)
                continue;
            struct Fields { uint32_t installState, id; std::string category; float load; };
            const auto fields = effect->read ([] (const KfxEffectFields& f)
            {
                return Fields { f.installState, f.effectId, f.categoryName, f.dspLoad };
            });
            if (fields.installState != KfxInstallState::installed)
                continue;
            // An id of 0x03000010 goes under the key "3".
            const juce::Identifier key (juce::String (fields.id >> 24));
            auto category = root.getChildWithName (key);
            if (! category.isValid())
            {
                category = juce::ValueTree (key);
                root.appendChild (category, nullptr);
            }
            if (! category.hasProperty (name))
                category.setProperty (name, juce::String::fromUTF8 (fields.category.c_str()), nullptr);

            const auto typeName = typeNameOf (*effect, fields.id);
            juce::ValueTree type { juce::Identifier (typeName) };
            type.setProperty (name, typeName, nullptr);
            type.setProperty (load, loadText (fields.load, source.dspCapacity), nullptr);
            type.setProperty (effectId, int (fields.id), nullptr);
            // Whether a type may be placed is asked once, here, and stays fixed in the tree.
            // Without a canPlace function every installed effect is disabled.
            type.setProperty (enabled, source.canPlace != nullptr && source.canPlace (fields.id), nullptr);
            category.appendChild (type, nullptr);
        }

        ByLowBits order;
        // A ValueTree copy refers to the same node, so sorting the loop variable sorts the tree
        // itself. The last argument keeps effects with equal low bits in installation-list order.
        for (auto category : root)
            category.sort (order, nullptr, true);
        return root;
    }

    // Returns the first match. An unknown id gives the same pair as id 0, the Bypass row that
    // build puts first.
    std::pair<int, int> find (const juce::ValueTree& root, uint32_t id)
    {
        for (int c = 0; c < root.getNumChildren(); ++c)
        {
            const auto category = root.getChild (c);
            for (int t = 0; t < category.getNumChildren(); ++t)
                if (idOf (category.getChild (t)) == id)
                    return { c, t };
        }
        return { 0, 0 };
    }
}
