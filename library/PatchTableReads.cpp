/*
 * Each public function locks patchMutex for its whole body and returns by value, so no reference
 * into the table gets out. Two calls in a row may see different tables; whatever must agree has to
 * be read in one call, as copyPatchIfEditing and copyListing do.
 */
#include "library/PatchTableReads.h"

#include "device/TN.h"

#include <mutex>

namespace PatchTableReads
{
    namespace
    {
        // Call with patchMutex held, as the size may otherwise change before the index is used.
        bool inTable (const PatchTable& table, int index)
        {
            return index >= 0 && static_cast<size_t> (index) < table.patches.size();
        }
    }

    int patchCount (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        return static_cast<int> (model.patchTable.patches.size());
    }

    std::optional<DevicePatch> copyPatch (TN& model, int index)
    {
        const std::scoped_lock lock (model.patchMutex);
        if (! inTable (model.patchTable, index))
            return std::nullopt;
        return model.patchTable.patches[static_cast<size_t> (index)];
    }

    // A repeated index gives a repeated copy. Since skipped indexes leave no gap, positions in the
    // result need not match those in the argument.
    std::vector<DevicePatch> copyPatches (TN& model, const std::vector<int>& indexes)
    {
        const std::scoped_lock lock (model.patchMutex);
        std::vector<DevicePatch> copies;
        for (const auto index : indexes)
            if (inTable (model.patchTable, index))
                copies.push_back (model.patchTable.patches[static_cast<size_t> (index)]);
        return copies;
    }

    std::vector<DevicePatch> copyAllPatches (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        // The returned copy is complete before the lock is released.
        return model.patchTable.patches;
    }

    std::optional<DevicePatch> copyPatchIfEditing (TN& model, int index)
    {
        const std::scoped_lock lock (model.patchMutex);
        // The range test comes first, so that -1 is never cast to 4294967295 and compared with
        // editingIndex.
        if (! inTable (model.patchTable, index) || model.patchTable.editingIndex != static_cast<uint32_t> (index))
            return std::nullopt;
        return model.patchTable.patches[static_cast<size_t> (index)];
    }

    uint32_t editingIndex (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        return model.patchTable.editingIndex;
    }

    std::optional<std::string> patchNumberText (TN& model, int index)
    {
        const std::scoped_lock lock (model.patchMutex);
        if (! inTable (model.patchTable, index))
            return std::nullopt;
        return model.patchTable.getPatchNumberText (static_cast<uint32_t> (index));
    }

    // One lock covers the bank size, the texts and the numbers, so the listing describes a single
    // state of the table.
    PatchListing copyListing (TN& model)
    {
        const std::scoped_lock lock (model.patchMutex);
        const auto& table = model.patchTable;
        PatchListing listing;
        listing.patchesPerBank = table.patchesPerBank;
        listing.lines.reserve (table.patches.size());
        for (uint32_t i = 0; i < table.patches.size(); ++i)
        {
            const auto& patch = table.patches[i];
            listing.lines.push_back ({ patch.name, patch.comment, ! patch.requiredEffectIds.empty(), table.getPatchNumberText (i) });
        }
        return listing;
    }
}
