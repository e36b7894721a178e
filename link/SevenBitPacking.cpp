#include "link/SevenBitPacking.h"

#include "link/Crc32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace
{
    constexpr bool littleEndian = std::endian::native == std::endian::little;

    uint64_t load64 (const uint8_t* p) noexcept
    {
        uint64_t value;
        std::memcpy (&value, p, sizeof value);
        return value;
    }

    void store64 (uint8_t* p, uint64_t value) noexcept { std::memcpy (p, &value, sizeof value); }

    // For a header byte: the mask that puts the top bit back on each of the group's seven data bytes
    // (header bit 6 belongs to the first byte, bit 0 to the seventh), as one little-endian word.
    constexpr std::array<uint64_t, 128> makeHeaderMasks()
    {
        std::array<uint64_t, 128> masks {};
        for (uint32_t header = 0; header < 128; ++header)
            for (uint32_t j = 0; j < 7; ++j)
                if ((header & (0x40u >> j)) != 0)
                    masks[header] |= uint64_t { 0x80 } << (8 * j);
        return masks;
    }

    constexpr auto headerMasks = makeHeaderMasks();

    // Packs one group of count (1..7) bytes; returns count + 1.
    size_t packGroup (uint8_t* dst, const uint8_t* src, size_t count) noexcept
    {
        uint8_t header = 0;
        for (size_t j = 0; j < count; ++j)
        {
            dst[1 + j] = static_cast<uint8_t> (src[j] & 0x7F);
            if ((src[j] & 0x80) != 0)
                header = static_cast<uint8_t> (header | (0x40u >> j));
        }
        dst[0] = header;
        return count + 1;
    }

    void unpackGroup (uint8_t* dst, const uint8_t* src, size_t count) noexcept
    {
        const uint8_t header = src[0];
        for (size_t j = 0; j < count; ++j)
            dst[j] = static_cast<uint8_t> (src[1 + j] ^ ((header & (0x40u >> j)) != 0 ? 0x80 : 0));
    }
}

size_t pack7Bit (uint8_t* dst, const uint8_t* src, size_t n) noexcept
{
    size_t in = 0;
    size_t out = 0;

    if constexpr (littleEndian)
    {
        // Whole groups while eight source bytes can be loaded at once: the top bits of the seven data
        // bytes are gathered into the header with one multiplication (byte j's top bit, moved to bit
        // 8j, lands on bit 62 - j; the partial products never overlap, so nothing carries).
        constexpr uint64_t low7Bytes = 0x00FF'FFFF'FFFF'FFFFull;
        constexpr uint64_t gather = (1ull << 62) | (1ull << 53) | (1ull << 44) | (1ull << 35) | (1ull << 26)
                                    | (1ull << 17) | (1ull << 8);
        while (n - in >= 8)
        {
            const uint64_t word = load64 (src + in) & low7Bytes;
            const uint64_t topBits = (word >> 7) & 0x0001'0101'0101'0101ull;
            const uint64_t header = ((topBits * gather) >> 56) & 0x7F;
            store64 (dst + out, header | ((word & 0x007F'7F7F'7F7F'7F7Full) << 8));
            in += 7;
            out += 8;
        }
    }

    while (in < n)
    {
        const size_t count = std::min<size_t> (7, n - in);
        out += packGroup (dst + out, src + in, count);
        in += count;
    }
    return out;
}

size_t unpack7Bit (uint8_t* dst, const uint8_t* src, size_t n) noexcept
{
    size_t in = 0;
    size_t out = 0;

    if constexpr (littleEndian)
    {
        // Whole groups while a further data byte follows them, so that an eight-byte store stays
        // inside dst.
        while (n - in >= 10)
        {
            const uint64_t word = load64 (src + in);
            store64 (dst + out, (word >> 8) ^ headerMasks[word & 0x7F]);
            in += 8;
            out += 7;
        }
    }

    while (in < n)
    {
        const size_t count = std::min<size_t> (7, n - in - 1);
        unpackGroup (dst + out, src + in, count);
        in += count + 1;
        out += count;
    }
    return out;
}

void pack7BitWithCrc (const uint8_t* data, size_t n, juce::MemoryBlock& out, uint32_t& crc)
{
    crc = crc32Raw (data, n);
    out.setSize (packedLength (n), false);
    if (n > 0)
        pack7Bit (static_cast<uint8_t*> (out.getData()), data, n);
}

juce::MemoryBlock packPatchImage (const juce::MemoryBlock& image, int64_t size, uint32_t& crc)
{
    const auto length = static_cast<size_t> (std::max<int64_t> (size, 0));
    const auto* bytes = static_cast<const uint8_t*> (image.getData());

    std::vector<uint8_t> padded;
    if (length > image.getSize())
    {
        padded.assign (length, 0);
        if (image.getSize() > 0)
            std::memcpy (padded.data(), bytes, image.getSize());
        bytes = padded.data();
    }

    juce::MemoryBlock packed;
    pack7BitWithCrc (bytes, length, packed, crc);
    return packed;
}
