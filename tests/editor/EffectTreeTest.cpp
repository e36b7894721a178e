/*
 * Checks the tree that the chooser's lists are made from: a root with one node per category,
 * bypass first, and the types of each category below it. The Effects helper owns the effect
 * records and lends them to a Source, from which build makes the tree; the tests then read names,
 * order, loads and enabled marks, and look up positions by id.
 */
#include "editor/EffectTree.h"
#include "online/KfxEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    struct Effects
    {
        KfxEffect& add (uint32_t id, const std::string& name, const std::string& category, float load = 10.0f,
                        uint32_t state = KfxInstallState::installed)
        {
            // Each record has its own allocation, so the reference returned here and the pointers
            // in a Source stay valid when the vector grows.
            auto& effect = *records.emplace_back (std::make_unique<KfxEffect>());
            effect.effectId = id;
            effect.displayName = name;
            effect.fileName = name + ".KF2";
            effect.categoryName = category;
            effect.dspLoad = load;
            effect.installState = state;
            return effect;
        }

        // Lends plain pointers, so the Effects object has to outlive the Source. With the default
        // capacity of 100 a load reads directly as its percentage.
        EffectTree::Source source (uint32_t capacity = 100, std::function<bool (uint32_t)> canPlace = [] (uint32_t) { return true; })
        {
            EffectTree::Source s;
            for (auto& r : records)
                s.installedEffects.push_back (r.get());
            s.dspCapacity = capacity;
            s.canPlace = std::move (canPlace);
            return s;
        }

        std::vector<std::unique_ptr<KfxEffect>> records;
    };

    std::vector<juce::String> names (const juce::ValueTree& node)
    {
        std::vector<juce::String> result;
        for (const auto& child : node)
            result.push_back (child[EffectTree::name].toString());
        return result;
    }
}

TEST (EffectTree, BypassFirstThenCategoriesInOrderOfAppearanceTypesByLowBits)
{
    Effects effects;
    // Category 3 comes first here and so stays ahead of category 1; its name is also taken from
    // this effect, not from the later one with another name. Within it 03 sorts before 20, so
    // Delay A leads.
    effects.add (0x03000020, "Delay B", "DELAY");
    effects.add (0x01000005, "Comp", "DYNAMICS");
    effects.add (0x03000003, "Delay A", "DELAY (other name)");
    effects.add (0x00000002, "Zero", "NONE");
    // Its low bits would put it ahead of Comp if removed effects were let in.
    effects.add (0x01000001, "Gone", "DYNAMICS", 1.0f, KfxInstallState::removed);
    effects.add (0xF3000007, "High", "HIGH");
    effects.add (0xF3000001, "High first", "HIGH");

    const auto root = EffectTree::build (effects.source());
    EXPECT_EQ (root.getType().toString(), "Effects");
    EXPECT_EQ (names (root), (std::vector<juce::String> { "BYPASS", "DELAY", "DYNAMICS", "HIGH" }));
    EXPECT_EQ (root.getChild (0).getType().toString(), "0");
    EXPECT_EQ (root.getChild (1).getType().toString(), "3");
    // The top byte F3 read as a signed byte would give -13.
    EXPECT_EQ (root.getChild (3).getType().toString(), "243") << "category numbers are unsigned";

    EXPECT_EQ (names (root.getChild (0)), (std::vector<juce::String> { "Bypass", "Zero" })) << "category 0 joins bypass";
    EXPECT_EQ (names (root.getChild (1)), (std::vector<juce::String> { "Delay A", "Delay B" }));
    EXPECT_EQ (names (root.getChild (2)), std::vector<juce::String> { "Comp" }) << "only effects on the pedal";
    EXPECT_EQ (names (root.getChild (3)), (std::vector<juce::String> { "High first", "High" }));
    EXPECT_EQ (EffectTree::idOf (root.getChild (3).getChild (1)), 0xF3000007u);
    EXPECT_FALSE (root.getChild (0).getChild (0).hasProperty (EffectTree::load));

    // The pair is the category's row, then the type's row within it.
    EXPECT_EQ (EffectTree::find (root, 0xF3000007), std::make_pair (3, 1));
    EXPECT_EQ (EffectTree::find (root, 0x03000003), std::make_pair (1, 0));
    EXPECT_EQ (EffectTree::find (root, 0x12345678), std::make_pair (0, 0)) << "unknown: the bypass type";
}

TEST (EffectTree, LoadsEnabledMarksAndNames)
{
    EXPECT_EQ (EffectTree::loadText (12.5f, 50), "25%");
    // Cut down, not rounded, which would give 1%.
    EXPECT_EQ (EffectTree::loadText (0.99f, 100), "0%");
    EXPECT_EQ (EffectTree::loadText (30.0f, 0), "0%") << "no capacity reported";
    // Converting NaN to an integer is undefined in C++, so it has to be caught before that.
    EXPECT_EQ (EffectTree::loadText (std::numeric_limits<float>::quiet_NaN(), 100), "0%");

    Effects effects;
    effects.add (0x01000001, "Allowed", "A");
    effects.add (0x01000002, "Refused", "A");
    // A name of nothing but spaces counts as empty. The file name is replaced through the returned
    // reference, since add would make it from the blank name.
    effects.add (0x01000003, "  ", "A").fileName = "FALLBACK.KF2";
    const auto root = EffectTree::build (effects.source (100, [] (uint32_t id) { return id != 0x01000002; }));
    // Child 0 is the bypass category, present even though no effect here belongs to it.
    const auto category = root.getChild (1);
    EXPECT_TRUE (bool (category.getChild (0)[EffectTree::enabled]));
    EXPECT_FALSE (bool (category.getChild (1)[EffectTree::enabled]));
    EXPECT_EQ (category.getChild (2)[EffectTree::name].toString(), "FALLBACK") << "an empty name: the file's base name";
    EXPECT_EQ (category.getChild (0)[EffectTree::load].toString(), "10%");
}
