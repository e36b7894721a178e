/*
 * Checks that the content of the simulated pedal and the files of the simulated server make sense
 * to the program's own code, once for each of two pedal models. Three tests connect a device model
 * to the pedal through a ContentRig and compare what the model then holds with the PedalContent it
 * came from. The other two need no connection: one parses the patch images directly, the other
 * writes the server's files and reads them back through a ServerConnection. Special cases, such as
 * a removed module or a patch of another model, have to be present in the content, or the checks
 * fail.
 */
#include "device/ClipRecord.h"
#include "device/PatchFile.h"
#include "device/PatchImage.h"
#include "device/PatchPredicates.h"
#include "online/HttpGet.h"
#include "link/TextHelpers.h"
#include "online/KfxEffect.h"
#include "sim/PedalTunerSweep.h"
#include "support/ContentRig.h"
#include "support/FixtureServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <set>

namespace
{
    using testing_support::ContentRig;
    using testing_support::LogCapture;
    using Model = SimulatedPedal::Model;

    // Lines that tell of something gone wrong, whatever part of the program wrote them.
    std::vector<std::string> troubleIn (const std::vector<std::string>& lines)
    {
        std::vector<std::string> trouble;
        for (const auto& line : lines)
        {
            // Compared in lower case, so "ERROR" and "Error" both count. The words match as parts
            // of longer ones: "fail" also finds "failed" and "failure".
            const auto lower = juce::String (line).toLowerCase();
            for (const char* word : { "warning", "error", "invalid", "fail", "unable", "cannot", "could not" })
                if (lower.contains (word))
                {
                    trouble.push_back (line);
                    // A line such as "Error: invalid reply" holds two of the words but is listed
                    // once.
                    break;
                }
        }
        return trouble;
    }

    // Null when no installed effect has that name. The result points at the model's own record, so
    // it is not the caller's to delete.
    KfxEffect* installedNamed (TN& model, const std::string& baseName)
    {
        for (auto* effect : model.installedEffects.snapshot())
            if (effect->getBaseName ({}) == baseName)
                return effect;
        return nullptr;
    }

    // Empty on purpose: it carries only the pedal model, and each test builds its own rig from
    // GetParam().
    struct SimulatedContentTest : ::testing::TestWithParam<Model>
    {
    };
}

