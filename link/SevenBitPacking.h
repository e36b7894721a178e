#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The 7-bit form in which 8-bit data travels inside system-exclusive messages: every group of up to
// seven data bytes becomes one header byte (bit 6 = top bit of the group's first byte ... bit 0 = top
// bit of its seventh) followed by the group's bytes with their top bit cleared. A short last group is
// not padded.

// Packed length of n data bytes: n + ceil(n / 7).
constexpr size_t packedLength (size_t n) noexcept { return n + n / 7 + (n % 7 != 0 ? 1 : 0); }

// Data length that n packed bytes unpack to (a lone header byte at the end adds nothing).
constexpr size_t unpackedLength (size_t n) noexcept { return n - n / 8 - (n % 8 != 0 ? 1 : 0); }

// Packs n bytes at src into dst, which holds at least packedLength(n) bytes; returns the packed length.
size_t pack7Bit (uint8_t* dst, const uint8_t* src, size_t n) noexcept;

// Unpacks n packed bytes at src into dst, which holds at least unpackedLength(n) bytes (n is enough);
// returns the number of data bytes written.
size_t unpack7Bit (uint8_t* dst, const uint8_t* src, size_t n) noexcept;

// Checksums the n bytes (crc32Raw) and replaces the content of out with their packed form; out is
// exactly the packed length afterwards (empty for n == 0).
void pack7BitWithCrc (const uint8_t* data, size_t n, juce::MemoryBlock& out, uint32_t& crc);

// The image made exactly size bytes long (cut, or extended with zero bytes; a negative size counts as
// 0), its checksum in crc, and its packed form as the result. The caller's image is not changed.
juce::MemoryBlock packPatchImage (const juce::MemoryBlock& image, int64_t size, uint32_t& crc);
