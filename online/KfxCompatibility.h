#pragma once

#include <array>
#include <cstdint>

// The compatibility block that effect files, the pedal and the server's model records carry.
struct KfxCompatibility
{
    uint64_t levelMask = 0;              // one bit per level index 0 to 63
    std::array<uint8_t, 64> levels {};   // a level per index, index 0 first
    uint32_t groupMask = 0;              // one bit per group
    uint8_t minLevel = 0;

    // Whether this block (the pedal's) accepts the other (an effect's or a patch's): the group masks
    // share a bit, the level masks share a bit, this minimum level is at least the other's, and for
    // some shared level bit i this level i is at least the other's.
    bool accepts (const KfxCompatibility& other) const;

    bool operator== (const KfxCompatibility&) const = default;
};
