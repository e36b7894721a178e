#include "device/PatchBitLayout.h"

#include <endian.h>

#include <cstring>

namespace
{
    constexpr size_t maxBytes = PatchBitLayout::maxFields * 4;
    constexpr size_t wordSize = 8; // a field of up to 32 bits at any shift fits into one 64-bit load
}

PatchBitLayout::PatchBitLayout (const std::vector<int>& widths)
{
    if (widths.size() > maxFields)
        return;

    size_t bit = 0;
    for (const int w : widths)
    {
        if (w < 0 || w > 32)
            return;
        firstBit[count] = uint16_t (bit);
        width[count] = uint8_t (w);
        ++count;
        bit += size_t (w);
    }
    bytes = (bit + 7) / 8;
    valid = true;
}

bool PatchBitLayout::read (const uint8_t* data, size_t size, uint32_t* out) const
{
    if (! valid || size < bytes || (bytes > 0 && data == nullptr))
        return false;

    // A zero-padded copy, so the word load of the last field never reaches past the caller's bytes.
    uint8_t padded[maxBytes + wordSize] = {};
    std::memcpy (padded, data, bytes);

    for (size_t i = 0; i < count; ++i)
    {
        uint64_t word = 0;
        std::memcpy (&word, padded + firstBit[i] / 8, wordSize);
        word = le64toh (word);
        const uint64_t mask = (uint64_t (1) << width[i]) - 1;
        out[i] = uint32_t ((word >> (firstBit[i] % 8)) & mask);
    }
    return true;
}
