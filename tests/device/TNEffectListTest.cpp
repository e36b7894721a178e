/*
 * Connects a model to a simulated pedal and checks that the pedal's effect list, the model's
 * records and the effect files on both sides agree afterwards. Tests that need particular effects
 * put them in ConnectRig::Options before building the rig, because connecting is what reads,
 * copies and upgrades them. Notifications can come on another thread, so the helper delegates hand
 * them over through a mutex or an atomic flag. The last tests use the same rig for plain file
 * transfers and for display requests that overlap.
 */
#include "device/TN.h"

#include "link/CommandTable.h"
#include "link/KfxListRecord.h"
#include "support/ConnectRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    using namespace testing_support;
    using Clock = std::chrono::steady_clock;

    // All files below the folder, as paths relative to it.
    std::vector<std::string> filesBelow (const juce::File& folder)
    {
        std::vector<std::string> names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            names.push_back (file.getRelativePathFrom (folder).toStdString());
        // findChildFiles promises no order, and two of these lists are compared with ==, so they
        // are sorted.
        std::sort (names.begin(), names.end());
        return names;
    }
}

TEST (TNEffectList, AnEffectOnlyThePedalKnowsIsCopiedIntoTheDataFolder)
{
    ConnectRig::Options options;
    options.effects = { { "DELAY.KF2", 0x01000010 }, { "OWN.KF2", 0x03000001, "1.02" }, { "GONE.KF2", 0x03000002, "1.00", false } };
    // Only DELAY.KF2 is on the program's side, so OWN.KF2 can come from nowhere but the pedal.
    // GONE.KF2 is marked false, which the test expects back as a removed record.
    options.serverEffects = std::vector<RigEffect> { options.effects[0] };
    ConnectRig rig (options);

    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
    auto& model = *rig.model;
    EXPECT_TRUE (model.effectInfoRead.load());
    EXPECT_EQ (model.installedEffects.size(), 3u) << "one record per effect of the list";

    const auto* own = model.installedEffects.getById (0x03000001);
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->installState, KfxInstallState::installed);
    // The text "1.02" is kept as the number 102, which also goes into the local file's path below.
    EXPECT_EQ (own->version, 102u);
    const auto path = rig.server->getEffectFilePath ("OWN", 102);
    EXPECT_EQ (own->path, path);
    juce::MemoryBlock local;
    ASSERT_TRUE (juce::File (juce::String (path)).loadFileAsData (local));
    EXPECT_EQ (bytesOf (local), *rig.pedal.files.getFile ("OWN.KF2"));

    const auto* gone = model.installedEffects.getById (0x03000002);
    ASSERT_NE (gone, nullptr);
    EXPECT_EQ (gone->installState, KfxInstallState::removed);
}

// The parameter information makes a record for an effect only the pedal knows and starts its loading;
// reading the effect list while that loading still runs takes the same record.
TEST (TNEffectList, AnEffectOnlyThePedalKnowsHasOneRecordWhileItsLoadingStillRuns)
{
    ConnectRig::Options options;
    options.effects = { { "DELAY.KF2", 0x01000010 }, { "OWN.KF2", 0x03000001, "1.02" } };
    options.serverEffects = std::vector<RigEffect> { options.effects[0] };
    // Declared before the rig, because the loader keeps a reference to it and may be called for as
    // long as the rig lives.
    std::vector<KfxEffect*> started;
    options.loadEffect = [&started] (KfxEffect* effect) // a loader that started and has not finished
    {
        effect->loadState = KfxLoadState::loading;
        started.push_back (effect);
    };
    ConnectRig rig (options);

    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (rig.store.size(), 2u) << "one record per file name";
    EXPECT_EQ (rig.model->installedEffects.size(), 2u);
    // The same pointer, not just equal fields: the list must take over the record whose loading
    // already runs.
    EXPECT_EQ (rig.model->installedEffects.getById (0x03000001), started[0]);
    EXPECT_EQ (started[0]->copyFields().version, 102u);
}

TEST (TNEffectList, NamesFromThePedalNeverMakeAPathOutsideTheDataFolder)
{
    ConnectRig::Options options;
    options.effects = { { "DELAY.KF2", 0x01000010 }, { "../../EV.KF2", 0x03000001 }, { ".HID.KF2", 0x03000002 } };
    options.serverEffects = std::vector<RigEffect> { options.effects[0] };
    ConnectRig rig (options);
    // Taken after the rig is built and before it connects, so that files the rig itself lays down
    // are not mistaken for ones written from the pedal's names.
    const auto before = filesBelow (rig.folder.getFile());

    // Bad names do not fail the connect; they only leave effectInfoRead false and get no record.
    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
    EXPECT_FALSE (rig.model->effectInfoRead.load()) << "two effects could not be read";
    EXPECT_EQ (rig.model->installedEffects.getById (0x03000001), nullptr);
    EXPECT_EQ (rig.model->installedEffects.getById (0x03000002), nullptr);
    EXPECT_EQ (filesBelow (rig.folder.getFile()), before);
    // The data folder is <folder>/data, so "../../" would reach the folder's parent.
    for (const auto* name : { "EV_100.kf2", "EV.KF2", "EV_1.kf2" })
        EXPECT_FALSE (rig.folder.getFile().getParentDirectory().getChildFile (name).exists()) << name;
}