TEST_P (SimulatedContentTest, ThePedalConnectsWithEveryModuleAndPatchAndLogsNoTrouble)
{
    // Opened before the rig, so that lines written while it is set up and connects are caught too.
    const LogCapture log;
    ContentRig rig (GetParam());
    ASSERT_TRUE (rig.listed);
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    auto& model = *rig.device;
    const auto& content = rig.content;

    // Compared with an empty list, not just tested for being empty, so that a failure prints the
    // lines themselves.
    EXPECT_EQ (troubleIn (log.getLines()), std::vector<std::string> {});

    // Every module of the pedal's list has a record: installed, or removed.
    std::set<uint8_t> categories;
    for (const auto& module : content.modules)
    {
        SCOPED_TRACE (module.baseName);
        auto* listed = model.getServer().findModelById (content.deviceId);
        ASSERT_NE (listed, nullptr);
        KfxEffect* effect = listed->effects.getById (module.effectId);
        ASSERT_NE (effect, nullptr) << "the server lists every module";
        EXPECT_EQ (effect->loadState.load(), KfxLoadState::loaded);
        // The place a module has in the content decides the state its record must reach. A module
        // that is only on the server counts as not installed, and whatever is left after the first
        // three cases must be incompatible.
        const auto expected = module.place == sim::ModulePlace::pedal     ? KfxInstallState::installed
                              : module.place == sim::ModulePlace::removed ? KfxInstallState::removed
                              : module.place == sim::ModulePlace::serverOnly ? KfxInstallState::notInstalled
                                                                             : KfxInstallState::incompatible;
        EXPECT_EQ (effect->installState, expected);
        // Only installed modules are checked for ranges, help, load, description and picture.
        if (module.installed())
        {
            categories.insert (module.category());
            // Pointers are compared, not names: the installed list and the server's list have to
            // share one record for a module.
            ASSERT_EQ (installedNamed (model, module.baseName), effect);
            EXPECT_EQ (effect->paramRanges.size(), module.parameters.size());
            EXPECT_EQ (effect->paramHelp.size(), module.parameters.size());
            EXPECT_GT (effect->dspLoad, 0.0f);
            EXPECT_FALSE (effect->description.empty());
            EXPECT_EQ (effect->favorite, module.favorite);
            const auto picture = effect->picture.getImage();
            ASSERT_NE (picture, nullptr);
            EXPECT_GT (picture->getWidth(), 0);
        }
    }
    // The set counts categories, not modules, so many modules of one kind add only one.
    EXPECT_GE (categories.size(), 8u) << "modules across the categories";
    EXPECT_TRUE (categories.count (sim::Category::looper) == 1 && categories.count (sim::Category::tempo) == 1);

    // A tempo-synced parameter among the installed modules.
    bool tempoSynced = false;
    // One parameter with the flag, in any installed module, is enough.
    for (auto* effect : model.installedEffects.snapshot())
        for (const auto& range : effect->paramRanges)
            tempoSynced = tempoSynced || (range.flags & sim::tempoSyncedFlag) != 0;
    EXPECT_TRUE (tempoSynced);

    // Support blocks and the patches.
    EXPECT_NE (model.kfxSupport.groupMask, 0u);
    EXPECT_NE (model.kfxSupport.levelMask, 0u);
    EXPECT_NE (model.patchSupport.groupMask, 0u);
    EXPECT_GT (model.patchSupport.minLevel, 0u) << "the slot count";

    // Held to the end of the test, because patches below refers into the table and is no copy.
    const std::scoped_lock lock (model.patchMutex);
    const auto& patches = model.patchTable.patches;
    ASSERT_EQ (patches.size(), content.patches.size());
    // One flag for each special case that some patch has to show. They are gathered over all
    // patches, so it does not matter which patch has which case.
    bool twoSlot = false, empty = false, looper = false, tempoUnit = false, bypassed = false, incompatible = false, missing = false;
    for (const auto& patch : patches)
    {
        SCOPED_TRACE (patch.name);
        EXPECT_FALSE (patch.name.empty());
        EXPECT_FALSE (patch.comment.empty());
        // A module with one extra slot takes two places in the chain.
        for (const auto& module : patch.modules)
            twoSlot = twoSlot || module.extraSlots == 1;
        // An id of 0 marks an empty slot.
        empty = empty || std::count (patch.effectIds.begin(), patch.effectIds.end(), 0u) > 0;
        looper = looper || patch.values[5] != 0;
        tempoUnit = tempoUnit || patch.values[6] != 0;
        incompatible = incompatible || patch.incompatible;
        missing = missing || ! patch.requiredEffectIds.empty();
    }
    for (const auto& image : content.patches)
        for (size_t entry = 0; entry * 24 + 24 <= image.size() && ! bypassed; ++entry)
        {
            // The switch bit of each "EDTB" entry whose effect is real.
            const auto at = std::search (image.begin(), image.end(), std::begin ("EDTB"), std::begin ("EDTB") + 4);
            // The entries start 8 bytes after the tag and are 24 bytes long, so entry 2 starts 8 +
            // 48 = 56 bytes after it.
            const auto base = size_t (at - image.begin()) + 8 + entry * 24;
            // Without a tag, or when the entry would run past the end, this image has nothing more
            // to read and the search goes on with the next one.
            if (at == image.end() || base + 24 > image.size())
                break;
            // The lowest bit is the switch and the 29 bits above it are the id. The shift is done
            // before the mask: 0x02000021 gives id 0x01000010, switched on.
            const uint32_t id = sim::getU32 (image, base) >> 1 & 0x1FFFFFFF;
            // Ids 0 and 1 are no effects of their own, so a cleared switch bit there does not
            // count as a bypassed effect.
            bypassed = id > 1 && (image[base] & 1) == 0;
        }
    EXPECT_TRUE (twoSlot && empty && looper && tempoUnit && bypassed);
    EXPECT_TRUE (incompatible) << "a patch made for another model";
    EXPECT_TRUE (missing) << "a patch that needs a module only the server has";
    EXPECT_EQ (model.patchTable.editingIndex, content.selectedPatch);

    if (GetParam() == Model::tmx4)
    {
        EXPECT_EQ (model.emulatedModel.load(), content.emulatedModel);
        ASSERT_NE (model.getModelInfo(), nullptr);
        EXPECT_EQ (model.getModelInfo()->modelName, content.emulations.front().modelName);
        EXPECT_EQ (model.getServer().getAvailableEmulations().size(), 3u);
    }
}

