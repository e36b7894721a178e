#include "app/SimulatedRig.h"

#include "link/AppSettings.h"
#include "link/DebugLog.h"
#include "sim/ServerListJson.h"

namespace
{
    void writeText (const juce::File& root, const std::string& path, const std::string& text)
    {
        const auto file = root.getChildFile (juce::String (path));
        file.getParentDirectory().createDirectory();
        if (! file.replaceWithText (juce::String::fromUTF8 (text.c_str())))
            debugLog ("Cannot write %s\n", file.getFullPathName().toRawUTF8());
    }
}

void SimulatedRig::writeServerLists (const juce::File& root, uint32_t modelId, const juce::String& modelName)
{
    const auto archive = ServerConstants::archivePath.substr (1); // "archive/KFXM/"
    const auto name = modelName.toStdString();

    root.getChildFile (juce::String (archive + ServerConstants::effectFolder)).createDirectory();
    writeText (root, archive + ServerConstants::effectList, sim::effectListJson ({ sim::ListedModel { modelId, name, {} } }));
    writeText (root, archive + ServerConstants::appVersionList, sim::appVersionJson ("4.0.0.54"));
    writeText (root, archive + ServerConstants::firmwareVersionList, sim::modelVersionJson (modelId, "1.10"));
    writeText (root, archive + ServerConstants::englishNewsList, sim::newsJson (std::vector<sim::NewsModel> {}));
    writeText (root, archive + ServerConstants::japaneseNewsList, sim::newsJson (std::vector<sim::NewsModel> {}));
    writeText (root, archive + ServerConstants::emulationFolder + ServerConstants::emulationList, sim::emulationListJson ({}));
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
