#pragma once

#include "device/DevicePatch.h"

#include <optional>
#include <string>
#include <vector>

// Moves the selected rows of the patch list, keeping their order, to the gap before `insertionIndex`
// (0 .. the number of patches). The moved records keep the numbers of their former places. Nothing
// (no list) when the gap or any selected row is not a place of the list, or no row is selected: a
// drop whose rows or gap went stale changes nothing. `lines`, when given, receives the steps the
// patch list prints ("Insert patch 3 into 0", "Remove patch: 4").
std::optional<std::vector<DevicePatch>> reorderPatches (const std::vector<DevicePatch>& patches,
                                                        std::vector<int> selectedRows, int insertionIndex,
                                                        std::vector<std::string>* lines = nullptr);
