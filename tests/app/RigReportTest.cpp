/*
 * Checks how a report's file follows the value its callback returns, by changing that value or the
 * folder and then calling update by hand.
 */
#include "app/RigReport.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // The var takes over the released object and keeps it alive by its reference count.
    juce::var reportOf (int value)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("value", value);
        return object.release();
    }
}

TEST (RigReport, KeepsAWholeReportInItsFileAndWritesOnlyWhatChanged)
{
    testing_support::TemporaryFolder folder;
    const auto file = folder.getChildFile ("rig.json");
    int value = 1;
    RigReport report (file, [&value] { return reportOf (value); });
    EXPECT_EQ (int (juce::JSON::parse (file)["value"]), 1) << "written at once";

    // With the file gone, a needless write would show as a new file; update still returns true
    // because nothing had to be written.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (report.update());
    EXPECT_FALSE (file.exists()) << "the same content is not written again";

    value = 2;
    EXPECT_TRUE (report.update());
    EXPECT_EQ (int (juce::JSON::parse (file)["value"]), 2);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary sibling is left";
}

TEST (RigReport, AFileThatCannotBeWrittenIsLoggedOnceAndTriedAgain)
{
    testing_support::TemporaryFolder folder;
    testing_support::LogCapture log;
    const auto file = folder.getChildFile ("missing/rig.json");
    int value = 1;
    RigReport report (file, [&value] { return reportOf (value); });
    EXPECT_FALSE (report.update());
    // Construction and update have both failed by now, yet one line is logged.
    EXPECT_EQ (log.getLines().size(), 1u);
    EXPECT_TRUE (log.contains ("The rig report cannot be written"));

    // The value is still 1, so a failed write must not count as content already written.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (report.update());
    EXPECT_EQ (int (juce::JSON::parse (file)["value"]), 1);
}