// What one real pedal's content would agree on, read back through the device model: its patches'
// masks are the pedal's own (so a clip cut from one fits another), their modules are ones the pedal
// or the server knows, and its global settings lie in the ranges the pages show.
TEST_P (SimulatedContentTest, TheContentAgreesWithItselfAsOnePedalsWould)
{
    ContentRig rig (GetParam());
    ASSERT_TRUE (rig.listed);
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    auto& model = *rig.device;
    const auto& content = rig.content;
    // Copies, so the comparisons below go by the values as they were after connecting.
    const auto patchSupport = model.patchSupport;
    const auto kfxSupport = model.kfxSupport;
    auto* listed = model.getModelInfo();
    ASSERT_NE (listed, nullptr);

    // The modules: every one of the catalog that the pedal could hold is accepted by it.
    for (const auto& module : content.modules)
    {
        SCOPED_TRACE (module.baseName);
        auto* effect = listed->effects.getById (module.effectId);
        ASSERT_NE (effect, nullptr);
        // The lambda returns the field by value, so nothing refers into the record once read() is
        // over.
        const auto compatibility = effect->read ([] (const KfxEffectFields& f) { return f.compatibility; });
        // Removed and server-only modules must be accepted as well: they are not in the pedal, but
        // it could hold them.
        EXPECT_EQ (kfxSupport.accepts (compatibility), module.place != sim::ModulePlace::incompatible);
    }

    // The patches: one of another model; every other one carries the pedal's own masks and slots, and
    // a clip of all its modules, written and read back as the clipboard does, is compatible.
    std::vector<DevicePatch> patches;
    {
        // The patches are copied and the lock is released at the end of this block, because the
        // loop below calls back into the model to write and read clips.
        const std::scoped_lock lock (model.patchMutex);
        patches = model.patchTable.patches;
    }
    ASSERT_FALSE (patches.empty());
    size_t otherModel = 0;
    for (const auto& patch : patches)
    {
        SCOPED_TRACE (patch.name);
        // The masks alone decide whose patch it is. Those that are not accepted are counted, and
        // exactly one is expected at the end.
        const bool own = patchSupport.accepts (patch.compatibility);
        otherModel += own ? 0 : 1;
        if (own)
        {
            EXPECT_EQ (patch.compatibility.groupMask, patchSupport.groupMask);
            EXPECT_EQ (patch.compatibility.levelMask, patchSupport.levelMask);
            // The count includes empty slots, so a patch with few effects still reports every
            // slot.
            EXPECT_EQ (patch.moduleCount, patchSupport.minLevel) << "every slot of the pedal";
        }
        // Ids 0 and 1 are handled first, since neither is in the catalog. Any other id has to be
        // found there.
        for (size_t i = 0; i < patch.effectIds.size(); ++i)
        {
            const auto id = patch.effectIds[i];
            if (id == 0)
                continue;
            if (id == 1)
            {
                // A 1 is valid only straight after a real module. The chain A, 1, 0 passes, while
                // a 1 in the first slot, after an empty slot or after another 1 fails.
                EXPECT_TRUE (i > 0 && patch.effectIds[i - 1] > 1) << "the second slot follows its module";
                continue;
            }
            const auto module = std::find_if (content.modules.begin(), content.modules.end(),
                                              [id] (const sim::ContentModule& m) { return m.effectId == id; });
            // Asserted, because the lines below read through the iterator.
            ASSERT_NE (module, content.modules.end()) << std::hex << id;
            EXPECT_NE (module->place, sim::ModulePlace::incompatible) << module->baseName;
            if (module->place == sim::ModulePlace::serverOnly)
            {
                // The pedal lacks this module, so the patch has to name what it still needs.
                EXPECT_FALSE (patch.requiredEffectIds.empty()) << "asks for " << module->baseName;
            }
        }

        ClipRecord clip;
        clip.name = "All";
        clip.groupMask = patch.compatibility.groupMask;
        clip.levelMask = patch.compatibility.levelMask;
        clip.effectIds = patch.effectIds;
        // One zeroed block for each id, as long as an entry in a patch image, so that ids and
        // entries match in number.
        clip.entries.assign (patch.effectIds.size(), juce::MemoryBlock (24, true));
        // The file that writeClipFile returns is the one read back, whatever name was asked for.
        const auto file = model.writeClipFile (rig.folder.getChildFile ("all.kpcd"), clip);
        ClipRecord read;
        ASSERT_TRUE (model.readClipFile (file, read));
        // The masks have to survive the file: a clip is incompatible exactly when the patch it was
        // made from is.
        EXPECT_EQ (model.isClipIncompatible (read), ! own);
    }
    EXPECT_EQ (otherModel, 1u) << "one patch of another model";

    // A clip cut from the patch being edited fits it again.
    ClipRecord cut;
    // Cut and read back in one step. saveClipRange works on the patch being edited, which is the
    // one selected when the rig connected.
    ASSERT_TRUE (model.readClipFile (model.saveClipRange (rig.folder.getChildFile ("cut.kpcd"), "Cut", 0, 2), cut));
    EXPECT_EQ (cut.effects.size(), 2u);
    EXPECT_FALSE (model.isClipIncompatible (cut));
    EXPECT_TRUE (model.clipFitsDevice (cut));

    // The global settings, each in the range its control offers.
    const bool bass = model.tunerNoteStyle.load() == 1;
    EXPECT_LE (model.tunerNoteStyle.load(), 1u);
    struct Setting
    {
        const char* name;
        unsigned value, min, max;
    };
    // Two limits depend on other settings. The tuner type goes up to 1 for bass and up to 6
    // otherwise, and the flat setting has to be 0 while the type is 0, but may reach 3 with any
    // other type.
    const Setting settings[] = {
        { "tempo", model.tempo.load(), 40, 250 },
        { "calibration", model.tunerCalibration.load(), 0, 10 },
        { "tuner type", model.tunerType.load(), 0, bass ? 1u : 6u },
        { "flat", model.tunerFlat.load(), 0, model.tunerType.load() == 0 ? 0u : 3u },
        { "tuner output", model.bypassMute.load(), 0, 1 },
        { "monitor balance", model.monitorBalance.load(), 0, 100 },
        { "recording gain", model.recordingGain.load(), 0, 12 },
        { "loopback", model.loopback.load(), 0, 1 },
    };
    for (const auto& setting : settings)
    {
        EXPECT_GE (setting.value, setting.min) << setting.name;
        EXPECT_LE (setting.value, setting.max) << setting.name;
    }
}

