#pragma once

#include <cstddef>
#include <cstdint>

// The checksum that travels with packed data to the pedal: CRC-32 (reflected polynomial 0xEDB88320,
// register preset to 0xFFFFFFFF) without the final inversion, i.e. the bitwise complement of zlib's
// crc32 over the same bytes. The empty input gives 0xFFFFFFFF.
uint32_t crc32Raw (const uint8_t* data, size_t n) noexcept;
