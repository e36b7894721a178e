/*
 * Tests the packing of 8-bit data into 7-bit bytes and the checksum that goes with it. Each group
 * of up to seven data bytes is preceded by a header byte holding their top bits. The pack and
 * unpack helpers surround the library calls with guard bytes and length checks, so each test that
 * uses them also checks for writes past the end. Later tests compare the combined checksum and
 * packing functions with the separate ones.
 */
#include "link/Crc32.h"
#include "link/SevenBitPacking.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    Bytes pack (const Bytes& data)
    {
        // The result is trimmed to the returned length only after the guard bytes have been
        // checked.
        Bytes out (packedLength (data.size()) + 16, 0xEE); // guard bytes show stray writes
        const auto length = pack7Bit (out.data(), data.data(), data.size());
        EXPECT_EQ (length, packedLength (data.size()));
        for (size_t i = length; i < out.size(); ++i)
            EXPECT_EQ (out[i], 0xEE) << "written past the packed length at " << i;
        out.resize (length);
        return out;
    }

    Bytes unpack (const Bytes& packed)
    {
        Bytes out (packed.size() + 16, 0xEE);
        const auto length = unpack7Bit (out.data(), packed.data(), packed.size());
        EXPECT_EQ (length, unpackedLength (packed.size()));
        for (size_t i = length; i < out.size(); ++i)
            EXPECT_EQ (out[i], 0xEE) << "written past the data length at " << i;
        out.resize (length);
        return out;
    }

    // The generator's sequence is fixed by its seed, so a failing length gives the same data on
    // the next run.
    Bytes randomBytes (size_t n, uint32_t seed)
    {
        std::mt19937 random (seed);
        Bytes data (n);
        for (auto& b : data)
            b = static_cast<uint8_t> (random());
        return data;
    }

    Bytes toBytes (const juce::MemoryBlock& block)
    {
        const auto* p = static_cast<const uint8_t*> (block.getData());
        return { p, p + block.getSize() };
    }
}

