#include "link/DebugLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (DebugLog, DiscardsByDefaultAndFormatsForAnInstalledSink)
{
    debugLog ("nobody reads this %d", 1);

    std::vector<std::string> lines;
    const auto previous = setDebugLogSink ([&lines] (const std::string& line) { lines.push_back (line); });
    debugLog ("ERROR in command : %s - %s", "Identity", "Timeout");
    debugLog ("%s", std::string (5000, 'x').c_str());
    setDebugLogSink (previous);
    debugLog ("after");

    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], "ERROR in command : Identity - Timeout");
    EXPECT_EQ (lines[1].size(), 5000u);
}
