#pragma once

#include "device/DevicePatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TN;

// Locked copies of the device model's patch table, for the pages: the lock is held only while
// copying, never while the copies are used.
namespace PatchTableReads
{
    // What a list shows of one patch.
    struct PatchLine
    {
        std::string name, comment;
        bool needsEffects = false; // the patch needs effects that the pedal lacks
        std::string numberText;    // "A:6", "007"...
    };

    // What a list shows of the whole table.
    struct PatchListing
    {
        int patchesPerBank = 0;
        std::vector<PatchLine> lines; // in index order
    };

    int patchCount (TN& model);
    std::optional<DevicePatch> copyPatch (TN& model, int index);
    // The patches at the indexes, in the order given; indexes outside the table are left out.
    std::vector<DevicePatch> copyPatches (TN& model, const std::vector<int>& indexes);
    std::vector<DevicePatch> copyAllPatches (TN& model);
    // The patch at the index when it is the one being edited.
    std::optional<DevicePatch> copyPatchIfEditing (TN& model, int index);
    uint32_t editingIndex (TN& model);
    // The number shown for the index, or nothing when the index lies outside the table.
    std::optional<std::string> patchNumberText (TN& model, int index);
    PatchListing copyListing (TN& model);
}
