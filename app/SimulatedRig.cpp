#include "app/SimulatedRig.h"

#include "link/AppSettings.h"
#include "link/DebugLog.h"

namespace
{
    void writeText (const juce::File& root, const std::string& path, const juce::String& text)
    {
        const auto file = root.getChildFile (juce::String (path));
        file.getParentDirectory().createDirectory();
        if (! file.replaceWithText (text))
            debugLog ("Cannot write %s\n", file.getFullPathName().toRawUTF8());
    }

    juce::String hex (uint32_t value) { return juce::String::toHexString (static_cast<juce::int64> (value)).toUpperCase(); }
}

void SimulatedRig::writeServerLists (const juce::File& root, uint32_t modelId, const juce::String& modelName)
{
    const auto archive = ServerConstants::archivePath.substr (1); // "archive/KFXM/"
    const auto model = "{\"modelId\": \"" + hex (modelId) + "\", \"modelName\": \"" + modelName + "\"";

    root.getChildFile (juce::String (archive + ServerConstants::effectFolder)).createDirectory();
    writeText (root, archive + ServerConstants::effectList,
               "{\"models\": [" + model + ", \"jpegImage\": \"\", \"editor\": true, \"patch\": true, \"effects\": []}]}");
    writeText (root, archive + ServerConstants::appVersionList,
               "{\"apps\": [{\"appName\": \"" + juce::String (ServerConstants::appName)
                   + "\", \"appVersionWin\": \"4.0.0.54\", \"appVersionMac\": \"4.0.0.54\"}]}");
    writeText (root, archive + ServerConstants::firmwareVersionList, "{\"models\": [" + model + ", \"modelVersion\": \"1.10\"}]}");
    writeText (root, archive + ServerConstants::englishNewsList, "{\"models\": []}");
    writeText (root, archive + ServerConstants::japaneseNewsList, "{\"models\": []}");
    writeText (root, archive + ServerConstants::emulationFolder + ServerConstants::emulationList, "{\"models\": []}");
}

SimulatedRig::SimulatedRig()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tonvara-simulated-server", "", false)),
      ports (std::make_shared<InMemoryMidiBackend>())
{
    pedal = std::make_unique<CompletePedal> (ports);
    // One installed module, so that the pedal's effect list file is not empty.
    PedalEffectList::Entry effect;
    effect.fileName = "SIMCOMP.KF2";
    effect.version = "1.00";
    effect.effectId = 0x01000010;
    pedal->setEffects ({ effect }, { std::vector<uint8_t> (64, 0) });
    if (folder.createDirectory())
    {
        writeServerLists (folder, pedal->pedal.getSettings().deviceId, juce::String (SimulatedPedal::portNameOf (pedal->pedal.getSettings().model)));
        server = std::make_unique<LocalFixtureServer> (folder);
    }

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
