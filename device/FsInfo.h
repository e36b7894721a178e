#pragma once

#include <array>
#include <cstdint>

// The pedal's file-system figures, as its file-system commands report them.
struct FsInfo
{
    std::array<uint16_t, 4> infoValues {};      // "FFS InfoRead"
    uint32_t totalSpace = 0;                    // "FFS Space", bytes
    uint32_t freeSpace = 0;                     // "FFS Space", bytes
    std::array<uint32_t, 3> descriptorValues {}; // "FFS GetDescriptor"

    bool operator== (const FsInfo&) const = default;
};
