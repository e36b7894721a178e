/*
 * Checks the table's row logic without a component or a pedal: building rows from effect records,
 * sorting them by column and turning a load into percent text. The sort test runs a table of cases
 * through EffectListRows::sort and compares the resulting ids. The second test fills a
 * KfxEffectList and shows that loads which are not finite become zero while the rows are built,
 * which is what gives the power sort a valid ordering.
 */
#include "library/EffectListRow.h"

#include "online/KfxEffectStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    EffectListRow makeRow (uint32_t effectId, std::string name = {}, float power = 0.0f, uint32_t useCount = 0, bool favourite = false)
    {
        EffectListRow row;
        row.effectId = effectId;
        // The category is the top byte of the id: 0x07000001 gives 7, while small ids such as 1, 2
        // and 3 all give 0. Cases with small ids therefore test the column's own rule without the
        // category taking part.
        row.categoryNumber = effectId >> 24;
        row.name = std::move (name);
        row.power = power;
        row.useCount = useCount;
        row.favourite = favourite;
        return row;
    }

    std::vector<uint32_t> idsOf (const std::vector<EffectListRow>& rows)
    {
        std::vector<uint32_t> ids;
        for (const auto& row : rows)
            ids.push_back (row.effectId);
        return ids;
    }
}

TEST (EffectListRowsTest, EveryColumnSortsWithItsRuleAndTheAscendingTieBreak)
{
    struct Case
    {
        const char* what;
        int column;
        bool forwards;
        std::vector<EffectListRow> rows;
        std::vector<uint32_t> expected;
    };

    // Sorting backwards reverses only the column's own key; ties still go by ascending category,
    // then by ascending low bits. In the backwards use case the count of 7 leads, and the two rows
    // with 2 follow as 0x02000009 and 0x05000001, not the other way round.
    const std::vector<Case> cases = {
        { "category backwards: the higher category first, its ties by ascending low bits", EffectListColumn::category, false,
          { makeRow (0x03000005), makeRow (0x03000002), makeRow (0x07000001), makeRow (0x03000009) },
          { 0x07000001, 0x03000002, 0x03000005, 0x03000009 } },
        { "category forwards", EffectListColumn::category, true,
          { makeRow (0x07000001), makeRow (0x03000009), makeRow (0x03000002) },
          { 0x03000002, 0x03000009, 0x07000001 } },
        { "names ignore case", EffectListColumn::effect, true,
          { makeRow (1, "delay"), makeRow (2, "Chorus"), makeRow (3, "BOOST") },
          { 3, 2, 1 } },
        { "names backwards", EffectListColumn::effect, false,
          { makeRow (1, "delay"), makeRow (2, "Chorus"), makeRow (3, "BOOST") },
          { 1, 2, 3 } },
        { "power backwards", EffectListColumn::power, false,
          { makeRow (1, {}, 2.0f), makeRow (2, {}, 9.0f), makeRow (3, {}, 4.0f) },
          { 2, 3, 1 } },
        { "equal use counts: by category, then by low bits", EffectListColumn::use, true,
          { makeRow (0x05000001, {}, 0, 2), makeRow (0x02000009, {}, 0, 2), makeRow (0x02000003, {}, 0, 2), makeRow (0x01000001, {}, 0, 7) },
          { 0x02000003, 0x02000009, 0x05000001, 0x01000001 } },
        { "use backwards keeps the ties ascending", EffectListColumn::use, false,
          { makeRow (0x05000001, {}, 0, 2), makeRow (0x02000009, {}, 0, 2), makeRow (0x01000001, {}, 0, 7) },
          { 0x01000001, 0x02000009, 0x05000001 } },
        { "favourites first, each group by category", EffectListColumn::favourite, true,
          { makeRow (0x05000001), makeRow (0x04000001, {}, 0, 0, true), makeRow (0x02000001), makeRow (0x01000002, {}, 0, 0, true) },
          { 0x01000002, 0x04000001, 0x02000001, 0x05000001 } },
        { "favourites last backwards", EffectListColumn::favourite, false,
          { makeRow (0x05000001), makeRow (0x04000001, {}, 0, 0, true), makeRow (0x02000001) },
          { 0x02000001, 0x05000001, 0x04000001 } },
        { "the comment column leaves the order", EffectListColumn::comment, true,
          { makeRow (3), makeRow (1), makeRow (2) }, { 3, 1, 2 } },
        { "an unknown column leaves the order", 9, true, { makeRow (3), makeRow (1) }, { 3, 1 } },
    };

    for (const auto& c : cases)
    {
        // The sort works in place and the cases are const, so each case sorts a copy.
        auto rows = c.rows;
        EffectListRows::sort (rows, c.column, c.forwards);
        EXPECT_EQ (idsOf (rows), c.expected) << c.what;
    }
}

