/*
 * Brings up the simulated rig and checks what the application sees through it: MIDI port names,
 * the server address in use and the lists fetched from the local server over HTTP. The rig
 * replaces the stored server address while it lives and puts it back when destroyed, which is why
 * the first test gives it a block of its own.
 */
#include "app/SimulatedRig.h"
#include "device/TN.h"
#include "link/AppSettings.h"

#include <gtest/gtest.h>

namespace
{
    juce::String fetch (const std::string& url)
    {
        // The local server is reached directly, whatever proxy the environment names.
        ::setenv ("no_proxy", "127.0.0.1", 1);
        auto stream = juce::URL (juce::String (url)).createInputStream (
            juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withConnectionTimeoutMs (3000));
        // A connection that fails yields an empty string, so it shows up as a failed check in the
        // caller and not as a crash.
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }
}

TEST (SimulatedRig, PlugsThePedalAndServesTheListsForTheRunOnly)
{
    auto& settings = *getAppSettings()->getUserSettings();
    // A value of the user's own is stored first, so that putting it back can be told from merely
    // clearing the setting.
    settings.setValue (SettingsKeys::serverAddress, "http://users.example");
    {
        SimulatedRig rig;
        ASSERT_TRUE (rig.isServing()) << "python3 and scripts/fixture_server.py are needed";
        EXPECT_EQ (getServerAddress(), rig.serverAddress());

        const auto names = rig.getPorts()->getInputNames();
        // Has to hold before front() is called, which is undefined on an empty vector.
        ASSERT_EQ (names.size(), 1u);
        EXPECT_NE (names.front().find ("VORN R Series"), std::string::npos);
        EXPECT_EQ (rig.getPorts()->getOutputNames(), names);

        const auto lists = ServerUrls::forAddress (rig.serverAddress());
        const auto effects = fetch (lists.archiveBaseUrl + ServerConstants::effectList);
        EXPECT_TRUE (effects.contains ("\"6E000800\"")) << effects;
        EXPECT_TRUE (juce::JSON::parse (fetch (lists.archiveBaseUrl + ServerConstants::appVersionList)).isObject());
    }
    EXPECT_EQ (settings.getValue (SettingsKeys::serverAddress), "http://users.example") << "the user's setting is back";
    // The settings are shared by the whole process, so the made-up address is taken out again.
    settings.removeValue (SettingsKeys::serverAddress);
}

TEST (SimulatedRig, TheTmx4ComesWithTheModelsItEmulatesAndTheServerCanListNewerVersions)
{
    // The second value asks for the lists with newer versions, which the last check of this test
    // needs.
    SimulatedRig rig ({ SimulatedPedal::Model::tmx4, true });
    ASSERT_TRUE (rig.isServing());
    const auto names = rig.getPorts()->getInputNames();
    ASSERT_EQ (names.size(), 1u);
    EXPECT_NE (names.front().find ("TMX-4"), std::string::npos);

    const auto lists = ServerUrls::forAddress (rig.serverAddress());
    const auto emulations = juce::JSON::parse (fetch (lists.emulationFolderUrl + ServerConstants::emulationList));
    // Null when the property is missing or is no array, as after a failed fetch.
    const auto* models = emulations.getProperty ("models", {}).getArray();
    ASSERT_NE (models, nullptr);
    ASSERT_EQ (models->size(), 3);
    for (const auto& model : *models)
        for (const char* key : { "jpegImage", "identityInfo", "allPatch" })
        {
            // The links in the list are absolute. They have to point at this rig's server and also
            // deliver something, or the application would be sent elsewhere or get nothing.
            const auto url = model.getProperty (key, {}).toString();
            EXPECT_TRUE (url.startsWith (juce::String (rig.serverAddress()))) << url;
            EXPECT_TRUE (fetch (url.toStdString()).isNotEmpty()) << url;
        }

    const auto apps = juce::JSON::parse (fetch (lists.archiveBaseUrl + ServerConstants::appVersionList));
    EXPECT_TRUE (apps.getProperty ("apps", {})[1].getProperty ("appVersionWin", {}).toString() != "4.0.0.54") << "a newer version";
}

TEST (SimulatedRig, TheDeviceModelTakesItsPortsOnlyBeforeItIsBuilt)
{
    // This call makes sure the instance exists, so the configuration that follows comes too late
    // and has to be refused.
    ASSERT_NE (TN::getInstance(), nullptr);
    TNConfig late;
    late.ports = std::make_shared<InMemoryMidiBackend>();
    EXPECT_FALSE (TN::configureInstance (std::move (late)));
}
