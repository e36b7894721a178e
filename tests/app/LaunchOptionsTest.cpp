#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

TEST (LaunchOptions, ReadsTheOptionsOfTheCommandLine)
{
    const auto none = LaunchOptions::parse ("");
    EXPECT_FALSE (none.simulatedPedal);
    EXPECT_FALSE (none.debugLog);
    EXPECT_EQ (none.screenshot, juce::File());

    const auto all = LaunchOptions::parse ("--simulated-pedal --debug-log \"--screenshot=/tmp/a b.png\" --other");
    EXPECT_TRUE (all.simulatedPedal);
    EXPECT_TRUE (all.debugLog);
    EXPECT_EQ (all.screenshot, juce::File ("/tmp/a b.png"));
    EXPECT_EQ (LaunchOptions::parse ("--screenshot=shot.png").screenshot,
               juce::File::getCurrentWorkingDirectory().getChildFile ("shot.png"));
}
