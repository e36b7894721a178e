/*
 * Checks the rules for file names that come from lists or users. isSafeFileName judges a name, and
 * makeSafeFileName rewrites one so that it passes that check. On top of them, safeChildFile gives
 * a file directly in the folder, while storedChildFile gives no value for a name that does not
 * fit.
 */
#include "online/SafeFileName.h"

#include <gtest/gtest.h>

TEST (SafeFileName, RefusesNamesThatCouldLeaveTheirFolder)
{
    // The last name is valid UTF-8 beyond ASCII and is allowed; byte sequences that are not valid
    // UTF-8 are refused below.
    for (const char* name : { "DELAY", "CHORUS.KF2", "Warm Lead.kptc", "a.b.c", "\xE3\x83\x87\xE3\x82\xA3" })
        EXPECT_TRUE (isSafeFileName (name)) << name;

    for (const char* name : { "", ".", "..", ".hidden", "../x", "a/b", "a\\b", "x..y", "..\\..\\evil", "tab\there",
                              "line\nfeed", "del\x7F", "\xFF\xFE", "\xC0\xAF" })
        EXPECT_FALSE (isSafeFileName (name)) << name;

    // The length is given because the literal alone would end at the zero byte.
    EXPECT_FALSE (isSafeFileName (std::string ("nul\0byte", 8)));
    EXPECT_TRUE (isSafeFileName (std::string (255, 'a')));
    EXPECT_FALSE (isSafeFileName (std::string (256, 'a')));
    EXPECT_FALSE (isSafeFileName ("abcdef", 5));
}

TEST (SafeFileName, MakesEveryNameIntoOneFileNameInsideItsFolder)
{
    // "../../x" shows the rules together: slashes become underscores (.._.._x), runs of dots
    // shrink to one (._._x), and the leading dot goes (_._x).
    const struct { std::string name, expected; } cases[] = {
        { "Warm Lead", "Warm Lead" },
        { "..", "unnamed" },
        { "../../x", "_._x" },
        { "a/b\\c", "a_b_c" },
        { ".hidden", "hidden" },
        { "  . x", "x" },
        { "x..y...z.", "x.y.z" },
        { std::string ("nul\0in", 6), "nul_in" },
        { "tab\tline\n", "tab_line_" },
        { "\xFF\xFE" "ab", "__ab" },
        { "\xE3\x83\x87", "\xE3\x83\x87" },
        { "", "unnamed" },
    };
    for (const auto& c : cases)
    {
        const auto made = makeSafeFileName (c.name);
        EXPECT_EQ (made, c.expected) << c.name;
        EXPECT_TRUE (isSafeFileName (made)) << c.name;
    }

    EXPECT_EQ (makeSafeFileName ("", "Backup"), "Backup");
    // The fallback is cleaned as well: "../" turns into "_".
    EXPECT_EQ (makeSafeFileName ("...", "../"), "_");

    // Cut at a character boundary within the cap.
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\xE3\x83\x87";
    const auto cut = makeSafeFileName (longName);
    EXPECT_LE (cut.size(), maxSafeNameBytes);
    // Each character takes three bytes, so a remainder would mean one was split.
    EXPECT_EQ (cut.size() % 3, 0u);
    EXPECT_TRUE (isSafeFileName (cut));
    EXPECT_EQ (makeSafeFileName (std::string (300, 'a')).size(), maxSafeNameBytes);
}

TEST (SafeFileName, ChildFilesStayInsideTheirFolder)
{
    const juce::File folder ("/tmp/pool/Patches");
    for (const char* name : { "..", "../../x", "/etc/passwd", "a/../../b", "." })
        EXPECT_EQ (safeChildFile (folder, name).getParentDirectory(), folder) << name;

    EXPECT_EQ (storedChildFile (folder, "P-1.kptc"), folder.getChildFile ("P-1.kptc"));
    for (const char* stored : { "", "..", "../x.kptc", "sub/x.kptc", "/abs.kptc", ".db" })
        EXPECT_FALSE (storedChildFile (folder, stored).has_value()) << stored;
}