TEST (SevenBitPacking, KnownForms)
{
    struct Case
    {
        Bytes data, packed;
    };
    // In 80 01 FF the first and third bytes have their top bit set, giving header bits 6 and 4, or
    // 0x50, followed by the low seven bits 00 01 7F. An eighth data byte starts a new group with
    // its own header.
    const std::vector<Case> cases {
        { {}, {} },
        { { 0x80 }, { 0x40, 0x00 } },
        { { 0x80, 0x01, 0xFF }, { 0x50, 0x00, 0x01, 0x7F } },
        { Bytes (7, 0xFF), { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F } },
        { Bytes (8, 0xFF), { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x40, 0x7F } },
        // the group's first byte owns header bit 6, its seventh bit 0
        { { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x82 }, { 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x40, 0x02 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (pack (c.data), c.packed);
        EXPECT_EQ (unpack (c.packed), c.data);
    }
}

TEST (SevenBitPacking, RoundTripsEveryLengthAroundTheFastPath)
{
    // Lengths on both sides of the group and word boundaries, where the wide loops hand over.
    for (size_t n = 0; n < 80; ++n)
    {
        const auto data = randomBytes (n, static_cast<uint32_t> (n));
        const auto packed = pack (data);
        // A packed byte of 0x80 or more would be taken for a MIDI status byte inside a
        // system-exclusive message.
        for (const auto b : packed)
            ASSERT_LT (b, 0x80) << "length " << n;
        EXPECT_EQ (unpack (packed), data) << "length " << n;
    }
    const auto large = randomBytes (65536 + 5, 99);
    EXPECT_EQ (unpack (pack (large)), large);
}

TEST (SevenBitPacking, UnpacksShortAndOddPackedLengths)
{
    // A full group followed by a lone header byte: the header contributes nothing.
    Bytes packed (9, 0x01);
    packed[0] = 0x7F;
    EXPECT_EQ (unpack (packed).size(), 7u);
    packed.push_back (0x05);
    const auto data = unpack (packed);
    ASSERT_EQ (data.size(), 8u);
    // The second header is 0x01, whose only set bit belongs to a seventh data byte, so the first
    // one keeps its value 0x05.
    EXPECT_EQ (data[7], 0x05);
    EXPECT_EQ (unpack ({ 0x40 }).size(), 0u);

    // Data bytes with the top bit set (not valid packed input) are read, not trusted.
    EXPECT_EQ (unpack ({ 0x40, 0x81 }), (Bytes { 0x01 }));
    // A set header bit flips the data byte's top bit: 0x40 turns 0x81 into 0x01, while a clear
    // header leaves 0x81 as it is.
    EXPECT_EQ (unpack ({ 0x00, 0x81 }), (Bytes { 0x81 }));
}

TEST (Crc32Raw, IsTheComplementOfZlibsCrc32)
{
    // With no input the register keeps its starting value. zlib inverts the register at the end,
    // so the comparisons below invert its result back.
    EXPECT_EQ (crc32Raw (nullptr, 0), 0xFFFFFFFFu);
    const Bytes check { '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    EXPECT_EQ (crc32Raw (check.data(), check.size()), ~0xCBF43926u); // CRC-32/JAMCRC check value 0x340BC6D9
    for (const size_t n : { 1u, 7u, 64u, 1000u, 65536u })
    {
        const auto data = randomBytes (n, static_cast<uint32_t> (n) + 7);
        EXPECT_EQ (crc32Raw (data.data(), data.size()),
                   ~static_cast<uint32_t> (crc32 (0, data.data(), static_cast<uInt> (data.size()))));
    }
}

TEST (Pack7BitWithCrc, ChecksumsThenPacksExactly)
{
    const auto data = randomBytes (760, 3);
    // The block starts with 13 unrelated bytes, so the call must replace the contents and set the
    // size rather than append.
    juce::MemoryBlock out ("stale content", 13);
    uint32_t crc = 0;
    pack7BitWithCrc (data.data(), data.size(), out, crc);
    EXPECT_EQ (crc, crc32Raw (data.data(), data.size()));
    EXPECT_EQ (toBytes (out), pack (data));

    pack7BitWithCrc (data.data(), 0, out, crc);
    EXPECT_EQ (out.getSize(), 0u);
    EXPECT_EQ (crc, 0xFFFFFFFFu);
}

TEST (PackPatchImage, PadsOrCutsACopyAndLeavesTheImageAlone)
{
    const Bytes imageBytes { 0x81, 0x02, 0x83 };
    const juce::MemoryBlock image (imageBytes.data(), imageBytes.size());

    uint32_t crc = 0;
    // The checksum covers the padded data, not the packed bytes or the bare image. Five data bytes
    // fit one group, so one header makes six packed bytes.
    const auto padded = packPatchImage (image, 5, crc);
    const Bytes expectedData { 0x81, 0x02, 0x83, 0x00, 0x00 };
    EXPECT_EQ (crc, crc32Raw (expectedData.data(), expectedData.size()));
    EXPECT_EQ (toBytes (padded), pack (expectedData));
    EXPECT_EQ (padded.getSize(), 6u);
    EXPECT_EQ (toBytes (image), imageBytes);

    const auto cut = packPatchImage (image, 2, crc);
    EXPECT_EQ (crc, crc32Raw (imageBytes.data(), 2));
    EXPECT_EQ (toBytes (cut), pack ({ 0x81, 0x02 }));
    EXPECT_EQ (toBytes (image), imageBytes);

    // A negative size counts as zero and gives an empty block with the starting checksum. An empty
    // image is still padded: three zeros and a header make four bytes.
    EXPECT_EQ (packPatchImage (image, -1, crc).getSize(), 0u);
    EXPECT_EQ (crc, 0xFFFFFFFFu);
    EXPECT_EQ (packPatchImage (juce::MemoryBlock(), 3, crc).getSize(), 4u);
}
