/*
 * Writes a file, makes a replacement fail twice, then replaces it for good, and checks after the
 * cut-short write that the old content is still there in full, with no extra file left beside it.
 */
#include "link/RegularFile.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (RegularFile, ContentIsReplacedWholeOrNotAtAll)
{
    testing_support::TemporaryFolder folder { "regular-file" };
    const auto file = folder.getChildFile ("index.db");
    const std::string first (100, 'a'), second (200, 'b');

    ASSERT_TRUE (replaceFileContent (file, first.data(), first.size()));
    EXPECT_EQ (file.loadFileAsString().toStdString(), first);
    {
        // A disk that takes only a few bytes: the write is cut short, with no error from the stream.
        const testing_support::FileSizeLimit nearlyFull;
        EXPECT_FALSE (replaceFileContent (file, second.data(), second.size()));
    }
    EXPECT_EQ (file.loadFileAsString().toStdString(), first) << "the old content stays whole";
    EXPECT_FALSE (replaceFileContent (file, second.data(), 0)) << "never an empty file";
    // The folder is searched twice: here for visible entries, which must be index.db alone, and
    // next for names that begin with a dot, which this count passes over.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary sibling left";

    ASSERT_TRUE (replaceFileContent (file, second.data(), second.size()));
    EXPECT_EQ (file.loadFileAsString().toStdString(), second);
}
