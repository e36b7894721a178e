// The settings of the GUI suites: the application's storage, in the private HOME of the test run.
#include "app/TonvaraApplication.h"
#include "link/AppSettings.h"

#include <gtest/gtest.h>

namespace
{
    class AppSettingsEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { getAppSettings()->setStorageParameters (TonvaraApplication::makeStorageOptions()); }
        void TearDown() override { getAppSettings()->closeFiles(); }
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new AppSettingsEnvironment);
}
