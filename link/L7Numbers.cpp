/*
 * Splits integers into bytes that carry seven bits each, lowest group first, and joins them again.
 * The append functions push the bytes onto a vector, the decode functions rebuild a value from a
 * bare pointer, and the read functions put a bounds check around the decoders through one shared
 * helper.
 */
#include "link/L7Numbers.h"

namespace
{
    // Takes bits 7 * index to 7 * index + 6: for 300, group 0 is 44 and group 1 is 2, and decoding
    // gives 44 + 2 * 128 = 300.
    uint8_t group (uint64_t value, int index) noexcept { return static_cast<uint8_t> ((value >> (7 * index)) & 0x7F); }

    template <typename Value>
    bool readField (const uint8_t* data, size_t size, size_t& pos, Value& value, size_t width,
                    Value (*decode) (const uint8_t*) noexcept) noexcept
    {
        // The decoders index their pointer without a check, so width has to equal the number of
        // bytes that decode reads.
        if (data == nullptr || ! fieldFits (pos, width, size))
            return false;
        value = decode (data + pos);
        pos += width;
        return true;
    }
}

void appendUINT16_L7 (std::vector<uint8_t>& body, uint32_t value)
{
    body.push_back (group (value, 0));
    body.push_back (group (value, 1));
}

void appendUINT32_L7 (std::vector<uint8_t>& body, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        body.push_back (group (value, i));
    // The four groups cover bits 0 to 27, so 4 bits remain and this byte is at most 15.
    body.push_back (static_cast<uint8_t> (value >> 28));
}

void appendUINT64_L7 (std::vector<uint8_t>& body, uint64_t value)
{
    for (int i = 0; i < 9; ++i)
        body.push_back (group (value, i));
    body.push_back (static_cast<uint8_t> (value >> 63));
}

uint16_t decodeUINT16_L7 (const uint8_t* p) noexcept
{
    return static_cast<uint16_t> ((p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7));
}

uint32_t decodeUINT32_L7 (const uint8_t* p) noexcept
{
    // p[4] needs no mask: the 32-bit shift pushes its bits above 3 out.
    return (p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | ((p[2] & 0x7Fu) << 14) | ((p[3] & 0x7Fu) << 21)
           | (static_cast<uint32_t> (p[4]) << 28);
}

uint64_t decodeUINT64_L7 (const uint8_t* p) noexcept
{
    uint64_t value = 0;
    // Widened before the shift, since shifts of up to 56 exceed an int.
    for (int i = 0; i < 9; ++i)
        value |= static_cast<uint64_t> (p[i] & 0x7F) << (7 * i);
    return value | (static_cast<uint64_t> (p[9] & 0x01) << 63);
}

bool readUINT16_L7 (const uint8_t* data, size_t size, size_t& pos, uint16_t& value) noexcept
{
    return readField (data, size, pos, value, uint16L7Width, decodeUINT16_L7);
}

bool readUINT32_L7 (const uint8_t* data, size_t size, size_t& pos, uint32_t& value) noexcept
{
    return readField (data, size, pos, value, uint32L7Width, decodeUINT32_L7);
}

bool readUINT64_L7 (const uint8_t* data, size_t size, size_t& pos, uint64_t& value) noexcept
{
    return readField (data, size, pos, value, uint64L7Width, decodeUINT64_L7);
}
