/*
 * Checks the text helpers: conversion between UTF-8 and Shift-JIS, version strings as comparable
 * numbers, file names cut from paths, and the testing and repair of UTF-8. The two conversion
 * directions are checked against one pair of constants and against each other in round trips. Bad
 * input is never an error here: the conversion hands it back unchanged, while sanitizeUtf8
 * replaces the bad bytes.
 */
#include "link/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
    // "日本語のコメント" in UTF-8 and in Shift-JIS
    const std::string japaneseUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xB3\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88";
    // Eight characters, so 16 bytes here against 24 in UTF-8.
    const std::string japaneseSjis = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x52\x83\x81\x83\x93\x83\x67";
}

TEST (ConvertShiftJis, ConvertsBothWays)
{
    // The flag gives the direction: false is UTF-8 to Shift-JIS, true is the way back.
    EXPECT_EQ (convertShiftJis (japaneseUtf8, false), japaneseSjis);
    EXPECT_EQ (convertShiftJis (japaneseSjis, true), japaneseUtf8);

    // ASCII stays byte for byte, backslash and tilde included (code page 932, not JIS X 0201)
    const std::string ascii = "Clean Boost 2 ~ C:\\patch";
    EXPECT_EQ (convertShiftJis (ascii, false), ascii);
    EXPECT_EQ (convertShiftJis (ascii, true), ascii);

    EXPECT_EQ (convertShiftJis ("", false), "");
    EXPECT_EQ (convertShiftJis ("", true), "");
    // the text ends at its first zero byte
    EXPECT_EQ (convertShiftJis ("AB\0CD"s, true), "AB");
}

TEST (ConvertShiftJis, NeverCutsTextShort)
{
    // Half-width katakana: one Shift-JIS byte each, three UTF-8 bytes each; more than twice the input.
    const std::string halfWidth (200, '\xB1');
    // 200 bytes grow to 600, so an output buffer of twice the input would be too small.
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "\xEF\xBD\xB1";
    EXPECT_EQ (convertShiftJis (halfWidth, true), expected);
    EXPECT_EQ (convertShiftJis (expected, false), halfWidth);

    std::string longUtf8;
    for (int i = 0; i < 2000; ++i)
        longUtf8 += japaneseUtf8;
    EXPECT_EQ (convertShiftJis (convertShiftJis (longUtf8, false), true), longUtf8);
}

TEST (ConvertShiftJis, InvalidInputComesBackUnchanged)
{
    // In order: a byte UTF-8 never uses, a lead byte alone, two bytes of three, an overlong slash,
    // a surrogate, and a number above U+10FFFF.
    const std::vector<std::string> notUtf8 { "abc\xFF", "\xC3", "\xE6\x97", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80" };
    for (const auto& text : notUtf8)
        EXPECT_EQ (convertShiftJis (text, false), text);

    // A lead byte without its second byte, a second byte below the permitted range, and a byte
    // that cannot lead.
    const std::vector<std::string> notShiftJis { "abc\x82", "\x81\x20", "\xFF\xFF" };
    for (const auto& text : notShiftJis)
        EXPECT_EQ (convertShiftJis (text, true), text);
}

// The four bytes of the emoji become a single question mark. The literal is split before c, which
// is a hex digit and would otherwise join the escape.
TEST (ConvertShiftJis, CharactersShiftJisCannotHoldBecomeQuestionMarks)
{
    // "Ab" + an emoji + "c": the rest of the text is kept
    EXPECT_EQ (convertShiftJis ("Ab\xF0\x9F\x8E\xB8" "c", false), "Ab?c");
}

TEST (VersionToNumber, EachFieldCountsAHundredTimesMore)
{
    // The number so far is multiplied by 100 before a field is added: 2.10 gives 2 * 100 + 10 =
    // 210. A field above 99 spills into the one before it, as 10.100 gives 1000 + 100 = 1100, and
    // an empty field counts as 0.
    const std::vector<std::pair<std::string, uint64_t>> cases {
        { "1.2.3", 10203 }, { "3", 3 },        { "", 0 },         { "1..2", 10002 }, { "1.00", 100 },
        { "2.10", 210 },    { "1.2.3.4", 1020304 }, { "10.100", 1100 }, { "1.2.", 10200 }, { "x1.2", 102 },
        { "4.0.0.54", 4000054 }, { "abc", 0 },  { ".5", 5 },
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ (versionToNumber (juce::String (text)), number) << text;

    juce::String version ("1.2");
    versionToNumber (version);
    EXPECT_EQ (version, "1.2");
    // absurd input does not fail
    versionToNumber (juce::String::repeatedString ("99999999999.", 100));
}

TEST (FileNameFromPath, TakesThePartAfterTheLastSeparator)
{
    EXPECT_EQ (fileNameFromPath ("a/b\\c.kf2"), "c.kf2");
    EXPECT_EQ (fileNameFromPath ("a\\b/c.kf2"), "c.kf2");
    EXPECT_EQ (fileNameFromPath ("AllKFX3.lst"), "AllKFX3.lst");
    EXPECT_EQ (fileNameFromPath ("http://host/dir/"), "");
    EXPECT_EQ (fileNameFromPath (""), "");
}

TEST (Utf8, ValidatesAndSanitises)
{
    EXPECT_TRUE (isValidUtf8 (japaneseUtf8.data(), japaneseUtf8.size()));
    EXPECT_FALSE (isValidUtf8 (japaneseSjis.data(), japaneseSjis.size()));
    EXPECT_EQ (sanitizeUtf8 ("ok"), "ok");
    // Each bad byte gets its own U+FFFD, so the cut-off pair E6 97 becomes two.
    EXPECT_EQ (sanitizeUtf8 ("a\xFF" "b\xE6\x97"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
}
