#pragma once

#include "device/DevicePatch.h"
#include "device/PatchTable.h"

#include <cstdint>
#include <vector>

/** The data with which a patch image travels to the pedal. */
namespace PatchTransferBlock
{
    /** The image made exactly `chunkSize` bytes long (zero-padded), 7-bit packed, then its CRC-32
        as five 7-bit groups: what "Patch Select" sends. False, appending nothing, when the patch
        has no image, the pedal has not reported a chunk size, or the image is longer than the
        chunk (the pedal would store a cut patch). */
    bool appendPackedImage (std::vector<uint8_t>& out, const DevicePatch& patch, uint16_t chunkSize);

    /** Bank, group, position and the chunk size, each as two 7-bit groups, then the packed image
        and its CRC: what follows the command bytes of "Patch Write" and "Patch Write Only". Bank,
        group and position are 0 when the layout has a zero divisor. False, appending nothing, as
        for `appendPackedImage`. */
    bool append (std::vector<uint8_t>& out, const DevicePatch& patch, const PatchTable& table);
}