namespace
{
    // One decision of the upgrade: the version on each side, whether the pedal has the effect
    // active, and the expected outcome. The versions are texts such as "1.01", as the list entry's
    // versionText() gives them.
    struct UpgradeCase
    {
        const char* what;
        std::string pedalVersion;
        std::string programVersion;
        bool active;
        bool upgraded;
    };

    struct TNUpgradeTest : ::testing::TestWithParam<UpgradeCase>
    {
    };

    // Passes the effectsUpdated call to the test's thread. The flag heard is set under the same
    // lock as the list, so a call that came before the wait still counts and an empty list differs
    // from no call.
    class UpdateRecorder : public TonvaraDeviceDelegate
    {
    public:
        void effectsUpdated (std::vector<EffectUpdate> list) override
        {
            {
                const std::scoped_lock lock (mutex);
                updates = std::move (list);
                heard = true;
            }
            changed.notify_all();
        }
        void deviceStateChanged() override {}

        std::optional<std::vector<EffectUpdate>> waitForUpdates (int ms)
        {
            std::unique_lock lock (mutex);
            // The predicate ends the wait at once if the call has already come and ignores
            // spurious wake-ups. On a time-out it is false, and the caller gets no value.
            if (! changed.wait_for (lock, std::chrono::milliseconds (ms), [this] { return heard; }))
                return std::nullopt;
            return updates;
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<EffectUpdate> updates;
        bool heard = false;
    };
}

TEST_P (TNUpgradeTest, AnEffectTheProgramHoldsInANewerVersionIsUpdatedWhenActive)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    ConnectRig::Options options;
    options.effects = { { "DELAY.KF2", 0x01000010, c.pedalVersion, c.active } };
    options.serverEffects = std::vector<RigEffect> { { "DELAY.KF2", 0x01000010, c.programVersion } };
    ConnectRig rig (options);
    UpdateRecorder updates;
    // Added before connecting, since the upgrade and its notification belong to the connect.
    rig.model->addListener (&updates);

    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
    const auto list = pedalList (rig);
    ASSERT_EQ (list.size(), 1u);
    const auto pedalFile = rig.pedal.files.getFile ("DELAY.KF2");
    ASSERT_TRUE (pedalFile.has_value());

    if (c.upgraded)
    {
        EXPECT_EQ (list[0].versionText(), c.programVersion);
        EXPECT_TRUE (list[0].installed());
        // The same file the program's side was given, so equality shows that the pedal got the new
        // contents and not only a new version in its list.
        const auto program = RigEffect { "DELAY.KF2", 0x01000010, c.programVersion }.file();
        EXPECT_EQ (*pedalFile, bytesOf (program));
        const auto heard = updates.waitForUpdates (ampleWaitMs);
        ASSERT_TRUE (heard.has_value());
        EXPECT_EQ (*heard, (std::vector<EffectUpdate> { { "DELAY", c.pedalVersion, c.programVersion } }));
    }
    else
    {
        EXPECT_EQ (list[0].versionText(), c.pedalVersion);
        // There is no event to wait for when nothing happens, so a wrong notification gets 50 ms
        // to show itself.
        EXPECT_FALSE (updates.waitForUpdates (50).has_value());
    }
    // The recorder is destroyed before the rig, being declared after it, so the model must let go
    // of it first.
    rig.model->removeListener (&updates);
}

// The first two cases differ only in active, so that alone turns 1.00 against 1.01 from an upgrade
// into none. The last two keep the effect active and show that an older or equal version in the
// program changes nothing.
INSTANTIATE_TEST_SUITE_P (Decisions, TNUpgradeTest,
                          ::testing::Values (UpgradeCase { "newer in the program, active", "1.00", "1.01", true, true },
                                             UpgradeCase { "newer in the program, removed", "1.00", "1.01", false, false },
                                             UpgradeCase { "newer on the pedal", "1.02", "1.01", true, false },
                                             UpgradeCase { "the same version", "1.01", "1.01", true, false }));

