/*
 * Converts between 32-bit values and densely packed fields of varying width. Packing and unpacking
 * first check widths and sizes through totalBits, then advance a running bit position: divided by
 * 8 it gives the field's first byte, and the remainder is the shift within that byte.
 */
#include "link/BitPacking.h"

#include <algorithm>

namespace
{
    constexpr int maxWidth = 32;

    // Total bits of the first count widths, or -1 when a width is out of range or missing.
    int64_t totalBits (const std::vector<int>& widths, uint32_t count) noexcept
    {
        if (count > widths.size())
            return -1;
        // Summed in 64 bits, since a uint32_t count of fields of 32 bits can exceed what 32 bits
        // hold.
        int64_t bits = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (widths[i] < 0 || widths[i] > maxWidth)
                return -1;
            bits += widths[i];
        }
        return bits;
    }

    // Width 0 gives 0 and width 5 gives 31. Shifting by 64 would be undefined, hence the separate
    // case.
    uint64_t lowBits (int width) noexcept { return width >= 64 ? ~uint64_t { 0 } : (uint64_t { 1 } << width) - 1; }
}

// Rounds up to whole bytes: widths 3 and 7 make 10 bits, so 2 bytes. Invalid widths also give 0,
// the same as no fields.
size_t bitFieldBytes (const std::vector<int>& widths, uint32_t count) noexcept
{
    const auto bits = totalBits (widths, count);
    return bits < 0 ? 0 : static_cast<size_t> ((bits + 7) / 8);
}

bool packBits (uint8_t* dst, size_t dstSize, const uint32_t* values, uint32_t count, const std::vector<int>& widths) noexcept
{
    const auto bits = totalBits (widths, count);
    // Null pointers pass only with a count of 0, when nothing is read or written.
    if (bits < 0 || (count > 0 && (dst == nullptr || values == nullptr)) || static_cast<uint64_t> (bits + 7) / 8 > dstSize)
        return false;

    uint64_t bit = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int width = widths[i];
        const int shift = static_cast<int> (bit % 8);
        // 64 bits hold a field of up to 32 bits at any shift, so no bit of the value is lost.
        const uint64_t field = (static_cast<uint64_t> (values[i]) & lowBits (width)) << shift;
        const auto firstByte = static_cast<size_t> (bit / 8);
        // A 7-bit field holding 100 at bit 3 becomes 800 (0x320) and spans (3 + 7 + 7) / 8 = 2
        // bytes, 0x20 and 0x03. The OR keeps the previous field's bits in a shared byte.
        const auto byteCount = static_cast<size_t> ((shift + width + 7) / 8);
        for (size_t b = 0; b < byteCount; ++b)
            dst[firstByte + b] = static_cast<uint8_t> (dst[firstByte + b] | static_cast<uint8_t> (field >> (8 * b)));
        bit += static_cast<uint64_t> (width);
    }
    return true;
}

bool packBits (std::vector<uint8_t>& out, const uint32_t* values, uint32_t count, const std::vector<int>& widths)
{
    const auto bits = totalBits (widths, count);
    if (bits < 0)
        return false;
    const auto needed = static_cast<size_t> ((bits + 7) / 8);
    // A longer vector is not cut, and bytes already in it are ORed into, not cleared.
    if (out.size() < needed)
        out.resize (needed, 0);
    return packBits (out.data(), out.size(), values, count, widths);
}

std::vector<uint32_t> unpackBits (const uint8_t* src, size_t srcSize, const std::vector<int>& widths)
{
    // The count is capped so that the cast cannot wrap; a longer list is refused just below.
    const auto bits = totalBits (widths, static_cast<uint32_t> (std::min<size_t> (widths.size(), UINT32_MAX)));
    if (bits < 0 || widths.size() > UINT32_MAX || static_cast<uint64_t> (bits + 7) / 8 > srcSize
        || (bits > 0 && src == nullptr))
        return {};

    std::vector<uint32_t> values;
    values.reserve (widths.size());
    uint64_t bit = 0;
    for (const int width : widths)
    {
        const int shift = static_cast<int> (bit % 8);
        const auto firstByte = static_cast<size_t> (bit / 8);
        const auto byteCount = static_cast<size_t> ((shift + width + 7) / 8);
        uint64_t field = 0;
        for (size_t b = 0; b < byteCount; ++b)
            field |= static_cast<uint64_t> (src[firstByte + b]) << (8 * b);
        // Undoes the packing: 0x20 and 0x03 gather to 0x320, shifted by 3 that is 100, and the
        // mask drops the next field's bits.
        values.push_back (static_cast<uint32_t> ((field >> shift) & lowBits (width)));
        bit += static_cast<uint64_t> (width);
    }
    return values;
}
