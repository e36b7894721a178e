// The settings of the GUI suites: the application's settings file, in the private HOME of the run.
#include "link/AppSettings.h"

#include <gtest/gtest.h>

namespace
{
    class AppSettingsEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { owner = takeAppSettings(); }
        void TearDown() override { owner.reset(); }

    private:
        AppSettingsOwner owner;
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new AppSettingsEnvironment);
}
