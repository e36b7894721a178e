/*
 * Checks that a list of bit widths works as a reader for packed fields. One test uses bytes worked
 * out by hand, one undoes packBits on random values, and one covers refused input. byteSize gives
 * the buffer length that read needs.
 */
#include "device/PatchBitLayout.h"
#include "link/BitPacking.h"
#include "link/Constants.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST (PatchBitLayout, ReadsFieldsLeastSignificantBitFirst)
{
    const PatchBitLayout layout ({ 9, 7, 4 });
    EXPECT_EQ (layout.byteSize(), 3u);
    // The 20 bits round up to 3 bytes. The first field takes 0xFF and bit 0 of 0x03, the second
    // the rest of 0x03, which is 1, and the third the low half of 0x0A.
    const uint8_t bytes[] = { 0xFF, 0x03, 0x0A };
    uint32_t out[3] = {};
    ASSERT_TRUE (layout.read (bytes, sizeof (bytes), out));
    EXPECT_EQ (out[0], 0x1FFu);
    EXPECT_EQ (out[1], 1u);
    EXPECT_EQ (out[2], 0xAu);
}

TEST (PatchBitLayout, ReadsBackWhatPackBitsWrote)
{
    std::mt19937 random (7);
    for (const auto* widths : { &bitWidthTable21, &patchParamBitWidths })
    {
        const PatchBitLayout layout (*widths);
        for (int round = 0; round < 50; ++round)
        {
            std::vector<uint32_t> values (widths->size());
            // The shift is done in 64 bits because shifting a 32-bit 1 by 32 would be undefined.
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = uint32_t (random()) & uint32_t ((uint64_t (1) << (*widths)[i]) - 1);

            std::vector<uint8_t> bytes (layout.byteSize(), 0);
            ASSERT_TRUE (packBits (bytes.data(), bytes.size(), values.data(), uint32_t (values.size()), *widths));
            std::vector<uint32_t> read (values.size());
            ASSERT_TRUE (layout.read (bytes.data(), bytes.size(), read.data()));
            EXPECT_EQ (read, values);
        }
    }
}

TEST (PatchBitLayout, RefusesTooFewBytesAndBadWidths)
{
    const PatchBitLayout layout (bitWidthTable21);
    EXPECT_EQ (layout.byteSize(), 24u);
    const std::vector<uint8_t> bytes (23, 0xFF);
    std::vector<uint32_t> out (21, 7);
    EXPECT_FALSE (layout.read (bytes.data(), bytes.size(), out.data()));
    EXPECT_EQ (out, std::vector<uint32_t> (21, 7));

    const PatchBitLayout tooWide ({ 33 });
    // Five bytes can hold 33 bits, so the refusal comes from the width alone.
    const uint8_t five[5] = {};
    EXPECT_FALSE (tooWide.read (five, sizeof (five), out.data()));

    const PatchBitLayout full ({ 32, 32 });
    const uint8_t ones[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0x80 };
    ASSERT_TRUE (full.read (ones, sizeof (ones), out.data()));
    EXPECT_EQ (out[0], 0xFFFFFFFFu);
    EXPECT_EQ (out[1], 0x80000001u);
}
