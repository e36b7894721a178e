// Entry of every test binary: a private HOME and XDG folders (so no test touches a real user's
// files), a message thread on main, then the tests.
#include "link/AppSettings.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
    std::filesystem::path makePrivateHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonvara-test-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        const std::filesystem::path home (pattern);
        const auto setFolder = [&home] (const char* variable, const char* relative)
        {
            const auto folder = home / relative;
            std::filesystem::create_directories (folder);
            ::setenv (variable, folder.c_str(), 1);
        };

        ::setenv ("HOME", home.c_str(), 1);
        setFolder ("XDG_CONFIG_HOME", ".config");
        setFolder ("XDG_DATA_HOME", ".local/share");
        setFolder ("XDG_CACHE_HOME", ".cache");
        setFolder ("XDG_DOCUMENTS_DIR", "Documents");
        return home;
    }
}

int main (int argc, char** argv)
{
    const auto home = makePrivateHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        // The settings object goes before JUCE's leak counters do (they are statics made after it).
        takeAppSettings().reset();
        juce::DeletedAtShutdown::deleteAll();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
