/*
 * Works out the new order on a list of indexes, first inserting copies at the gap and then erasing
 * the originals, and builds the patch list from the result.
 */
#include "library/PatchReorder.h"

#include <algorithm>

std::optional<std::vector<DevicePatch>> reorderPatches (const std::vector<DevicePatch>& patches,
                                                        std::vector<int> rows, int insertionIndex,
                                                        std::vector<std::string>* lines)
{
    const auto count = static_cast<int> (patches.size());
    // Sorting lets front and back stand for all rows in the range check; a duplicate would
    // otherwise be moved twice.
    std::sort (rows.begin(), rows.end());
    rows.erase (std::unique (rows.begin(), rows.end()), rows.end());

    if (rows.empty() || insertionIndex < 0 || insertionIndex > count || rows.front() < 0 || rows.back() >= count)
        return std::nullopt;

    const auto n = static_cast<int> (rows.size());
    // The steps run on the places' indexes; the records are copied once, at the end.
    std::vector<int> working (patches.size());
    for (int i = 0; i < count; ++i)
        working[static_cast<size_t> (i)] = i;
    working.reserve (patches.size() + rows.size());

    // Copies go into the gap, the last selected row first; the originals are removed afterwards.
    std::vector<int> removals;
    removals.reserve (rows.size());
    for (int k = n; k >= 1; --k)
    {
        const auto row = rows[static_cast<size_t> (k - 1)];
        auto source = row;
        // The n - k copies already inserted have pushed this row down. With rows 2 and 3 of A B C
        // D and gap 0, D is copied from 3, then C from 2 + 1 = 3.
        if (source >= insertionIndex)
            source += n - k;

        const auto copied = working[static_cast<size_t> (source)];
        working.insert (working.begin() + insertionIndex, copied);
        if (lines != nullptr)
            lines->push_back ("Insert patch " + std::to_string (source) + " into " + std::to_string (insertionIndex));

        // After all inserts, an original at or past the gap sits n places further: here 4 and 5 in
        // C D A B C D.
        removals.push_back (row < insertionIndex ? row : row + n);
    }

    std::sort (removals.begin(), removals.end());
    // Erases from the highest position down, so the lower ones stay valid.
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
    {
        working.erase (working.begin() + *it);
        if (lines != nullptr)
            lines->push_back ("Remove patch: " + std::to_string (*it));
    }

    std::vector<DevicePatch> reordered;
    reordered.reserve (working.size());
    for (const auto index : working)
        reordered.push_back (patches[static_cast<size_t> (index)]);
    return reordered;
}
