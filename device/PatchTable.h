#pragma once

#include "device/DevicePatch.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

/** The pedal's patches and the numbering layout it reports: how a patch index maps onto bank, group
    and position, and how its number is shown. */
struct PatchTable
{
    /** `numberingMode` values. */
    enum NumberingMode : uint32_t
    {
        bankGroupPosition = 0,
        indexFromZero = 1,
        indexFromOne = 2
    };

    /** Display styles of a number part. */
    enum PartStyle : int
    {
        hidden = 0,
        decimal = 1,
        lowerLetter = 2 // any other value: an upper-case letter
    };

    uint32_t editingIndex = 0;
    uint16_t patchCount = 0;
    uint16_t patchesPerBank = 0;
    uint16_t patchesPerGroup = 0;
    uint16_t transferChunkSize = 0; // bytes to which an image is padded for transfer
    uint8_t positionBase = 0, groupBase = 0, bankBase = 0;
    uint32_t numberingMode = bankGroupPosition;
    uint32_t positionStyle = hidden, groupStyle = hidden, bankStyle = hidden;
    uint8_t positionWidth = 0, groupWidth = 0, bankWidth = 0;
    std::vector<DevicePatch> patches; // in index order

    /** False, writing nothing, when the layout has a zero divisor. Null pointers are skipped. */
    bool toBankGroupPosition (uint32_t index, uint32_t* bank, uint32_t* group, uint32_t* position) const;
    uint32_t toIndex (uint32_t bank, uint32_t group, uint32_t position) const;

    /** Gives every patch its index as `number`; a patch whose number changes is marked `modified`,
        every other one is unmarked. */
    void renumber();

    /** The number shown for a patch: "A:6", "007"... */
    std::string getPatchNumberText (uint32_t index) const;
    static void formatPatchNumberPart (std::ostringstream& out, uint32_t value, int width, int style);
};
