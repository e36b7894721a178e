/*
 * Converts between strings and zero-padded fields, and between integers and little-endian bytes,
 * working byte by byte so that alignment and the host's byte order do not matter.
 */
#include "link/ByteHelpers.h"

#include <algorithm>
#include <cstring>

std::string stringFromBuffer (const char* bytes, int maxLength)
{
    if (bytes == nullptr || maxLength < 1)
        return {};
    // A field without a zero byte yields all maxLength characters; memchr does not look past them.
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, static_cast<size_t> (maxLength)));
    return { bytes, end != nullptr ? static_cast<size_t> (end - bytes) : static_cast<size_t> (maxLength) };
}

void copyToFixedField (const std::string& text, uint8_t* field, int width)
{
    if (field == nullptr || width < 1)
        return;
    const auto fieldWidth = static_cast<size_t> (width);
    const auto copied = std::min (text.size(), fieldWidth);
    std::memcpy (field, text.data(), copied);
    // "AB" in a field of 4 gives 2 copied bytes and 2 zeros.
    std::memset (field + copied, 0, fieldWidth - copied);
}

uint32_t readU32 (const uint8_t* p) noexcept
{
    // Each byte is widened before its shift: as an int, a p[3] of 0x80 or more would overflow at
    // << 24.
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
           | (static_cast<uint32_t> (p[3]) << 24);
}

uint64_t readU64 (const uint8_t* p) noexcept
{
    return static_cast<uint64_t> (readU32 (p)) | (static_cast<uint64_t> (readU32 (p + 4)) << 32);
}

void writeU32LE (uint32_t value, uint8_t* p) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t> (value >> (8 * i));
}

void assignBlock (juce::MemoryBlock& dest, const juce::MemoryBlock& source)
{
    if (source.isEmpty())
        dest.reset();
    else
        dest = source;
}
