/*
 * Checks functions that search raw bytes for a four-character tag and read what follows it: a
 * 32-bit value or a block of text in braces. makeTag turns the characters into the number that
 * findTag, findTaggedValue and extractTaggedBlock then look for. Positions are counted by hand in
 * the literals and compared with the returned pointers and offsets. A failed search must leave its
 * output arguments alone, so these are preset to odd numbers first.
 */
#include "link/TaggedData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
    // A literal with zero bytes inside needs the s suffix, because a plain literal turns into a
    // std::string only up to its first zero.
    juce::MemoryBlock block (const std::string& bytes) { return { bytes.data(), bytes.size() }; }

    constexpr uint32_t pprm = makeTag ("PPRM");
}

TEST (TaggedData, TagsAreLittleEndianNumbers)
{
    // The first character is the lowest byte: P, P, R, M are 50 50 52 4D in memory and read as
    // 0x4D525050.
    EXPECT_EQ (pprm, 0x4D525050u);
    EXPECT_EQ (makeTag ("<<<\0"), 0x003C3C3Cu);
}

TEST (TaggedData, FindTagReturnsTheLastOccurrence)
{
    const auto data = block ("xPPRMabcPPRM"s);
    uint32_t after = 999;
    const auto* found = findTag (data, pprm, &after);
    ASSERT_NE (found, nullptr);
    // x is byte 0, the first tag starts at 1 and abc fills 5 to 7, so the last tag starts at 8.
    // The offset after it is 8 + 4 = 12, which here is also the size of the block.
    EXPECT_EQ (found - static_cast<const uint8_t*> (data.getData()), 8);
    EXPECT_EQ (after, 12u);

    after = 999;
    EXPECT_EQ (findTag (block ("xPPR"), pprm, &after), nullptr);
    EXPECT_EQ (findTag (block ("PPR"), pprm, &after), nullptr);
    EXPECT_EQ (findTag (juce::MemoryBlock(), pprm, &after), nullptr);
    EXPECT_EQ (after, 999u);
    EXPECT_NE (findTag (block ("PPRM"), pprm), nullptr);
}

TEST (TaggedData, FindTaggedValueReturnsTheFirstOccurrenceAtOrAfterStart)
{
    // tag at 1 with value 0x05, tag at 9 with value 0x0102
    const auto data = block ("_PPRM\x05\0\0\0PPRM\x02\x01\0\0"s);
    const auto* base = static_cast<const uint8_t*> (data.getData());

    uint32_t value = 0, offset = 0;
    // The tag fills bytes 1 to 4 and its value bytes 5 to 8, so pointer and offset both name byte
    // 9, just past the value.
    EXPECT_EQ (findTaggedValue (data, 0, pprm, value, &offset), base + 9);
    EXPECT_EQ (value, 5u);
    EXPECT_EQ (offset, 9u);

    // Start 2 lies inside the first tag, so the one at 9 is found. 9 + 8 = 17 is the end of the
    // data: the pointer may be compared but not read.
    EXPECT_EQ (findTaggedValue (data, 2, pprm, value, &offset), base + 17);
    EXPECT_EQ (value, 0x0102u);
    EXPECT_EQ (offset, 17u);

    // start past the last testable place, negative, or a tag whose value would not fit
    value = offset = 77;
    // Tag and value need 8 of the 17 bytes, so 9 is the last place a match can start.
    EXPECT_EQ (findTaggedValue (data, 10, pprm, value, &offset), nullptr);
    EXPECT_EQ (findTaggedValue (data, 1 << 30, pprm, value, &offset), nullptr);
    EXPECT_EQ (findTaggedValue (data, -1, pprm, value, &offset), nullptr);
    EXPECT_EQ (findTaggedValue (block ("PPRM\x01\0\0"s), 0, pprm, value, &offset), nullptr);
    EXPECT_EQ (findTaggedValue (juce::MemoryBlock(), 0, pprm, value), nullptr);
    EXPECT_EQ (value, 77u);
    EXPECT_EQ (offset, 77u);

    // the mutable form points into the caller's block
    auto writable = data;
    auto* data8 = findTaggedValue (writable, 0, pprm, value);
    ASSERT_NE (data8, nullptr);
    *data8 = 'Z';
    EXPECT_EQ (static_cast<const char*> (writable.getData())[9], 'Z');
}

TEST (TaggedData, ExtractTaggedBlockKeepsNestedBraces)
{
    const auto prme = makeTag ("PRME");
    struct Case
    {
        std::string bytes, expected;
    };
    // The four bytes after the tag are skipped whatever they hold; the text then runs from the
    // next opening brace to the one that closes it.
    const std::vector<Case> cases {
        { "PRME\x10\0\0\0 text {\"a\":{\"b\":[1]}} tail}"s, "{\"a\":{\"b\":[1]}}" },
        { "..PRMElenX{\"x\":1}"s, "{\"x\":1}" },
        { "PRME1234{\"open\":{\"unclosed\""s, "{\"open\":{\"unclosed\"" }, // ends first
        { "PRME12{}"s, "" },                       // the braces lie in the skipped bytes
        { "PRMJ1234{\"j\":1}"s, "" },             // another tag
        { "no tag here {"s, "" },
        { "PRME"s, "" },
        { "PRME1234"s, "" },
        { "PRME1234 no brace"s, "" },
        { "PRME1234{\"n\":\"\xE2\x82\xAC\"}"s, "{\"n\":\"\xE2\x82\xAC\"}" }, // UTF-8 kept
    };
    for (const auto& c : cases)
        EXPECT_EQ (extractTaggedBlock (block (c.bytes), prme), juce::String::fromUTF8 (c.expected.c_str())) << c.bytes;

    // bytes that are not UTF-8 never produce an invalid string
    const auto text = extractTaggedBlock (block ("PRME1234{\"bad\":\"\xFF\xC3\"}"s), prme);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
    // FF and C3 are each replaced by U+FFFD, since C3 begins a two-byte character but a quote
    // follows it.
    EXPECT_EQ (text, juce::String::fromUTF8 ("{\"bad\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"));
}
