/*
 * Sets up a simulated pedal and a local server for its content, and points the user's settings at
 * that server for the rig's lifetime. The order matters: the server must run before its content is
 * written, and the settings are changed before the pedal is plugged in. Destruction puts the
 * settings back, then takes down the pedal, the server and the folder. Apart from this,
 * describePedal reads the pedal's memory and turns its patch images into a JSON-ready tree.
 */
#include "app/SimulatedRig.h"

#include "app/TonvaraApplication.h"
#include "device/PatchImage.h"
#include "link/AppSettings.h"
#include "library/NewsLinkRules.h"
#include "link/DebugLog.h"
#include "sim/SimulatedServerContent.h"

#include <cstdlib>

namespace
{
    // A folder of the rig's own in the temporary folder, made atomically: the rigs of processes that
    // run side by side never share one (nor delete each other's). Invalid when none could be made.
    juce::File makeServerFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tonvara-simulated-server-XXXXXX").getFullPathName().toStdString();
        // mkdtemp replaces the six X characters in the buffer itself, so the string must be
        // writable, and it holds the real folder name only after the call succeeds.
        return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
    }

    // Gives nothing for an empty image or one that does not parse, so callers need a single check
    // for both.
    std::optional<DevicePatch> parsed (const std::vector<uint8_t>& image)
    {
        DevicePatch patch;
        if (image.empty() || ! parsePatchImage (image.data(), image.size(), patch, PatchTextLanguage::English))
            return std::nullopt;
        return patch;
    }

    // Lists at most count values: five values with a count of 3 give the first three. The cast to
    // int64 keeps large ids positive; 0x80000000 becomes 2147483648, where a 32-bit int could not
    // hold it.
    juce::var numbers (const std::vector<uint32_t>& values, size_t count)
    {
        juce::Array<juce::var> list;
        for (size_t i = 0; i < values.size() && i < count; ++i)
            list.add (juce::int64 (values[i]));
        return list;
    }

    // An image that cannot be read gives an empty var, which differs from the empty list of a
    // patch without modules.
    juce::var chainOf (const std::vector<uint8_t>& image)
    {
        const auto patch = parsed (image);
        return patch.has_value() ? numbers (patch->effectIds, patch->moduleCount) : juce::var();
    }

    // Describes the buffer in two ways: slot by slot, and effect by effect with the slots an
    // effect covers. The effects come from the image, but whether a slot is on is asked of the
    // pedal's patch data.
    juce::var editBufferOf (const std::vector<uint8_t>& image, const PedalPatchData& patches)
    {
        const auto patch = parsed (image);
        if (! patch.has_value())
            return {};
        juce::Array<juce::var> slots, effects;
        for (size_t s = 0; s < patch->effectIds.size() && s < patch->moduleCount; ++s)
        {
            auto slot = std::make_unique<juce::DynamicObject>();
            slot->setProperty ("effectId", juce::int64 (patch->effectIds[s]));
            slot->setProperty ("on", patches.isSlotOn (uint32_t (s)));
            // The var becomes an owner of the reference-counted object, so the unique_ptr must let
            // go of it here.
            slots.add (slot.release());
        }
        size_t first = 0;
        for (const auto& module : patch->modules)
        {
            auto effect = std::make_unique<juce::DynamicObject>();
            effect->setProperty ("effectId", juce::int64 (module.effectId));
            effect->setProperty ("slot", int (first));
            effect->setProperty ("slots", 1 + module.extraSlots);
            effect->setProperty ("params", numbers (module.params, module.params.size()));
            effects.add (effect.release());
            // An effect covers one slot plus its extra ones, and the next begins right after.
            // Extra slots of 0, 2 and 0 put three effects at slots 0, 1 and 4.
            first += 1u + module.extraSlots;
        }
        auto buffer = std::make_unique<juce::DynamicObject>();
        buffer->setProperty ("slots", slots);
        buffer->setProperty ("effects", effects);
        return buffer.release();
    }
}

SimulatedRig::SimulatedRig (Options options)
    : content (sim::PedalContent::of (options.model)),
      folder (makeServerFolder()),
      ports (std::make_shared<InMemoryMidiBackend>())
{
    // The server first: its lists carry its own address.
    if (folder.isDirectory())
    {
        // The server process gets the folder before anything is in it. The content follows once
        // the server runs, because its address is known only then.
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
        // The old value is saved even when nothing is served, so the destructor needs no special
        // case. Whether the key existed is kept as well, because getValue alone cannot tell a
        // missing key from an empty value.
        savedSettings.push_back ({ key, settings->containsKey (key), settings->getValue (key) });
        if (isServing())
            settings->setValue (key, value);
    }

    // Plugged in last, so that whatever reacts to the pedal's arrival finds its content installed
    // and the settings already changed.
    pedal->plug();
}

juce::var SimulatedRig::describePedal (const CompletePedal& pedal, const sim::PedalContent& content)
{
    const auto& patches = pedal.patches;
    juce::Array<juce::var> stored;
    // A patch that cannot be fetched still adds an entry, an empty one, so a position in the list
    // stays equal to the patch's index, counted from 0.
    for (uint32_t i = 0; i < patches.getPatchCount(); ++i)
        stored.add (chainOf (patches.getPatch (i).value_or (PedalPatchData::Bytes {})));

    auto report = std::make_unique<juce::DynamicObject>();
    report->setProperty ("model", juce::String (sim::modelStem (content)));
    report->setProperty ("effectSlots", int (content.patchSupport.lastByte));
    report->setProperty ("selectedPatch", juce::int64 (patches.getSelected()));
    report->setProperty ("tunerActive", pedal.data.isTunerActive());
    report->setProperty ("editBuffer", editBufferOf (patches.getEditBuffer(), patches));
    report->setProperty ("patches", stored);
    return report.release();
}

SimulatedRig::~SimulatedRig()
{
    if (auto* settings = getAppSettings()->getUserSettings())
    {
        for (const auto& saved : savedSettings)
        {
            // A key that was absent before is removed and not written back as an empty text, so
            // that later reads fall back to their defaults again.
            if (saved.had)
                settings->setValue (saved.key, saved.value);
            else
                settings->removeValue (saved.key);
        }
    }

    pedal.reset(); // unplugs
    // The server is stopped before its folder is deleted, so that it does not serve from a folder
    // that is disappearing.
    server.reset();
    folder.deleteRecursively();
}
