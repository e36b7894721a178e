/*
 * Checks the bytes of the block that carries a patch image to the pedal: its place and size, the
 * image padded to the chunk size and packed into seven-bit bytes, and a checksum. One test
 * compares a whole block with fixed bytes; the others cover the form without a place, zero
 * divisors and images that must be refused.
 */
#include "device/PatchTransferBlock.h"

#include "PatchTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using sim::Bytes;

namespace
{
    // Twenty bytes, as the fifth one (0x14) says. Several have the top bit set, so the packing has
    // something to move.
    const Bytes fixedImage { 0x50, 0x54, 0x43, 0x46, 0x14, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x01, 0x7F,
                             0xC3, 0x00, 0x9A, 0x10, 0xEE, 0x55, 0xAA, 0x05 };

    DevicePatch patchWithImage (const Bytes& bytes, uint32_t number)
    {
        DevicePatch patch;
        patch.number = number;
        patch.image = std::make_shared<const juce::MemoryBlock> (bytes.data(), bytes.size());
        return patch;
    }

    PatchTable layout (uint16_t perBank, uint16_t perGroup, uint16_t chunkSize)
    {
        PatchTable table;
        table.patchesPerBank = perBank;
        table.patchesPerGroup = perGroup;
        table.transferChunkSize = chunkSize;
        return table;
    }
}

TEST (PatchTransferBlock, MatchesAFixedVector)
{
    // Patch 13 of 10 per bank and 5 per group: bank 1, group 0, position 3. The image is padded to
    // 24 bytes; its checksum is 0xD42A58C7 (the bitwise complement of the common CRC-32).
    std::vector<uint8_t> out;
    ASSERT_TRUE (PatchTransferBlock::append (out, patchWithImage (fixedImage, 13), layout (10, 5, 24)));
    // Each packed group starts with the top bits of up to seven bytes, the first byte's in bit 6.
    // In the second group 0x80, 0xFF and 0xC3 stand at places 1, 2 and 5, which sets bits 5, 4 and
    // 1: 0x32. The checksum goes out seven bits at a time, lowest first: 0xC7 gives 0x47, and the
    // last byte holds the top four bits, 0x0D.
    EXPECT_EQ (out, (std::vector<uint8_t> {
                        0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x18, 0x00,                   // bank, group, position, size
                        0x00, 0x50, 0x54, 0x43, 0x46, 0x14, 0x00, 0x00,                   // packed image
                        0x32, 0x00, 0x00, 0x7F, 0x01, 0x7F, 0x43, 0x00,
                        0x54, 0x1A, 0x10, 0x6E, 0x55, 0x2A, 0x05, 0x00,
                        0x00, 0x00, 0x00, 0x00,
                        0x47, 0x31, 0x29, 0x21, 0x0D }));                                 // CRC
}

TEST (PatchTransferBlock, TheSelectBlockIsThePackedImageAndItsChecksumAlone)
{
    std::vector<uint8_t> full, select { 0xAB };
    ASSERT_TRUE (PatchTransferBlock::append (full, patchWithImage (fixedImage, 0), layout (10, 5, 24)));
    ASSERT_TRUE (PatchTransferBlock::appendPackedImage (select, patchWithImage (fixedImage, 0), 24));
    EXPECT_EQ (select.front(), 0xAB); // appended, not replaced
    // The first 8 bytes of the full block are bank, group, position and size; the rest must be
    // identical.
    EXPECT_EQ (std::vector<uint8_t> (select.begin() + 1, select.end()), std::vector<uint8_t> (full.begin() + 8, full.end()));
}

TEST (PatchTransferBlock, AZeroDivisorSendsPlaceZero)
{
    std::vector<uint8_t> out;
    ASSERT_TRUE (PatchTransferBlock::append (out, patchWithImage (fixedImage, 13), layout (0, 0, 24)));
    // Patch 13 is still sent, but bank, group and position are all 0. The size keeps its value.
    EXPECT_EQ (std::vector<uint8_t> (out.begin(), out.begin() + 8), (std::vector<uint8_t> { 0, 0, 0, 0, 0, 0, 0x18, 0 }));
}

TEST (PatchTransferBlock, AnImageThatCannotBeSentWholeIsRefused)
{
    struct Case { const char* what; DevicePatch patch; uint16_t chunkSize; };
    const Case cases[] = {
        { "no image", DevicePatch {}, 24 },
        { "no chunk size reported", patchWithImage (fixedImage, 0), 0 },
        { "image longer than the chunk", patchWithImage (fixedImage, 0), 19 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The two bytes already there must survive a refusal, so nothing may be appended before
        // the checks have passed.
        std::vector<uint8_t> out { 1, 2 };
        EXPECT_FALSE (PatchTransferBlock::append (out, c.patch, layout (10, 5, c.chunkSize)));
        EXPECT_FALSE (PatchTransferBlock::appendPackedImage (out, c.patch, c.chunkSize));
        EXPECT_EQ (out, (std::vector<uint8_t> { 1, 2 }));
    }

    std::vector<uint8_t> exact;
    EXPECT_TRUE (PatchTransferBlock::appendPackedImage (exact, patchWithImage (fixedImage, 0), 20));
    // A chunk size equal to the image length is accepted. The 20 bytes form groups of 7, 7 and 6,
    // which adds 3 bytes of top bits, and the checksum adds 5.
    EXPECT_EQ (exact.size(), 20u + 3u + 5u);
}
