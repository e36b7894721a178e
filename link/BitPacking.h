#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bit fields laid end to end from bit 0 of a buffer, least significant bit first: bit k of the buffer
// is bit (k mod 8) of byte (k div 8). Field i has the width widths[i] (0 to 32 bits) and holds the low
// widths[i] bits of its value.

// Number of bytes that the fields of these widths occupy.
size_t bitFieldBytes (const std::vector<int>& widths, uint32_t count) noexcept;

// ORs count values into dst (of dstSize bytes, zeroed by the caller) as consecutive bit fields with
// the first count widths. Writes nothing and returns false when widths holds fewer than count
// entries, a width is outside 0..32, or the fields do not fit into dstSize bytes.
bool packBits (uint8_t* dst, size_t dstSize, const uint32_t* values, uint32_t count, const std::vector<int>& widths) noexcept;

// The same into a vector, which grows (with zero bytes) to hold the fields when it is shorter.
bool packBits (std::vector<uint8_t>& out, const uint32_t* values, uint32_t count, const std::vector<int>& widths);

// Reads the fields of the given widths from src (of srcSize bytes), starting at bit 0. Empty when a
// width is outside 0..32 or the fields do not fit into srcSize bytes.
std::vector<uint32_t> unpackBits (const uint8_t* src, size_t srcSize, const std::vector<int>& widths);
