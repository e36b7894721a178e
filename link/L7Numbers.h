#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Numbers in system-exclusive bodies written as 7-bit groups, least significant group first:
// UINT16_L7 (2 bytes, 14 bits), UINT32_L7 (5 bytes; the last carries bits 28-31) and UINT64_L7
// (10 bytes; the last carries bit 63).

constexpr size_t uint16L7Width = 2;
constexpr size_t uint32L7Width = 5;
constexpr size_t uint64L7Width = 10;

// Whether a field of width bytes at pos lies inside a buffer of size bytes (no overflow for any input).
constexpr bool fieldFits (uint64_t pos, uint64_t width, uint64_t size) noexcept
{
    return pos <= size && width <= size - pos;
}

// Appends the two UINT16_L7 bytes; bits above 13 are dropped.
void appendUINT16_L7 (std::vector<uint8_t>& body, uint32_t value);
// Appends the five UINT32_L7 bytes.
void appendUINT32_L7 (std::vector<uint8_t>& body, uint32_t value);
// Appends the ten UINT64_L7 bytes.
void appendUINT64_L7 (std::vector<uint8_t>& body, uint64_t value);

// Decoders of a field at p, which must hold the field's width of bytes.
uint16_t decodeUINT16_L7 (const uint8_t* p) noexcept;
uint32_t decodeUINT32_L7 (const uint8_t* p) noexcept;
uint64_t decodeUINT64_L7 (const uint8_t* p) noexcept;

// Checked readers: read the field at pos of a buffer of size bytes into value and advance pos past it.
// When the field does not fit they return false and leave pos and value unchanged.
bool readUINT16_L7 (const uint8_t* data, size_t size, size_t& pos, uint16_t& value) noexcept;
bool readUINT32_L7 (const uint8_t* data, size_t size, size_t& pos, uint32_t& value) noexcept;
bool readUINT64_L7 (const uint8_t* data, size_t size, size_t& pos, uint64_t& value) noexcept;
