/*
 * Starts a SimulatedRig, a simulated pedal on in-memory MIDI ports together with a local HTTP
 * server, and checks what a program would find there. The two tests that start a rig read the port
 * names from its backend and download the served lists through fetch. The report test needs no
 * server: it fills a pedal directly and compares describePedal with the same patch images parsed
 * on their own. The user's server address belongs to settings that outlive a rig, so the first
 * test also checks that it comes back.
 */
#include "app/SimulatedRig.h"
#include "device/PatchImage.h"
#include "device/TN.h"
#include "link/AppSettings.h"

#include <gtest/gtest.h>

namespace
{
    // A connection that can't be opened gives an empty string, so a failed download shows up as a
    // failed expectation in the caller instead of a null stream being read.
    juce::String fetch (const std::string& url)
    {
        // The local server is reached directly, whatever proxy the environment names.
        ::setenv ("no_proxy", "127.0.0.1", 1);
        auto stream = juce::URL (juce::String (url)).createInputStream (
            juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withConnectionTimeoutMs (3000));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }
}

TEST (SimulatedRig, PlugsThePedalAndServesTheListsForTheRunOnly)
{
    auto& settings = *getAppSettings()->getUserSettings();
    // Written before the rig exists, so that there is a user value for the rig to cover while it
    // runs and to put back when the inner block ends.
    settings.setValue (SettingsKeys::serverAddress, "http://users.example");
    {
        SimulatedRig rig;
        ASSERT_TRUE (rig.isServing()) << "python3 and scripts/fixture_server.py are needed";
        EXPECT_EQ (getServerAddress(), rig.serverAddress());

        const auto names = rig.getPorts()->getInputNames();
        ASSERT_EQ (names.size(), 1u);
        EXPECT_NE (names.front().find ("VORN R Series"), std::string::npos);
        EXPECT_EQ (rig.getPorts()->getOutputNames(), names);

        const auto lists = ServerUrls::forAddress (rig.serverAddress());
        const auto effects = fetch (lists.archiveBaseUrl + ServerConstants::effectList);
        EXPECT_TRUE (effects.contains ("\"6E000800\"")) << effects;
        EXPECT_TRUE (juce::JSON::parse (fetch (lists.archiveBaseUrl + ServerConstants::appVersionList)).isObject());
    }
    EXPECT_EQ (settings.getValue (SettingsKeys::serverAddress), "http://users.example") << "the user's setting is back";
    // Otherwise the test address would stay in the settings for the tests that run after this one.
    settings.removeValue (SettingsKeys::serverAddress);
}

TEST (SimulatedRig, TheTmx4ComesWithTheModelsItEmulatesAndTheServerCanListNewerVersions)
{
    SimulatedRig rig ({ SimulatedPedal::Model::tmx4, true });
    ASSERT_TRUE (rig.isServing());
    const auto names = rig.getPorts()->getInputNames();
    ASSERT_EQ (names.size(), 1u);
    EXPECT_NE (names.front().find ("TMX-4"), std::string::npos);

    const auto lists = ServerUrls::forAddress (rig.serverAddress());
    const auto emulations = juce::JSON::parse (fetch (lists.emulationFolderUrl + ServerConstants::emulationList));
    // getArray() gives null when the property is missing or is no list, for example after an empty
    // download, so the pointer is checked before it is used.
    const auto* models = emulations.getProperty ("models", {}).getArray();
    ASSERT_NE (models, nullptr);
    ASSERT_EQ (models->size(), 3);
    // Three models with three files each make nine downloads, all of which have to come from this
    // rig's own server.
    for (const auto& model : *models)
        for (const char* key : { "jpegImage", "identityInfo", "allPatch" })
        {
            const auto url = model.getProperty (key, {}).toString();
            EXPECT_TRUE (url.startsWith (juce::String (rig.serverAddress()))) << url;
            EXPECT_TRUE (fetch (url.toStdString()).isNotEmpty()) << url;
        }

    const auto apps = juce::JSON::parse (fetch (lists.archiveBaseUrl + ServerConstants::appVersionList));
    EXPECT_TRUE (apps.getProperty ("apps", {})[1].getProperty ("appVersionWin", {}).toString() != "4.0.0.54") << "a newer version";
}

