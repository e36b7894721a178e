#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testing_support
{
    // A folder of its own in the system's temporary folder, made atomically (so test processes that
    // run side by side never share one) and deleted with everything in it at the end.
    class TemporaryFolder
    {
    public:
        explicit TemporaryFolder (const std::string& prefix = "tonvara")
        {
            const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
            std::string pattern = temporary.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp (pattern.data()) != nullptr)
                folder = juce::File (pattern);
            else
                ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
        }

        ~TemporaryFolder() { folder.deleteRecursively(); }

        TemporaryFolder (const TemporaryFolder&) = delete;
        TemporaryFolder& operator= (const TemporaryFolder&) = delete;

        const juce::File& getFile() const { return folder; }
        juce::File getChildFile (const juce::String& path) const { return folder.getChildFile (path); }

    private:
        juce::File folder;
    };
}
