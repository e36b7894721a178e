#include "link/Crc32.h"

#include <zlib.h>

uint32_t crc32Raw (const uint8_t* data, size_t n) noexcept
{
    if (n == 0)
        return 0xFFFFFFFFu;

    // zlib inverts the register before and after; undoing the final inversion gives the raw register.
    return ~static_cast<uint32_t> (crc32_z (0UL, data, n));
}
