/*
 * Sets up a simulated pedal on in-memory ports and a fixture server process in a fresh temporary
 * folder, both fed from the same pedal content. The constructor records the settings that name the
 * server and overwrites them only while the server really serves. The destructor puts those
 * settings back, then unplugs the pedal, drops the server and deletes the folder. A server that
 * fails to start or to get its content is logged, and the rig carries on with the pedal alone.
 */
#include "app/SimulatedRig.h"

#include "app/TonvaraApplication.h"
#include "link/AppSettings.h"
#include "library/NewsLinkRules.h"
#include "link/DebugLog.h"
#include "sim/SimulatedServerContent.h"

SimulatedRig::SimulatedRig (Options options)
    : content (sim::PedalContent::of (options.model)),
      folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonvara-simulated-server", "", false)),
      ports (std::make_shared<InMemoryMidiBackend>())
{
    // The server first: its lists carry its own address.
    if (folder.createDirectory())
    {
        server = std::make_unique<FixtureServerProcess> (folder);
        if (server->isRunning())
        {
            sim::ServerContentOptions serverOptions;
            serverOptions.newerVersions = options.newerVersions;
            serverOptions.applicationVersion = TonvaraApplication::applicationVersion.toStdString();
            served = sim::writeServerContent (content, folder, server->address(), serverOptions);
            if (! served)
                debugLog ("The simulated server's content could not be written into %s\n", folder.getFullPathName().toRawUTF8());
        }
        else
            debugLog ("No fixture server: %s\n", server->getProblem().c_str());
    }

    pedal = std::make_unique<CompletePedal> (ports, SimulatedPedal::Settings { .model = options.model, .firmwareVersion = content.firmwareVersion });
    content.installOn (*pedal);

    auto* settings = getAppSettings()->getUserSettings();
    const juce::String address (serverAddress());
    const std::pair<juce::String, juce::String> pointed[] = {
        { SettingsKeys::serverAddress, address },
        { NewsLinkRules::newsPageKey, address + juce::String (ServerConstants::archivePath) + "news/"
                                          + juce::String (sim::modelStem (content)) + "/latest_e.html" },
        { NewsLinkRules::webHostKey, NewsLinkRules::parse (address).host },
    };
    for (const auto& [key, value] : pointed)
    {
        // The old value has to be read before setValue replaces it. It is recorded even when
        // nothing is served, in which case the destructor writes back what is already there.
        savedSettings.push_back ({ key, settings->containsKey (key), settings->getValue (key) });
        if (isServing())
            settings->setValue (key, value);
    }

    pedal->plug();
}

SimulatedRig::~SimulatedRig()
{
    if (auto* settings = getAppSettings()->getUserSettings())
    {
        for (const auto& saved : savedSettings)
        {
            // A key the user did not have is removed, not set to an empty string, so that
            // containsKey answers as it did before the run.
            if (saved.had)
                settings->setValue (saved.key, saved.value);
            else
                settings->removeValue (saved.key);
        }
    }

    pedal.reset(); // unplugs
    server.reset();
    folder.deleteRecursively();
}