// With the tuner on, the pedal reports the strings of its tuning coming into tune: notes the tuner
// display names for the pedal's tuner type and a needle that moves across the row.
TEST_P (SimulatedContentTest, TheTunerShowsTheStringsOfThePedalsTuning)
{
    ContentRig rig (GetParam());
    ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
    auto& model = *rig.device;
    const bool chromatic = model.tunerType.load() == 0;
    // The chromatic type numbers its twelve notes from 0 to 11. The others number strings from 1,
    // up to 6 in the bass style and up to 7 otherwise.
    const int highest = chromatic ? 11 : model.tunerNoteStyle.load() == 1 ? 6 : 7;

    // Set before the tuner starts, so that an old reading is not taken for a new note.
    model.tunerNote = PedalTunerSweep::noNote; // until the first reading
    // The argument 0 turns the tuner on, and the 1 further down turns it off.
    model.SetTuner (0);
    std::set<int> notes, deviations;
    // Once a reading falls outside the range this stays false, so a single bad note among many
    // good ones is enough to fail.
    bool named = true;
    EXPECT_TRUE (testing_support::waitUntil ([&]
    {
        const int note = model.tunerNote.load();
        named = named && (note == PedalTunerSweep::noNote || (note >= (chromatic ? 0 : 1) && note <= highest));
        if (note != PedalTunerSweep::noNote)
            notes.insert (note);
        deviations.insert (model.tunerDeviation.load());
        // Polling can miss readings that come and go between two looks, so the test asks for at
        // least two notes and five needle positions, not for an exact sequence.
        return notes.size() >= 2 && deviations.size() >= 5;
    })) << notes.size() << " notes, " << deviations.size() << " deviations";
    EXPECT_TRUE (named);
    model.SetTuner (1);
    // Waits until the sweep has stopped, so that it is not still reporting when the rig is taken
    // down.
    EXPECT_TRUE (testing_support::waitUntil ([&] { return ! rig.pedal.tuner.isRunning(); }));
}

