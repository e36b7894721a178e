/*
 * Builds the bytes that carry a patch image to the pedal, appending to a buffer the caller may
 * have begun. Both entry points test the patch before they append, so a refusal leaves the buffer
 * as it was.
 */
#include "device/PatchTransferBlock.h"

#include "link/L7Numbers.h"
#include "link/SevenBitPacking.h"

namespace
{
    bool canSend (const DevicePatch& patch, uint16_t chunkSize)
    {
        return patch.image != nullptr && chunkSize > 0 && patch.image->getSize() <= chunkSize;
    }
}

bool PatchTransferBlock::appendPackedImage (std::vector<uint8_t>& out, const DevicePatch& patch, uint16_t chunkSize)
{
    if (! canSend (patch, chunkSize))
        return false;

    uint32_t crc = 0;
    const auto packed = packPatchImage (*patch.image, chunkSize, crc);
    const auto* bytes = static_cast<const uint8_t*> (packed.getData());
    out.insert (out.end(), bytes, bytes + packed.getSize());
    appendUINT32_L7 (out, crc);
    return true;
}

bool PatchTransferBlock::append (std::vector<uint8_t>& out, const DevicePatch& patch, const PatchTable& table)
{
    // Tested here as well as in appendPackedImage, because the address is written first and would
    // otherwise remain in `out` after a refusal.
    if (! canSend (patch, table.transferChunkSize))
        return false;

    uint32_t bank = 0, group = 0, position = 0;
    if (! table.toBankGroupPosition (patch.number, &bank, &group, &position))
        bank = group = position = 0;

    appendUINT16_L7 (out, bank);
    appendUINT16_L7 (out, group);
    appendUINT16_L7 (out, position);
    // Sends the same chunk size to which the image is then padded.
    appendUINT16_L7 (out, table.transferChunkSize);
    return appendPackedImage (out, patch, table.transferChunkSize);
}