TEST (TNEffectList, TheUpgradeRunsInTheUpgradingStateAndReturnsToTheStateBefore)
{
    ConnectRig::Options options;
    options.effects = { { "DELAY.KF2", 0x01000010, "1.00" } };
    options.serverEffects = std::vector<RigEffect> { { "DELAY.KF2", 0x01000010, "1.01" } };
    ConnectRig rig (options);
    ASSERT_TRUE (rig.connect());

    std::vector<std::string> names;
    for (const auto& entry : rig.listener.entries())
        names.push_back (entry.name);
    // Loading, UpgradingFx, Loading again, then Connected: four state changes.
    EXPECT_EQ (std::count (names.begin(), names.end(), "deviceStateChanged"), 4);
}

namespace
{
    // Ejects the pedal the moment the model enters the upgrading state, on the upgrading thread.
    class EjectDuringUpgrade : public TonvaraDeviceDelegate
    {
    public:
        explicit EjectDuringUpgrade (TN& model_) : model (model_) { model.addListener (this); }
        ~EjectDuringUpgrade() override { model.removeListener (this); }

        void deviceStateChanged() override
        {
            // The flag is set before Disconnect is called, so a state change that the eject itself
            // reports finds it set and does not eject again.
            if (model.getState() == DeviceState::UpgradingFx && ! ejected.exchange (true))
                model.Disconnect();
        }

        std::atomic<bool> ejected { false };

    private:
        TN& model;
    };
}

// Connected, the effect information is read again and an upgrade runs; an eject meanwhile is not
// overwritten by the state from before the upgrade.
TEST (TNEffectList, AnEjectDuringTheUpgradeHolds)
{
    ConnectRig::Options options;
    options.effects = { { "DELAY.KF2", 0x01000010, "1.00" } };
    options.serverEffects = std::vector<RigEffect> { { "DELAY.KF2", 0x01000010, "1.01" } };
    ConnectRig rig (options);
    // This connect already upgrades the pedal to 1.01; putting 1.00 back afterwards gives the
    // second read something to upgrade.
    ASSERT_TRUE (rig.connect());
    ASSERT_EQ (rig.model->getState(), DeviceState::Connected);

    rig.setPedalEffects (options.effects); // the older version on the pedal again
    // Registered only now, or the upgrade inside the connect would have been ejected instead.
    EjectDuringUpgrade eject (*rig.model);
    rig.model->getFxParamInfo();

    EXPECT_TRUE (eject.ejected.load());
    EXPECT_EQ (rig.model->getState(), DeviceState::Disconnected);
}

TEST (TNEffectList, AddingAnEffectThatIsOnThePedalDoesNothingButRefreshTheFileSystem)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    auto* installed = rig.model->installedEffects.getById (0x01000010);
    ASSERT_NE (installed, nullptr);
    const auto sentBefore = rig.pedal.pedal.getReceivedCount();
    const auto listBefore = rig.pedal.files.getFile (TN::kfxListFileName);
    rig.pedal.files.clearTranscript();

    EXPECT_EQ (rig.model->writeKfxList ({ installed }, TN::FxCmd::Add, true), 0u);
    // No open or close appears, so the list file is not rewritten for an effect it already holds;
    // the three entries are also the three messages counted next.
    EXPECT_EQ (rig.pedal.files.getTranscript(), (std::vector<std::string> { "flush -> continue", "space -> data", "continue -> status 0" }));
    EXPECT_EQ (rig.pedal.pedal.getReceivedCount(), sentBefore + 3);
    EXPECT_EQ (rig.pedal.files.getFile (TN::kfxListFileName), listBefore);
}

TEST (TNEffectList, JobsRunOneAfterAnother)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    std::vector<KfxEffect*> effects;
    for (const auto id : { 0x01000010u, 0x05000001u })
        effects.push_back (rig.model->installedEffects.getById (id));
    rig.pedal.files.clearTranscript();

    effects[0]->favorite = true;
    rig.model->writeKfxList ({ effects[0] }, TN::FxCmd::Modify, false);
    effects[1]->favorite = true;
    rig.model->writeKfxList ({ effects[1] }, TN::FxCmd::Modify, false);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    EXPECT_EQ (rig.model->pendingEffectJobs.load(), 0u);

    // Two whole list writes, one after the other, each followed by a flush and the space figures.
    const auto transcript = rig.pedal.files.getTranscript();
    // Keeps only lines that start with these words, as rfind at position 0 tests. Interleaved jobs
    // would give two opens in a row.
    std::vector<std::string> opens;
    for (const auto& line : transcript)
        if (line.rfind ("open", 0) == 0 || line.rfind ("close", 0) == 0 || line.rfind ("flush", 0) == 0)
            opens.push_back (line);
    EXPECT_EQ (opens, (std::vector<std::string> { "open -> handle", "close -> status 0", "flush -> continue",
                                                  "open -> handle", "close -> status 0", "flush -> continue" }));
    const auto list = pedalList (rig);
    // Both marks must be in the final list: a second write built from a list read too early would
    // lose the first one.
    EXPECT_TRUE (recordOf (list, 0x01000010)->favorite());
    EXPECT_TRUE (recordOf (list, 0x05000001)->favorite());
}

