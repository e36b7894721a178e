/*
 * Converts between the simulator's byte vectors and JUCE memory blocks, and compares two patch
 * records field by field, for the tests that parse and write patch images. The conversions copy
 * the bytes, so a result does not depend on the life of its source.
 */
#pragma once

#include "device/DevicePatch.h"
#include "sim/PatchImageBuilder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>


constexpr auto english = PatchTextLanguage::English;
constexpr auto japanese = PatchTextLanguage::Japanese;

inline juce::MemoryBlock toBlock (const sim::Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

inline sim::Bytes blockBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return sim::Bytes (data, data + block.getSize());
}

/* A patch without an image gives an empty vector, so callers need no null check. */
inline sim::Bytes imageBytes (const DevicePatch& patch)
{
    return patch.image != nullptr ? blockBytes (*patch.image) : sim::Bytes {};
}

/** Every field of the two records is the same, and they hold the same image block. */
inline void expectSamePatch (const DevicePatch& actual, const DevicePatch& expected)
{
    EXPECT_EQ (actual.number, expected.number);
    EXPECT_EQ (actual.modified, expected.modified);
    EXPECT_EQ (actual.moduleCount, expected.moduleCount);
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.comment, expected.comment);
    EXPECT_EQ (actual.requiredEffectIds, expected.requiredEffectIds);
    EXPECT_EQ (actual.effectIds, expected.effectIds);
    /* A size mismatch leaves this function at once, because the loop indexes both vectors with the
       same i. The caller's test goes on. */
    ASSERT_EQ (actual.modules.size(), expected.modules.size());
    for (size_t i = 0; i < actual.modules.size(); ++i)
    {
        EXPECT_EQ (actual.modules[i].on, expected.modules[i].on) << "module " << i;
        EXPECT_EQ (actual.modules[i].onSecondHalf, expected.modules[i].onSecondHalf) << "module " << i;
        EXPECT_EQ (actual.modules[i].extraSlots, expected.modules[i].extraSlots) << "module " << i;
        EXPECT_EQ (actual.modules[i].effectId, expected.modules[i].effectId) << "module " << i;
        EXPECT_EQ (actual.modules[i].params, expected.modules[i].params) << "module " << i;
    }
    EXPECT_EQ (actual.values, expected.values);
    EXPECT_TRUE (actual.compatibility == expected.compatibility);
    EXPECT_EQ (actual.incompatible, expected.incompatible);
    /* Compares the pointers, not the bytes: two patches parsed separately from equal bytes do not
       match here. */
    EXPECT_EQ (actual.image, expected.image);
}
