#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Small helpers for fixed-width text fields and little-endian numbers in binary data.

// The characters up to the first zero byte, at most maxLength of them; empty when maxLength < 1.
std::string stringFromBuffer (const char* bytes, int maxLength);

// Copies the first min(length, width) bytes of text into field and fills the rest of its width bytes
// with zeros (no terminator when the text fills the field). Nothing when width < 1.
void copyToFixedField (const std::string& text, uint8_t* field, int width);

// Little-endian loads and stores at any byte address.
uint32_t readU32 (const uint8_t* p) noexcept;
uint64_t readU64 (const uint8_t* p) noexcept;
void writeU32LE (uint32_t value, uint8_t* p) noexcept;

// dest = source. JUCE's copy assignment hands memcpy a null pointer when the source is empty.
void assignBlock (juce::MemoryBlock& dest, const juce::MemoryBlock& source);