namespace
{
    struct TransferSizeTest : ::testing::TestWithParam<size_t>
    {
    };
}

TEST_P (TransferSizeTest, AFileGoesToThePedalAndBackByteForByte)
{
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    const auto size = GetParam();
    juce::MemoryBlock content (size);
    // The bytes run 7, 138, 13 (2 * 131 + 7 = 269, less 256) and so on. Since 131 is odd, no value
    // repeats within 256 bytes, so lost or swapped stretches show.
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*> (content.getData())[i] = uint8_t ((i * 131 + 7) & 0xFF);

    rig.model->writeDeviceFile ("DATA.BIN", std::make_shared<const juce::MemoryBlock> (content));
    EXPECT_EQ (rig.pedal.files.getFile ("DATA.BIN"), bytesOf (content));
    const auto back = rig.model->readDeviceFile ("DATA.BIN");
    EXPECT_EQ (bytesOf (back), bytesOf (content));
}

// The sizes sit just below, on and just above 760 bytes; 1600 is 2 * 760 + 80, two full stretches
// and a rest, and 0 checks that an empty file is created and read back as empty.
INSTANTIATE_TEST_SUITE_P (ChunkEdges, TransferSizeTest, ::testing::Values (size_t { 0 }, size_t { 1 }, size_t { 759 }, size_t { 760 },
                                                                          size_t { 761 }, size_t { 1600 }));

TEST (TNEffectList, ATransferLongerThanOneRequestsTimeOutStillFinishes)
{
    ConnectRig::Options options;
    options.timings.link.defaultReplyTimeoutMs = 800;
    ConnectRig rig (options);
    ASSERT_TRUE (rig.connect());

    // About 1 s each way at this rate, each exchange a fraction of the time-out (a loaded machine
    // may take longer for one).
    constexpr size_t size = 7000;
    // Slowed only after connecting, so the connect keeps its normal speed.
    rig.pedal.pedal.setLinkRate (8000);
    juce::MemoryBlock content (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*> (content.getData())[i] = uint8_t (i * 7);

    const auto start = Clock::now();
    rig.model->writeDeviceFile ("BIG.BIN", std::make_shared<const juce::MemoryBlock> (content));
    EXPECT_EQ (bytesOf (rig.model->readDeviceFile ("BIG.BIN")), bytesOf (content));
    // More than 2 * 800 = 1600 ms in all. Without this the test could pass on a quick link and
    // prove nothing about the time-out.
    EXPECT_GT (Clock::now() - start, std::chrono::milliseconds (2 * options.timings.link.defaultReplyTimeoutMs));
}

TEST (TNDisplayParams, ASingleUnitRequestNeverWaitsForAnAllUnitsRequestInProgress)
{
    constexpr int lateMs = 300; // each reply of the pedal
    ConnectRig rig;
    ASSERT_TRUE (rig.connect());
    rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::lateReply, .requestTemplate = SysExTemplate::FxDisplayParamRequest,
                                .times = -1, .skip = 0, .delayMs = lateMs });
    {
        // Three units, so that the all-units request takes a while.
        const std::scoped_lock lock (rig.model->patchMutex);
        ASSERT_NE (rig.model->getEditingPatch(), nullptr);
        rig.model->getEditingPatch()->moduleCount = 3;
    }
    const auto before = rig.pedal.pedal.getReceivedCount();
    std::thread all ([&] { rig.model->requestDisplayParams (TN::allUnits); });
    // Once the first request has reached the pedal, the all-units call is surely under way and its
    // reply is still held back.
    ASSERT_TRUE (rig.pedal.pedal.waitForReceivedCount (before + 1, ampleWaitMs));

    // As the MIDI input thread asks when the pedal reports a value: queued, never waiting (the
    // all-units request has most of its three late replies to go).
    const auto start = Clock::now();
    rig.model->requestDisplayParams (1);
    // 300 * 5 / 6 = 250 ms is less than a single late reply, so waiting for even one would exceed
    // it.
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (lateMs * 5 / 6));
    all.join();
    // Three requests from the all-units call and one for unit 1, which may still be queued when
    // the thread ends, hence a wait and not a plain count.
    EXPECT_TRUE (rig.pedal.pedal.waitForReceivedCount (before + 3 + 1, ampleWaitMs));
}
