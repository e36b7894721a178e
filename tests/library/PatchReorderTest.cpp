/*
 * Checks how reorderPatches moves a set of selected rows to a gap between rows. Each case builds a
 * small list whose numbers equal the starting positions, so the numbers read back afterwards show
 * where every patch went. One test also compares the step lines written along the way, another the
 * moved records, and the last the drops answered with an empty result.
 */
#include "library/PatchReorder.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<DevicePatch> patches (int count)
    {
        std::vector<DevicePatch> list (static_cast<size_t> (count));
        for (int i = 0; i < count; ++i)
        {
            list[static_cast<size_t> (i)].number = static_cast<uint32_t> (i);
            list[static_cast<size_t> (i)].name = "P" + std::to_string (i);
        }
        return list;
    }

    std::vector<uint32_t> numbers (const std::vector<DevicePatch>& list)
    {
        std::vector<uint32_t> result;
        for (const auto& patch : list)
            result.push_back (patch.number);
        return result;
    }

    struct ReorderCase
    {
        const char* what;
        std::vector<int> rows;
        int gap;
        std::vector<uint32_t> order;
        std::vector<std::string> lines;
    };

    TEST (PatchReorder, MovesTheSelectedRowsToTheGapKeepingTheirOrder)
    {
        // Rows are inserted from the highest down, then the old copies are removed from the
        // highest down, and each line gives the index at that moment. For rows 1 and 2 to gap 0,
        // inserting row 2 pushes row 1 to index 2, so both lines say 2. The originals then sit at
        // 4 and 3.
        const std::vector<ReorderCase> cases {
            { "rows 1 and 2 to gap 0", { 1, 2 }, 0, { 1, 2, 0, 3, 4 },
              { "Insert patch 2 into 0", "Insert patch 2 into 0", "Remove patch: 4", "Remove patch: 3" } },
            { "rows 0 and 1 to the end", { 0, 1 }, 5, { 2, 3, 4, 0, 1 },
              { "Insert patch 1 into 5", "Insert patch 0 into 5", "Remove patch: 1", "Remove patch: 0" } },
            { "rows onto their own gap", { 1, 2 }, 2, { 0, 1, 2, 3, 4 },
              { "Insert patch 2 into 2", "Insert patch 1 into 2", "Remove patch: 4", "Remove patch: 1" } },
            { "rows on both sides of the gap", { 0, 4 }, 2, { 1, 0, 4, 2, 3 },
              { "Insert patch 4 into 2", "Insert patch 0 into 2", "Remove patch: 6", "Remove patch: 0" } },
            { "rows given out of order and twice", { 3, 1, 3 }, 5, { 0, 2, 4, 1, 3 },
              { "Insert patch 3 into 5", "Insert patch 1 into 5", "Remove patch: 3", "Remove patch: 1" } },
        };

        for (const auto& c : cases)
        {
            std::vector<std::string> lines;
            const auto result = reorderPatches (patches (5), c.rows, c.gap, &lines);
            ASSERT_TRUE (result.has_value()) << c.what;
            EXPECT_EQ (numbers (*result), c.order) << c.what;
            EXPECT_EQ (lines, c.lines) << c.what;
        }
    }

    TEST (PatchReorder, TheMovedRecordsKeepTheirFormerNumbersAndContent)
    {
        // The numbers are not reassigned to match the new positions: the record now first still
        // has number 1.
        const auto result = reorderPatches (patches (5), { 1, 2 }, 0);
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ ((*result)[0].name, "P1");
        EXPECT_EQ ((*result)[0].number, 1u);
        EXPECT_EQ ((*result)[2].name, "P0");
    }

    TEST (PatchReorder, AStaleOrOutOfRangeDropChangesNothing)
    {
        // Gaps run from 0 to the patch count, so with five patches 5 is the end and 6 is refused.
        // One bad row refuses the whole drop, even beside the valid row 1.
        const struct { const char* what; int count; std::vector<int> rows; int gap; } cases[] {
            { "no rows selected", 5, {}, 2 },
            { "a gap past the end", 5, { 1 }, 6 },
            { "a gap outside the list", 5, { 1 }, -1 },
            { "a row past the end", 5, { 1, 5 }, 0 },
            { "a negative row", 5, { -1 }, 0 },
            { "no patches", 0, { 0 }, 0 },
        };
        for (const auto& c : cases)
            EXPECT_FALSE (reorderPatches (patches (c.count), c.rows, c.gap).has_value()) << c.what;
    }
}
