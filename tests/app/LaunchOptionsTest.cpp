/*
 * Checks how a command line string becomes launch options: the defaults, quoted paths, relative
 * paths and the named values for model and page. Each case parses a fresh string and compares the
 * fields, so no state passes between them.
 */
#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

TEST (LaunchOptions, ReadsTheOptionsOfTheCommandLine)
{
    const auto none = LaunchOptions::parse ("");
    EXPECT_FALSE (none.simulatedPedal);
    EXPECT_FALSE (none.debugLog);
    EXPECT_FALSE (none.newerVersions);
    EXPECT_FALSE (none.page.has_value());
    EXPECT_EQ (none.screenshot, juce::File());
    EXPECT_EQ (none.rigReport, juce::File());

    // The quotes enclose the whole option, name included, so that the space stays in the path. The
    // unknown --other in the middle must not stop the options after it from being read.
    const auto all = LaunchOptions::parse ("--simulated-pedal --debug-log \"--screenshot=/tmp/a b.png\" --other --newer-versions --page=news");
    EXPECT_TRUE (all.simulatedPedal);
    // Without a value, --simulated-pedal selects the same model as --simulated-pedal=rseries.
    EXPECT_EQ (all.simulatedModel, SimulatedPedal::Model::vornRSeries);
    EXPECT_TRUE (all.debugLog);
    EXPECT_TRUE (all.newerVersions);
    EXPECT_EQ (all.page, LaunchOptions::Page::news);
    EXPECT_EQ (all.screenshot, juce::File ("/tmp/a b.png"));
    // A relative path is resolved against the working directory of the process.
    EXPECT_EQ (LaunchOptions::parse ("--screenshot=shot.png").screenshot,
               juce::File::getCurrentWorkingDirectory().getChildFile ("shot.png"));
    EXPECT_EQ (LaunchOptions::parse ("--simulated-pedal \"--rig-report=/tmp/a b.json\"").rigReport, juce::File ("/tmp/a b.json"));
    EXPECT_EQ (LaunchOptions::parse ("--rig-report=rig.json").rigReport,
               juce::File::getCurrentWorkingDirectory().getChildFile ("rig.json"));
}

TEST (LaunchOptions, NamesTheSimulatedModelAndThePage)
{
    const auto tmx = LaunchOptions::parse ("--simulated-pedal=tmx4 --page=editor");
    EXPECT_TRUE (tmx.simulatedPedal);
    EXPECT_EQ (tmx.simulatedModel, SimulatedPedal::Model::tmx4);
    EXPECT_EQ (tmx.page, LaunchOptions::Page::editor);

    // Page names are matched with their case, so "Editor" gives no page, and neither does an empty
    // value.
    const struct { const char* text; std::optional<LaunchOptions::Page> page; } pages[] {
        { "--page=effect", LaunchOptions::Page::effect }, { "--page=patch", LaunchOptions::Page::patch },
        { "--page=editor", LaunchOptions::Page::editor }, { "--page=news", LaunchOptions::Page::news },
        { "--page=Editor", std::nullopt }, { "--page=", std::nullopt },
    };
    for (const auto& c : pages)
        EXPECT_EQ (LaunchOptions::parse (c.text).page, c.page) << c.text;
    EXPECT_EQ (LaunchOptions::parse ("--simulated-pedal=rseries").simulatedModel, SimulatedPedal::Model::vornRSeries);
}