TEST (EffectListRowsTest, RowsLeaveOutTheHiddenCategoriesAndCountLoadsThatAreNotNumbersAsZero)
{
    // The list is built on the store, so the store is declared first and destroyed last.
    KfxEffectStore store;
    KfxEffectList list (store);
    const std::pair<uint32_t, float> records[] = {
        { 0x1D000001, 3.0f }, { 0x1E000002, 1.0f }, { 0x1F000003, 1.0f }, { 0x20000004, std::numeric_limits<float>::quiet_NaN() },
        { 0x21000005, std::numeric_limits<float>::infinity() },
    };
    for (const auto& [id, load] : records)
    {
        // The decimal id makes each file name different, so the loop fills five separate records.
        auto* effect = list.findOrCreate ("FX" + std::to_string (id) + ".KF2", 1);
        effect->effectId = id;
        // The spaces are there to be trimmed, as the check for "Name" below shows. Of the colour
        // only red is set, hence the expected (200, 0, 0).
        effect->displayName = "  Name  ";
        effect->dspLoad = load;
        effect->red = 200;
    }

    auto rows = EffectListRows::fromEffects (list.snapshot());
    EXPECT_EQ (idsOf (rows), (std::vector<uint32_t> { 0x1D000001, 0x20000004, 0x21000005 }));
    EXPECT_EQ (rows[0].name, "Name");
    EXPECT_EQ (rows[0].categoryNumber, 0x1Du);
    EXPECT_EQ (rows[0].colour, juce::Colour (200, 0, 0));
    // With 0x1E and 0x1F left out, index 1 is the NaN record and index 2 the infinite one.
    EXPECT_EQ (rows[1].power, 0.0f);
    EXPECT_EQ (rows[2].power, 0.0f);

    // With every load a number, the power sort is an ordering.
    EffectListRows::sort (rows, EffectListColumn::power, false);
    // The load of 3 leads. The two zeros tie, so they stay in ascending category order, 0x20
    // before 0x21, although the sort runs backwards.
    EXPECT_EQ (idsOf (rows), (std::vector<uint32_t> { 0x1D000001, 0x20000004, 0x21000005 }));
}

TEST (EffectListRowsTest, PowerTextIsTheWholePercentOfTheCapacity)
{
    EXPECT_EQ (EffectListRows::powerText (25.0f, 100), "25%");
    // The fraction is cut off, not rounded: 33.99 of 100 reads 33%.
    EXPECT_EQ (EffectListRows::powerText (33.99f, 100), "33%");
    EXPECT_EQ (EffectListRows::powerText (5.0f, 0), "0%") << "no capacity";
    EXPECT_EQ (EffectListRows::capacityShare (5.0f, 0), 0.0);
    EXPECT_EQ (EffectListRows::powerText (std::numeric_limits<float>::quiet_NaN(), 100), "0%");
    EXPECT_EQ (EffectListRows::powerText (-4.0f, 100), "0%");
    // A huge load shows a huge share instead of overflowing the conversion.
    EXPECT_EQ (EffectListRows::powerText (1.0e30f, 1), "1000000000%");
}