TEST (SimulatedRig, TheDeviceModelTakesItsPortsOnlyBeforeItIsBuilt)
{
    // Asking for the instance builds it if nothing has done so yet, and from then on
    // configureInstance has to refuse, whichever tests ran earlier.
    ASSERT_NE (TN::getInstance(), nullptr);
    TNConfig late;
    late.ports = std::make_shared<InMemoryMidiBackend>();
    EXPECT_FALSE (TN::configureInstance (std::move (late)));
}

TEST (SimulatedRig, ItsReportFollowsWhatThePedalHolds)
{
    for (const auto model : { SimulatedPedal::Model::vornRSeries, SimulatedPedal::Model::tmx4 })
    {
        SCOPED_TRACE (SimulatedPedal::portNameOf (model));
        const auto content = sim::PedalContent::of (model);
        CompletePedal pedal (std::make_shared<InMemoryMidiBackend>(), { .model = model });
        content.installOn (pedal);

        // The expected chain, taken from the image without the report. Only the first moduleCount
        // ids count as slots, so the rest of effectIds is cut off.
        const auto chainOf = [] (const std::vector<uint8_t>& image)
        {
            DevicePatch patch;
            EXPECT_TRUE (parsePatchImage (image.data(), image.size(), patch, PatchTextLanguage::English));
            return std::vector<uint32_t> (patch.effectIds.begin(), patch.effectIds.begin() + patch.moduleCount);
        };
        // The argument must be a list, since getArray() is used without a check. Ids pass through
        // int64 because a 32-bit id above 0x7FFFFFFF has no place in a signed int.
        const auto numbers = [] (const juce::var& list)
        {
            std::vector<uint32_t> values;
            for (const auto& v : *list.getArray())
                values.push_back (uint32_t (juce::int64 (v)));
            return values;
        };

        auto report = SimulatedRig::describePedal (pedal, content);
        EXPECT_EQ (int (report["effectSlots"]), int (content.patchSupport.lastByte));
        ASSERT_EQ (size_t (report["patches"].size()), content.patches.size());
        EXPECT_EQ (numbers (report["patches"][3]), chainOf (content.patches[3]));

        // The edit buffer after a selection: each slot's id and on/off, each effect where it starts.
        pedal.patches.setSelected (3);
        const auto chain = chainOf (content.patches[3]);
        std::vector<bool> on;
        for (size_t s = 0; s < chain.size(); ++s)
            on.push_back (pedal.patches.isSlotOn (uint32_t (s)));
        // The state read from the pedal is flipped, so the report can match only if it follows a
        // change made after the selection. The chain needs at least two slots for this.
        on[1] = ! on[1];
        pedal.patches.setSlotOn (1, on[1]);
        // Taken anew, because the first report was built before the selection and the switch.
        report = SimulatedRig::describePedal (pedal, content);
        EXPECT_EQ (int (report["selectedPatch"]), 3);
        const auto& slots = *report["editBuffer"]["slots"].getArray();
        ASSERT_EQ (size_t (slots.size()), chain.size());
        for (size_t s = 0; s < chain.size(); ++s)
        {
            EXPECT_EQ (uint32_t (juce::int64 (slots[int (s)]["effectId"])), chain[s]) << "slot " << s;
            EXPECT_EQ (bool (slots[int (s)]["on"]), on[s]) << "slot " << s;
        }
        // The slot where the next effect has to start. In a four-slot chain with a two-slot effect
        // at slot 1, the effects start at 0, 1 and 3, and next ends at 4; a gap or an overlap
        // breaks the sequence.
        int next = 0;
        for (const auto& effect : *report["editBuffer"]["effects"].getArray())
        {
            EXPECT_EQ (int (effect["slot"]), next);
            EXPECT_EQ (uint32_t (juce::int64 (effect["effectId"])), chain[size_t (next)]);
            EXPECT_EQ (effect["params"].size(), int (PatchModule::paramCount));
            next += int (effect["slots"]);
        }
        EXPECT_EQ (size_t (next), chain.size()) << "the effects cover every slot";

        // Bytes that are no patch image show as null; the rest is still there.
        pedal.patches.setPatch (5, { 1, 2, 3 });
        pedal.patches.setEditBuffer ({});
        report = SimulatedRig::describePedal (pedal, content);
        EXPECT_TRUE (report["patches"][5].isVoid());
        EXPECT_TRUE (report["editBuffer"].isVoid());
        // The patch just before the unreadable one keeps its place and its ids.
        EXPECT_EQ (numbers (report["patches"][4]), chainOf (content.patches[4]));
    }
}
