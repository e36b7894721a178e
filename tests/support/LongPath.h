#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <climits>

namespace testing_support
{
    // A folder inside `base` whose path leaves room for names of up to `longestName` characters
    // below it and for none longer (the system takes paths of at most PATH_MAX - 1 characters).
    // A rename to a longer name fails whoever runs the test, the root user included.
    inline juce::File folderFittingNamesUpTo (const juce::File& base, int longestName)
    {
        const int length = PATH_MAX - 2 - longestName;
        auto folder = base;
        for (int left = length - folder.getFullPathName().length() - 1; left > 0;
             left = length - folder.getFullPathName().length() - 1)
        {
            // Components of at most 200 characters; the last two share what is left so neither is empty.
            const int part = left > 200 ? juce::jmin (200, left - 2) : left;
            folder = folder.getChildFile (juce::String::repeatedString ("d", part));
        }
        EXPECT_EQ (folder.getFullPathName().length(), length);
        EXPECT_TRUE (folder.createDirectory());
        return folder;
    }
}
