/*
 * Checks how a PatchTable splits a patch index into bank, group and position, joins them again,
 * renumbers its patches and writes a patch number as text. A helper sets the two divisors, and the
 * tests call the conversions on the table it returns. The text cases are rows of settings with the
 * expected result, so a new format rule needs only another row.
 */
#include "device/PatchTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    PatchTable bankGroupPosition (uint16_t perBank, uint16_t perGroup)
    {
        PatchTable table;
        table.patchesPerBank = perBank;
        table.patchesPerGroup = perGroup;
        return table;
    }
}

TEST (PatchTable, ConvertsAnIndexToBankGroupAndPositionAndBack)
{
    // 47 / 20 gives bank 2 and leaves 7; 7 / 5 gives group 1 and leaves position 2. The way back
    // is 2 * 20 + 1 * 5 + 2 = 47.
    const auto table = bankGroupPosition (20, 5);
    uint32_t bank = 99, group = 99, position = 99;
    ASSERT_TRUE (table.toBankGroupPosition (47, &bank, &group, &position));
    EXPECT_EQ (bank, 2u);
    EXPECT_EQ (group, 1u);
    EXPECT_EQ (position, 2u);
    EXPECT_EQ (table.toIndex (bank, group, position), 47u);

    uint32_t onlyGroup = 0;
    // A null pointer leaves that part out, and the call still succeeds.
    EXPECT_TRUE (table.toBankGroupPosition (47, nullptr, &onlyGroup, nullptr));
    EXPECT_EQ (onlyGroup, 1u);
}

TEST (PatchTable, AZeroDivisorConvertsNothing)
{
    for (const auto& table : { bankGroupPosition (0, 5), bankGroupPosition (20, 0) })
    {
        // These start values differ from the parts of index 3, so they show that a failed
        // conversion writes to none of its outputs.
        uint32_t bank = 7, group = 8, position = 9;
        EXPECT_FALSE (table.toBankGroupPosition (3, &bank, &group, &position));
        EXPECT_EQ (bank, 7u);
        EXPECT_EQ (group, 8u);
        EXPECT_EQ (position, 9u);
    }
}

TEST (PatchTable, RenumberingMarksOnlyThePatchesThatMoved)
{
    PatchTable table;
    table.patches.resize (3);
    table.patches[0].number = 0;
    table.patches[0].modified = 1; // a patch that keeps its place loses a stale mark
    // Places 1 and 2 hold each other's numbers, so both change and get the mark.
    table.patches[1].number = 2;
    table.patches[2].number = 1;

    table.renumber();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ (table.patches[i].number, i);
    EXPECT_EQ (table.patches[0].modified, 0);
    EXPECT_EQ (table.patches[1].modified, 1);
    EXPECT_EQ (table.patches[2].modified, 1);
}

TEST (PatchTable, NumberTexts)
{
    struct Case
    {
        const char* expected;
        uint32_t index;
        uint32_t mode;
        uint16_t perBank, perGroup;
        uint32_t bankStyle, groupStyle, positionStyle;
        uint8_t bankBase, groupBase, positionBase;
        uint8_t bankWidth, groupWidth, positionWidth;
    };
    // In the first row index 5 is bank 0, written as A, and position 5 plus base 1 is 6; style 0
    // hides the group. With a zero divisor the text falls back to the index counted from 1 in at
    // least three digits, so 12 becomes 013.
    const Case cases[] = {
        { "A:6", 5, 0, 10, 10, 3, 0, 1, 0, 0, 1, 0, 0, 0 },
        { "B:01", 10, 0, 10, 10, 3, 0, 1, 0, 0, 1, 0, 0, 2 },
        { "c:c:3", 47, 0, 20, 5, 2, 2, 1, 0, 1, 1, 0, 0, 0 },  // group base 1
        { "  A:3", 2, 0, 10, 10, 4, 0, 1, 0, 0, 1, 3, 0, 0 },
        { "-:1", 260, 0, 10, 10, 3, 0, 1, 0, 0, 1, 0, 0, 0 },   // bank letter 26
        { "Z:1", 250, 0, 10, 10, 3, 0, 1, 0, 0, 1, 0, 0, 0 },   // bank letter 25
        { "-", 0, 0, 10, 10, 3, 0, 0, 30, 0, 0, 0, 0, 0 },
        { "", 4, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0 },        // every part hidden
        { "001", 0, 0, 10, 0, 3, 0, 1, 0, 0, 1, 0, 0, 0 },      // zero divisor
        { "013", 12, 0, 0, 10, 3, 0, 1, 0, 0, 1, 0, 0, 0 },
        { "007", 7, 1, 10, 10, 3, 0, 1, 0, 0, 1, 0, 0, 0 },     // the index from 0
        { "008", 7, 2, 10, 10, 3, 0, 1, 0, 0, 1, 0, 0, 0 },     // the index from 1
        { "1234", 1234, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        PatchTable table = bankGroupPosition (c.perBank, c.perGroup);
        table.numberingMode = c.mode;
        table.bankStyle = c.bankStyle;
        table.groupStyle = c.groupStyle;
        table.positionStyle = c.positionStyle;
        table.bankBase = c.bankBase;
        table.groupBase = c.groupBase;
        table.positionBase = c.positionBase;
        table.bankWidth = c.bankWidth;
        table.groupWidth = c.groupWidth;
        table.positionWidth = c.positionWidth;
        EXPECT_EQ (table.getPatchNumberText (c.index), c.expected);
    }
}

TEST (PatchTable, ANumberPartJoinsOnlyNonEmptyText)
{
    std::ostringstream out;
    PatchTable::formatPatchNumberPart (out, 3, 0, PatchTable::hidden);
    EXPECT_EQ (out.str(), "");
    PatchTable::formatPatchNumberPart (out, 3, 3, PatchTable::decimal);
    EXPECT_EQ (out.str(), "003");
    // Style 7 comes out as a letter. The colon is written because the stream already holds text;
    // the hidden part above left it empty, so 003 got none.
    PatchTable::formatPatchNumberPart (out, 0, 0, 7);
    EXPECT_EQ (out.str(), "003:A");
}
