#pragma once

#include "device/DevicePatch.h"

#include <optional>
#include <vector>

class TN;

// Locked copies of the device model's patch table, for the pages: the lock is held only while
// copying, never while the copies are used.
namespace PatchTableReads
{
    int patchCount (TN& model);
    std::optional<DevicePatch> copyPatch (TN& model, int index);
    // The patches at the indexes, in the order given; indexes outside the table are left out.
    std::vector<DevicePatch> copyPatches (TN& model, const std::vector<int>& indexes);
    std::vector<DevicePatch> copyAllPatches (TN& model);
}
