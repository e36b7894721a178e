#include "app/SimulatedRig.h"

#include "app/TonvaraApplication.h"
#include "link/AppSettings.h"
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
    hadAddress = settings->containsKey (SettingsKeys::serverAddress);
    previousAddress = settings->getValue (SettingsKeys::serverAddress);
    if (isServing())
        settings->setValue (SettingsKeys::serverAddress, juce::String (serverAddress()));

    pedal->plug();
}

SimulatedRig::~SimulatedRig()
{
    if (auto* settings = getAppSettings()->getUserSettings())
    {
        if (hadAddress)
            settings->setValue (SettingsKeys::serverAddress, previousAddress);
        else
            settings->removeValue (SettingsKeys::serverAddress);
    }

    pedal.reset(); // unplugs
    server.reset();
    folder.deleteRecursively();
}
