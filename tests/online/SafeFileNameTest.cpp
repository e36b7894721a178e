/*
 * Checks how arbitrary names become file names inside one folder. One function judges a name, a
 * second repairs it, and the child-file functions join a name to a folder, either repairing it or
 * refusing it with an empty optional. The judge also serves as the yardstick for the repair, since
 * repaired names are passed back to it.
 */
#include "online/SafeFileName.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST (SafeFileName, RefusesNamesThatCouldLeaveTheirFolder)
{
    for (const char* name : { "DELAY", "CHORUS.KF2", "Warm Lead.kptc", "a.b.c", "\xE3\x83\x87\xE3\x82\xA3" })
        EXPECT_TRUE (isSafeFileName (name)) << name;

    // A double dot is refused even inside a name, as in "x..y". The last two are no valid UTF-8:
    // FF and FE never occur in it, and C0 AF is an overlong form of "/".
    for (const char* name : { "", ".", "..", ".hidden", "../x", "a/b", "a\\b", "x..y", "..\\..\\evil", "tab\there",
                              "line\nfeed", "del\x7F", "\xFF\xFE", "\xC0\xAF" })
        EXPECT_FALSE (isSafeFileName (name)) << name;

    // The length is passed because construction from a plain literal would stop at the zero byte
    // and test just "nul".
    EXPECT_FALSE (isSafeFileName (std::string ("nul\0byte", 8)));
    EXPECT_TRUE (isSafeFileName (std::string (255, 'a')));
    EXPECT_FALSE (isSafeFileName (std::string (256, 'a')));
    EXPECT_FALSE (isSafeFileName ("abcdef", 5));
}

TEST (SafeFileName, MakesEveryNameIntoOneFileNameInsideItsFolder)
{
    // "../../x" can be followed as ".._.._x", then "._._x" with the double dots shrunk, then
    // "_._x" without the leading dot. Bytes that are not UTF-8 give one "_" each. The literal
    // before "ab" is split since a and b would otherwise count as hex digits of the escape.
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
    // The fallback is cleaned too: "..." leaves nothing, and "../" then turns into "_".
    EXPECT_EQ (makeSafeFileName ("...", "../"), "_");

    // Cut at a character boundary within the cap.
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\xE3\x83\x87";
    const auto cut = makeSafeFileName (longName);
    EXPECT_LE (cut.size(), maxSafeNameBytes);
    // Each character takes three bytes, so a remainder would mean that one was cut apart.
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

TEST (SafeFileName, NamesThatTheToolkitReadsAsPathsStayNamesInsideTheirFolder)
{
    // juce::File::getChildFile reads a name that begins with "~" as a path from a home folder.
    const juce::File folder ("/tmp/pool/Patches");
    const struct { const char* name; const char* made; } cases[] = {
        { "~Lead", "~Lead" }, { "~", "~" }, { "~/x", "~_x" }, { "~root", "~root" }, { "~Lead.kptc", "~Lead.kptc" },
        { ".", "unnamed" }, { "..", "unnamed" }, { "a/b", "a_b" }, { "/etc/passwd", "_etc_passwd" },
    };
    for (const auto& c : cases)
    {
        const auto child = safeChildFile (folder, c.name);
        EXPECT_EQ (child.getFullPathName(), folder.getFullPathName() + "/" + c.made) << c.name;
        EXPECT_EQ (child.getParentDirectory(), folder) << c.name;
        EXPECT_EQ (storedChildFile (folder, c.made), child) << c.name;
    }
    EXPECT_EQ (safeChildFile (juce::File(), "x"), juce::File());

    // A name in use gets a counter from 2 after its stem, with "_" when the stem ends in a digit.
    testing_support::TemporaryFolder temp;
    for (const auto& [stem, expected] : std::vector<std::pair<juce::String, juce::StringArray>> {
             { "~Lead", { "~Lead.kptc", "~Lead2.kptc", "~Lead3.kptc" } },
             { "Lead1", { "Lead1.kptc", "Lead1_2.kptc", "Lead1_3.kptc" } },
             { "~", { "~.kptc", "~2.kptc", "~3.kptc" } },
             { "../x", { "_x.kptc", "_x2.kptc", "_x3.kptc" } } })
    {
        for (const auto& name : expected)
        {
            // Each round writes the file it was given, so the next call finds that name taken and
            // must count on.
            const auto file = nonexistentChildFile (temp.getFile(), stem, ".kptc");
            EXPECT_EQ (file.getFullPathName(), temp.getFile().getFullPathName() + "/" + name) << stem;
            EXPECT_TRUE (file.replaceWithText ("x")) << name;
        }
    }
}
