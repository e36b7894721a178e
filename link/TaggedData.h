#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Searches for 4-byte tags in binary data. A tag is four characters stored in reading order and
// compared as a little-endian number, so "PPRM" is 0x4D525050; it may start at any offset.

constexpr uint32_t makeTag (const char (&text)[5]) noexcept
{
    return static_cast<uint32_t> (static_cast<uint8_t> (text[0])) | (static_cast<uint32_t> (static_cast<uint8_t> (text[1])) << 8)
           | (static_cast<uint32_t> (static_cast<uint8_t> (text[2])) << 16)
           | (static_cast<uint32_t> (static_cast<uint8_t> (text[3])) << 24);
}

// The LAST occurrence of the tag, or null. When found, offsetAfterTag (if given) receives its
// position plus 4; otherwise it is left untouched.
const uint8_t* findTag (const uint8_t* data, size_t size, uint32_t tag, uint32_t* offsetAfterTag = nullptr) noexcept;
const uint8_t* findTag (const juce::MemoryBlock& buffer, uint32_t tag, uint32_t* offsetAfterTag = nullptr) noexcept;
uint8_t* findTag (juce::MemoryBlock& buffer, uint32_t tag, uint32_t* offsetAfterTag = nullptr) noexcept;

// The FIRST occurrence of the tag at or after start whose following 4-byte value lies inside the
// buffer: returns the address 8 bytes past the tag's start, sets value to the little-endian number
// after the tag and dataOffset (if given) to the tag's position plus 8. Null when absent (or start is
// negative or past the last testable position); value and dataOffset are then left untouched.
const uint8_t* findTaggedValue (const uint8_t* data, size_t size, int64_t start, uint32_t tag, uint32_t& value,
                                uint32_t* dataOffset = nullptr) noexcept;
const uint8_t* findTaggedValue (const juce::MemoryBlock& buffer, int64_t start, uint32_t tag, uint32_t& value,
                                uint32_t* dataOffset = nullptr) noexcept;
uint8_t* findTaggedValue (juce::MemoryBlock& buffer, int64_t start, uint32_t tag, uint32_t& value,
                          uint32_t* dataOffset = nullptr) noexcept;

// The brace-balanced block of text after the first occurrence of the tag: from the first "{" at or
// after the tag's position plus 8 up to and including the "}" that closes it (or to the end of the
// buffer when it is not closed). Empty when the tag is absent. The text is read as UTF-8; bytes that
// are not valid UTF-8 become U+FFFD.
juce::String extractTaggedBlock (const uint8_t* data, size_t size, uint32_t tag);
juce::String extractTaggedBlock (const juce::MemoryBlock& buffer, uint32_t tag);
