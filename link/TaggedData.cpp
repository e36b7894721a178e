/*
 * Searches raw bytes for four-byte tags and reads the number or the text that follows one. The
 * pointer-and-size functions do the work, testing offsets one by one through tagAt, and the
 * MemoryBlock overloads only forward to them. Nothing is kept between calls; the pointers handed
 * back point into the caller's data and last only as long as that memory does.
 */
#include "link/TaggedData.h"

#include "link/ByteHelpers.h"
#include "link/TextHelpers.h"

#include <string>

namespace
{
    bool tagAt (const uint8_t* p, uint32_t tag) noexcept { return readU32 (p) == tag; }
}

const uint8_t* findTag (const uint8_t* data, size_t size, uint32_t tag, uint32_t* offsetAfterTag) noexcept
{
    if (data == nullptr || size < 4)
        return nullptr;

    // Counts down from the last offset with four bytes left. The decrement sits in the condition,
    // so the unsigned index never enters the body below zero: size 4 starts at 1 and tests offset
    // 0 only.
    for (size_t i = size - 4 + 1; i-- > 0;)
    {
        if (tagAt (data + i, tag))
        {
            if (offsetAfterTag != nullptr)
                *offsetAfterTag = static_cast<uint32_t> (i + 4);
            return data + i;
        }
    }
    return nullptr;
}

const uint8_t* findTag (const juce::MemoryBlock& buffer, uint32_t tag, uint32_t* offsetAfterTag) noexcept
{
    return findTag (static_cast<const uint8_t*> (buffer.getData()), buffer.getSize(), tag, offsetAfterTag);
}

uint8_t* findTag (juce::MemoryBlock& buffer, uint32_t tag, uint32_t* offsetAfterTag) noexcept
{
    // std::as_const selects the const overload; without it this function would call itself
    // forever.
    return const_cast<uint8_t*> (findTag (std::as_const (buffer), tag, offsetAfterTag));
}

const uint8_t* findTaggedValue (const uint8_t* data, size_t size, int64_t start, uint32_t tag, uint32_t& value,
                                uint32_t* dataOffset) noexcept
{
    if (data == nullptr || start < 0 || size < 8)
        return nullptr;

    // The size test above keeps size - 8 from wrapping. With 12 bytes the last offset tested is 4,
    // and the address returned is then the end of the data.
    for (auto i = static_cast<uint64_t> (start); i <= size - 8; ++i)
    {
        if (tagAt (data + i, tag))
        {
            value = readU32 (data + i + 4);
            if (dataOffset != nullptr)
                *dataOffset = static_cast<uint32_t> (i + 8);
            return data + i + 8;
        }
    }
    return nullptr;
}

const uint8_t* findTaggedValue (const juce::MemoryBlock& buffer, int64_t start, uint32_t tag, uint32_t& value,
                                uint32_t* dataOffset) noexcept
{
    return findTaggedValue (static_cast<const uint8_t*> (buffer.getData()), buffer.getSize(), start, tag, value,
                            dataOffset);
}

uint8_t* findTaggedValue (juce::MemoryBlock& buffer, int64_t start, uint32_t tag, uint32_t& value,
                          uint32_t* dataOffset) noexcept
{
    return const_cast<uint8_t*> (findTaggedValue (std::as_const (buffer), start, tag, value, dataOffset));
}

juce::String extractTaggedBlock (const uint8_t* data, size_t size, uint32_t tag)
{
    if (data == nullptr || size < 5)
        return {};

    size_t pos = size;
    for (size_t i = 0; i + 5 <= size; ++i)
    {
        if (tagAt (data + i, tag))
        {
            pos = i + 8;
            break;
        }
    }
    // Also catches a tag too near the end: found at 0 in 5 bytes, it sets pos to 8.
    if (pos >= size)
        return {};

    while (pos < size && data[pos] != '{')
        ++pos;

    std::string block;
    int64_t depth = 0;
    // For "{a{b}c}" depth runs 1, 2, 1, 0 and the last brace ends the copy.
    for (; pos < size; ++pos)
    {
        const auto c = static_cast<char> (data[pos]);
        block.push_back (c);
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
    }
    return juce::String::fromUTF8 (sanitizeUtf8 (block).c_str());
}

juce::String extractTaggedBlock (const juce::MemoryBlock& buffer, uint32_t tag)
{
    return extractTaggedBlock (static_cast<const uint8_t*> (buffer.getData()), buffer.getSize(), tag);
}