TEST_P (SimulatedContentTest, CommentsAreInBothLanguages)
{
    const auto content = sim::PedalContent::of (GetParam());
    for (const auto& image : content.patches)
    {
        DevicePatch english, japanese;
        // The same bytes are parsed twice with only the language changed, so a difference in the
        // comments comes from the image.
        ASSERT_TRUE (parsePatchImage (image.data(), image.size(), english, PatchTextLanguage::English));
        ASSERT_TRUE (parsePatchImage (image.data(), image.size(), japanese, PatchTextLanguage::Japanese));
        EXPECT_NE (english.comment, japanese.comment);
        // A byte with its top bit set lies outside ASCII. The comment therefore holds more than
        // plain English that merely differs from the other one.
        EXPECT_TRUE (std::any_of (japanese.comment.begin(), japanese.comment.end(), [] (char c) { return (c & 0x80) != 0; }))
            << japanese.comment;
        // The size counts bytes, not characters.
        EXPECT_LE (english.name.size(), 10u);
    }
}

// What the simulated server serves for the content, read by the program's own readers.
TEST_P (SimulatedContentTest, TheServerServesTheModulesNewsPatchesVersionsAndEmulations)
{
    const auto content = sim::PedalContent::of (GetParam());
    testing_support::FixtureServer fixture;
    ASSERT_TRUE (fixture.isRunning());
    sim::ServerContentOptions options;
    // Needed for the two version checks below, which expect the server to be ahead of the program
    // and of the pedal.
    options.newerVersions = true;
    // The fixture's address goes in as well, because lists that the server serves name files by
    // their full address.
    ASSERT_TRUE (sim::writeServerContent (content, fixture.root(), fixture.address(), options));

    // Declared before the store and the connection, so the folder is removed only after both are
    // gone.
    testing_support::TemporaryFolder data;
    KfxEffectStore store;
    auto config = testing_support::ConnectRig::serverConfig (data.getFile(), store);
    // The address and the waits are changed before the connection is built from this
    // configuration.
    config.serverAddress = fixture.address();
    config.timings.requestTimeoutMs = testing_support::ampleWaitMs;
    config.timings.effectLoadWaitMs = 4 * testing_support::ampleWaitMs;
    ServerConnection server (config);
    const auto& urls = server.getUrls();

    server.processServerInfo (server.downloadText (urls.archiveBaseUrl, ServerConstants::effectList), false);
    auto* model = server.findModelById (content.deviceId);
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (model->effects.size(), content.modules.size());
    // Nothing waits between processing the list and this loop, so the effects have to be loaded by
    // the time processServerInfo returns. An effect counts as loaded only once its own archive was
    // read.
    for (auto* effect : model->effects.snapshot())
        EXPECT_EQ (effect->loadState.load(), KfxLoadState::loaded) << effect->fileName << " from its archive";

    server.downloadFile (model->jpegImage, false);
    juce::MemoryBlock picture;
    // The cache goes by the bare file name, so the path is taken off the picture's address first.
    ASSERT_TRUE (server.getCache().load (fileNameFromPath (model->jpegImage), picture));
    // Decoding the bytes proves more than their presence: an error page stored under the picture's
    // name would fail here.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture.getData(), picture.getSize()).isValid());

    server.processAppVersion (server.downloadText (urls.archiveBaseUrl, ServerConstants::appVersionList), false);
    server.processModelVersion (server.downloadText (urls.archiveBaseUrl, ServerConstants::firmwareVersionList), false);
    EXPECT_GT (versionToNumber (juce::String (server.getAppVersionInfo().appVersionWin)), versionToNumber ("4.0.0.54"));
    EXPECT_GT (versionToNumber (juce::String (server.getModelVersion (content.deviceId))), versionToNumber (juce::String (content.firmwareVersion)));

    // The news names the model's pages; each links a patch archive of ".kptc" files beside it.
    struct Tree : ConnectionListener
    {
        void newsInfoReceived (juce::ValueTree tree) override { news = tree; }
        juce::ValueTree news;
    } listener;
    // Registered just for the next call, so the news has to arrive before processNewsInfo returns.
    // Removing the listener ahead of the asserts means that an early return leaves the connection
    // no pointer to a dead object.
    server.addListener (&listener);
    server.processNewsInfo (server.downloadText (urls.archiveBaseUrl, ServerConstants::englishNewsList), true);
    server.removeListener (&listener);
    ASSERT_EQ (listener.news.getNumChildren(), 1);
    const auto modelNode = listener.news.getChild (0);
    EXPECT_EQ (uint32_t (int (modelNode.getProperty ("modelid"))), content.deviceId);
    const auto page = modelNode.getProperty ("defaultUrl").toString().toStdString();
    ASSERT_FALSE (page.empty());
    const auto answer = HttpGet::fetch (page, { 3000, 10000, 5, 1 << 20 });
    ASSERT_TRUE (answer.ok) << answer.error;
    const auto html = answer.body.toString();
    // Takes the text between the quotes of the first link in the page. When there is no link the
    // result is empty, and the ".zip" check stops the test.
    const auto archive = html.fromFirstOccurrenceOf ("href=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (archive.endsWith (".zip")) << html;
    const auto patchFolder = data.getChildFile ("patches");
    ASSERT_TRUE (patchFolder.createDirectory());
    // The link is relative, so it is joined to the page's folder: everything up to and including
    // the last slash. From /news/page.html and a.zip comes /news/a.zip.
    const auto files = server.downloadAndUnzip (page.substr (0, page.rfind ('/') + 1) + archive.toStdString(),
                                                patchFolder.getFullPathName().toStdString() + "/");
    // Without this, an empty archive would pass, since the loop below would have nothing to check.
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        DevicePatch patch;
        // The extension is tested first, so a file of another kind fails without being parsed as a
        // patch.
        EXPECT_TRUE (file.hasFileExtension ("kptc") && loadPatchFile (file, patch, PatchTextLanguage::English)) << file.getFullPathName();
    }

    // The models the TMX-4 can emulate, with their three files.
    const auto read = server.DownloadEmulations().waitFor (4 * testing_support::ampleWaitMs);
    // An empty optional, meaning that no result came in time, fails just as a false one does.
    EXPECT_EQ (read, std::optional<bool> (true));
    EXPECT_EQ (server.getAvailableEmulations().size(), content.emulations.size());
    for (const auto& emulation : content.emulations)
        EXPECT_TRUE (server.getCache().exists (emulation.fileStem + "_AllPatch.kpa")) << emulation.modelName;

    // A TMX-4's picture in the navigation bar is its emulated model's, read from the cache under the
    // name of the address that model's record in the effect list gives: the download above put it there.
    for (const auto& emulation : content.emulations)
    {
        // Looked up by name, because the content's emulations and the server's effect list are
        // separate lists that have to agree on it.
        const auto* record = server.findModelByName (emulation.modelName);
        ASSERT_NE (record, nullptr) << emulation.modelName;
        juce::MemoryBlock bytes;
        EXPECT_TRUE (server.getCache().load (fileNameFromPath (record->jpegImage), bytes)) << record->jpegImage;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()).isValid()) << record->jpegImage;
    }
}

// The suffixes are spelled out because GoogleTest takes only letters, digits and underscores in
// such names, so "TMX-4" itself could not be used.
INSTANTIATE_TEST_SUITE_P (BothModels, SimulatedContentTest, ::testing::Values (Model::vornRSeries, Model::tmx4),
                          [] (const auto& parameter) { return parameter.param == Model::tmx4 ? std::string ("Tmx4") : std::string ("RSeries"); });
