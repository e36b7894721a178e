/*
 * Checks the packing of integers into consecutive bit fields and back. Fields start at bit 0 of
 * byte 0 and run on across byte borders, low bits first. Packing ORs into its target, so a buffer
 * must be zeroed beforehand, and both directions refuse widths or sizes that do not fit.
 */
#include "link/BitPacking.h"
#include "link/Constants.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;
}

TEST (PackBits, LaysFieldsEndToEndFromBitZero)
{
    struct Case
    {
        std::vector<int> widths;
        std::vector<uint32_t> values;
        Bytes expected;
    };
    // First case: 0x1FF takes bits 0 to 8, filling byte 0 and bit 0 of byte 1. The value 1 starts
    // at bit 9, which makes byte 1 0x01 | 0x02 = 0x03. 0xA starts at bit 16 and is byte 2.
    const std::vector<Case> cases {
        { { 9, 7, 4 }, { 0x1FF, 1, 0xA }, { 0xFF, 0x03, 0x0A } },
        { { 4, 4 }, { 3, 5 }, { 0x53 } },
        { { 4, 4 }, { 0xF3, 0xF5 }, { 0x53 } },                         // values cut to their width
        { { 3, 29 }, { 0, 0x1FFFFFFF }, { 0xF8, 0xFF, 0xFF, 0xFF } },    // a wide field at a shift keeps every bit
        { { 1, 32 }, { 1, 0xFFFFFFFF }, { 0xFF, 0xFF, 0xFF, 0xFF, 0x01 } },
        { { 0, 8 }, { 0xFF, 0x12 }, { 0x12 } },
    };
    for (const auto& c : cases)
    {
        Bytes out (c.expected.size(), 0);
        ASSERT_TRUE (packBits (out.data(), out.size(), c.values.data(), static_cast<uint32_t> (c.values.size()), c.widths));
        EXPECT_EQ (out, c.expected);
        // A field of width 0 takes no bits but still counts, so the last case unpacks to two
        // values.
        EXPECT_EQ (unpackBits (out.data(), out.size(), c.widths).size(), c.values.size());
    }
}

TEST (PackBits, RoundTripsThePatchTables)
{
    for (const auto* widths : { &patchParamBitWidths, &bitWidthTable21 })
    {
        std::vector<uint32_t> values;
        // Gives each field a different bit pattern, cut to its width so that it can come back
        // unchanged. The 64-bit 1ull keeps the shift defined for a width of 32.
        for (size_t i = 0; i < widths->size(); ++i)
            values.push_back (static_cast<uint32_t> ((0x9E3779B9u * (i + 1)) & ((1ull << (*widths)[i]) - 1)));
        Bytes out;
        ASSERT_TRUE (packBits (out, values.data(), static_cast<uint32_t> (values.size()), *widths));
        EXPECT_EQ (out.size(), bitFieldBytes (*widths, static_cast<uint32_t> (widths->size())));
        EXPECT_EQ (unpackBits (out.data(), out.size(), *widths), values);
    }
    // Bits are rounded up to whole bytes: 86 need 11 bytes (88 bits) and 189 need 24 (192 bits).
    EXPECT_EQ (bitFieldBytes (patchParamBitWidths, 12), 11u); // 86 bits
    EXPECT_EQ (bitFieldBytes (bitWidthTable21, 21), 24u);    // 189 bits
}

TEST (PackBits, RefusesWhatDoesNotFitAndWritesNothing)
{
    const std::vector<uint32_t> values { 1, 2, 3 };
    Bytes out (2, 0);
    EXPECT_FALSE (packBits (out.data(), out.size(), values.data(), 3, { 8, 8, 1 })); // 17 bits into 2 bytes
    EXPECT_FALSE (packBits (out.data(), out.size(), values.data(), 3, { 4, 4 }));    // fewer widths than values
    EXPECT_FALSE (packBits (out.data(), out.size(), values.data(), 2, { 4, -1 }));
    EXPECT_FALSE (packBits (out.data(), out.size(), values.data(), 2, { 4, 33 }));
    EXPECT_FALSE (packBits (nullptr, 0, values.data(), 1, { 4 }));
    // The one buffer serves the refused calls above, so a partial write by one of them would show
    // here.
    EXPECT_EQ (out, (Bytes { 0, 0 }));
    EXPECT_TRUE (packBits (out.data(), out.size(), values.data(), 0, {}));

    // ORs into what is there
    Bytes ored { 0x80 };
    // The value 1 in four bits sets bit 0, and the 0x80 already there stays: 0x80 | 0x01 = 0x81.
    ASSERT_TRUE (packBits (ored.data(), ored.size(), values.data(), 1, { 4 }));
    EXPECT_EQ (ored, (Bytes { 0x81 }));

    // Unpacking reports refusal as an empty vector: 9 bits are asked of one byte, then a 40-bit
    // field, more than a uint32_t holds and more than the 16 bits present.
    EXPECT_TRUE (unpackBits (out.data(), 1, { 8, 1 }).empty());
    EXPECT_TRUE (unpackBits (out.data(), out.size(), { 40 }).empty());
}
