#include "library/PatchTableReads.h"

#include "device/TN.h"

namespace PatchTableReads
{
    int patchCount (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        return static_cast<int> (model.patchTable.patches.size());
    }

    std::optional<DevicePatch> copyPatch (TN& model, int index)
    {
        const std::scoped_lock lock (model.patchMutex);
        const auto& patches = model.patchTable.patches;
        if (index < 0 || static_cast<size_t> (index) >= patches.size())
            return std::nullopt;
        return patches[static_cast<size_t> (index)];
    }

    std::vector<DevicePatch> copyPatches (TN& model, const std::vector<int>& indexes)
    {
        const std::scoped_lock lock (model.patchMutex);
        const auto& patches = model.patchTable.patches;
        std::vector<DevicePatch> copies;
        for (const auto index : indexes)
            if (index >= 0 && static_cast<size_t> (index) < patches.size())
                copies.push_back (patches[static_cast<size_t> (index)]);
        return copies;
    }

    std::vector<DevicePatch> copyAllPatches (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        return model.patchTable.patches;
    }
}
