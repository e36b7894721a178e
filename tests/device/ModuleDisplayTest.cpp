/*
 * Checks how raw reply bytes become notes, looper states and display items. The inputs are built
 * by hand: noteOf fills a short text up to the fixed field width before decoding it, and the item
 * test joins a head and records into one body. Input that does not fit shows up as zeros, an unset
 * optional or an empty list.
 */
#include "device/ModuleDisplay.h"

#include <gtest/gtest.h>

namespace
{
    DisplayReply::Note noteOf (std::vector<uint8_t> text)
    {
        // The zero padding also ends the text, so a case lists only the bytes that matter.
        text.resize (DisplayReply::textWidth, 0);
        return DisplayReply::decodeNote (text.data(), text.size());
    }
}

TEST (DisplayReplyTest, DecodesNoteTexts)
{
    struct Case
    {
        std::vector<uint8_t> text;
        uint32_t code;
        uint8_t count;
    };
    const Case cases[] = {
        { { 24, 'x', '1', '2' }, 24, 12 },                   // a count after "x"
        { { 24, '1', '2' }, (24u << 16) | ('1' << 8) | '2', 0 }, // without "x" the bytes join the code
        { { 24, ' ', 'x', '3' }, 24, 3 },                    // a space is skipped
        { { 22, 'A', 0, 'B' }, (22u << 8) | 'A', 0 },        // a 0 byte ends the text
        { { 26, 'x', '1', '2', '3', '4' }, 26, 123 },        // no byte past the fifth
        { { 21, 'x', '2' }, 0, 0 },                          // not a note below 22
        { { 27, 'x', '2' }, 0, 0 },                          // nor above 26
        { { 'P', 'L', 'A', 'Y' }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto note = noteOf (c.text);
        // The cast prints the first byte as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ (note.code, c.code) << int (c.text[0]);
        EXPECT_EQ (note.count, c.count) << int (c.text[0]);
    }
}

TEST (DisplayReplyTest, LooperStatesComeFromExactTexts)
{
    EXPECT_EQ (LooperState::fromText ("FADE OUT"), LooperState::fadeOut);
    EXPECT_EQ (LooperState::fromText ("NO_DATA"), LooperState::noData);
    EXPECT_EQ (LooperState::fromText (" "), LooperState::idle);
    EXPECT_EQ (LooperState::fromText (""), LooperState::idle);
    EXPECT_EQ (LooperState::fromText ("ODUB"), LooperState::overdub);
    // Only the whole text counts: the start of "FADE OUT" or a lower-case spelling gives no state.
    EXPECT_FALSE (LooperState::fromText ("FADE").has_value());
    EXPECT_FALSE (LooperState::fromText ("play").has_value());
}

TEST (DisplayReplyTest, ReadsWholeItemsOnly)
{
    std::vector<uint8_t> body { 0x52, 0x00, 0x6E, 0x64, 0x01 };
    const std::vector<uint8_t> item { 3, 2, 1, 0x7F, 'G', 'a', 'i', 'n', 0, 0, 0, 0, 0, 0 };
    // The first item ends at 5 + 14 = 19. The 13 bytes after it must not become an item whose text
    // runs past the end.
    body.insert (body.end(), item.begin(), item.end());
    body.insert (body.end(), item.begin(), item.begin() + 13); // one byte short of a second item

    const auto items = DisplayReply::readItems (body, 5);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].unit, 3);
    EXPECT_EQ (items[0].index, 2);
    EXPECT_EQ (items[0].kind, 1);
    EXPECT_EQ (items[0].getText(), "Gain");

    EXPECT_TRUE (DisplayReply::readItems (body, body.size() + 1).empty());
}

TEST (DisplayReplyTest, ATextOfTenBytesHasNoEnd)
{
    DisplayReply::Item item;
    for (size_t i = 0; i < DisplayReply::textWidth; ++i)
        item.text[i] = static_cast<uint8_t> ('A' + i);
    EXPECT_EQ (item.getText(), "ABCDEFGHIJ");
}
