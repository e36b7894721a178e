/*
 * Checks that log lines are formatted for the installed sink and that callLoggingExceptions turns
 * exceptions into log lines. The sink is shared, so each test puts the previous one back before
 * its assertions.
 */
#include "link/DebugLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST (DebugLog, DiscardsByDefaultAndFormatsForAnInstalledSink)
{
    debugLog ("nobody reads this %d", 1);

    std::vector<std::string> lines;
    const auto previous = setDebugLogSink ([&lines] (const std::string& line) { lines.push_back (line); });
    debugLog ("ERROR in command : %s - %s", "Identity", "Timeout");
    // Far longer than a typical fixed buffer, to show that long lines are not cut.
    debugLog ("%s", std::string (5000, 'x').c_str());
    setDebugLogSink (previous);
    debugLog ("after");

    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], "ERROR in command : Identity - Timeout");
    EXPECT_EQ (lines[1].size(), 5000u);
}

TEST (DebugLog, AnExceptionOfTheCalledWorkIsLoggedUnderItsContextAndGoesNoFurther)
{
    std::vector<std::string> lines;
    const auto previous = setDebugLogSink ([&lines] (const std::string& line) { lines.push_back (line); });
    EXPECT_FALSE (callLoggingExceptions ("Job A failed", [] { throw std::runtime_error ("no reply"); }));
    // A thrown value that is no standard exception has no text, so the line ends in "unknown
    // exception".
    EXPECT_FALSE (callLoggingExceptions (std::string ("Job B failed"), [] { throw 7; }));
    int ran = 0;
    EXPECT_TRUE (callLoggingExceptions ("Job C failed", [&ran] { ++ran; }));
    setDebugLogSink (previous);

    EXPECT_EQ (ran, 1);
    EXPECT_EQ (lines, (std::vector<std::string> { "Job A failed: no reply", "Job B failed: unknown exception" }));
}
