/*
 * Checks the small helpers that read and write raw message bytes: text with a length limit,
 * fixed-width text fields, little-endian numbers and block copies. Guard bytes around the target
 * show that nothing outside the given width is written.
 */
#include "link/ByteHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST (ByteHelpers, StringFromBufferStopsAtZeroOrLength)
{
    const char bytes[] = { 'A', 'B', 'C', 0, 'D' };
    // The zero at index 3 ends the text before the 'D', although the length allows five
    // characters. A length of zero or less gives an empty string.
    EXPECT_EQ (stringFromBuffer (bytes, 5), "ABC");
    EXPECT_EQ (stringFromBuffer (bytes, 2), "AB");
    EXPECT_EQ (stringFromBuffer (bytes, 0), "");
    EXPECT_EQ (stringFromBuffer (bytes, -3), "");
    const char unterminated[] = { 'x', 'y', 'z' };
    EXPECT_EQ (stringFromBuffer (unterminated, 3), "xyz");
}

TEST (ByteHelpers, CopyToFixedFieldCutsOrPads)
{
    // Two bytes longer than the field width of 10, so that a write past the end lands on a 0xEE.
    std::array<uint8_t, 12> field;
    field.fill (0xEE);
    copyToFixedField ("ABCDEFGHIJKL", field.data(), 10);
    EXPECT_EQ (std::vector<uint8_t> (field.begin(), field.begin() + 10),
               (std::vector<uint8_t> { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J' }));
    EXPECT_EQ (field[10], 0xEE); // no terminator past the width

    field.fill (0xEE);
    copyToFixedField ("abc", field.data(), 10);
    EXPECT_EQ (std::vector<uint8_t> (field.begin(), field.begin() + 11),
               (std::vector<uint8_t> { 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0xEE }));

    field.fill (0xEE);
    copyToFixedField ("abc", field.data(), 0);
    copyToFixedField ("abc", field.data(), -1);
    EXPECT_EQ (field[0], 0xEE);
}

TEST (ByteHelpers, LittleEndianNumbersAtAnyAddress)
{
    // The leading 0xAA puts the numbers at an odd offset, so a read that depends on alignment
    // would be caught.
    const std::vector<uint8_t> bytes { 0xAA, 0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A };
    EXPECT_EQ (readU32 (bytes.data() + 1), 0x12345678u);
    EXPECT_EQ (readU64 (bytes.data() + 1), 0x9ABCDEF012345678ull);

    std::vector<uint8_t> out (5, 0);
    // The lowest byte goes first: 0x4D525050 is written as 50 50 52 4D, the characters P, P, R, M.
    writeU32LE (0x4D525050u, out.data() + 1);
    EXPECT_EQ (out, (std::vector<uint8_t> { 0, 'P', 'P', 'R', 'M' }));
}

TEST (ByteHelpers, AssignBlockCopiesAndEmptiesWithoutANullCopy)
{
    const uint8_t bytes[] = { 1, 2, 3 };
    juce::MemoryBlock dest;
    assignBlock (dest, juce::MemoryBlock (bytes, sizeof bytes));
    EXPECT_EQ (dest, juce::MemoryBlock (bytes, sizeof bytes));

    // An empty source (a pedal file of no bytes) replaces what was there; under UBSan a plain copy
    // assignment would abort here.
    assignBlock (dest, juce::MemoryBlock());
    EXPECT_TRUE (dest.isEmpty());
    // Empty onto empty, where neither side has any data to copy from or to.
    assignBlock (dest, juce::MemoryBlock());
    EXPECT_TRUE (dest.isEmpty());
}
