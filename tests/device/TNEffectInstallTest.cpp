/*
 * Tests installing, updating, removing and marking effect modules on a simulated pedal. A module
 * has two traces there, its own file and a record in the list file, and the tests check that the
 * two agree after a success as well as after a failure. The fixture connects a model to a pedal
 * and to a server that offers two modules more than the pedal has. Install, uninstall and
 * favourite calls are queued as jobs, so the tests wait for those before they read the pedal,
 * whereas writeKfxList and writeKfxEffect are called directly and checked on return.
 */
#include "device/TN.h"

#include "link/KfxListRecord.h"
#include "support/ConnectRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    using namespace testing_support;
    using Clock = std::chrono::steady_clock;

    // On the server (with a local file), not on the pedal.
    const RigEffect phaser { "PHASER.KF2", 0x06000003, "1.10" };
    const RigEffect wah { "WAH.KF2", 0x01000008, "1.00" };

    // Keeps the order of the records, since the order in the list is what the caller checks.
    std::vector<uint32_t> idsOf (const std::vector<KfxListRecord>& records)
    {
        std::vector<uint32_t> ids;
        for (const auto& record : records)
            ids.push_back (record.effectId());
        return ids;
    }

    // A pedal with the default effects; the server also offers the phaser (a category the pedal
    // has no group for) and the wah (category 1, whose group holds the delay).
    struct TNEffectInstallTest : ::testing::Test
    {
        // Static, because it runs while the rig member is being initialised, before the
        // constructor body.
        static ConnectRig::Options options()
        {
            ConnectRig::Options o;
            auto offered = defaultRigEffects();
            offered.push_back (phaser);
            offered.push_back (wah);
            // Only the server's offer grows. The pedal keeps the default effects, so the phaser
            // and the wah can be had but are not installed.
            o.serverEffects = offered;
            return o;
        }

        TNEffectInstallTest()
        {
            // GoogleTest's ASSERT macros return from the function and cannot be used in a
            // constructor, hence EXPECT. After a failed connect the test body still runs.
            EXPECT_TRUE (rig.connect()) << rig.model->getLastError();
        }

        // Finds the server's record for the connected pedal's model, or null if the server lacks
        // that model or the effect. After an install, installedEffects holds this same object and
        // not a copy, so its installState shows the outcome.
        KfxEffect* offered (const RigEffect& effect)
        {
            auto* model = rig.server->findModelById (rig.pedal.pedal.getSettings().deviceId);
            return model != nullptr ? model->effects.getById (effect.effectId) : nullptr;
        }

        ConnectRig rig { options() };
    };
}

TEST_F (TNEffectInstallTest, InstallingAModuleOfANewCategoryAddsAGroupAndItsFile)
{
    auto* effect = offered (phaser);
    ASSERT_NE (effect, nullptr);
    const auto before = pedalList (rig);

    rig.model->InstallEffect (effect);
    // The install is only queued so far; the pedal's list and files are settled once this returns
    // true.
    ASSERT_TRUE (waitForEffectJobs (*rig.model));

    const auto after = pedalList (rig);
    EXPECT_EQ (after.size(), before.size() + 1);
    const auto* record = recordOf (after, phaser.effectId);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->fileName(), "PHASER.KF2");
    EXPECT_EQ (record->versionText(), "1.10");
    EXPECT_TRUE (record->installed());
    // getFile returns an optional, so a missing file fails here just as wrong contents do.
    EXPECT_EQ (rig.pedal.files.getFile ("PHASER.KF2"), bytesOf (phaser.file()));
    EXPECT_EQ (effect->installState, KfxInstallState::installed);
    EXPECT_EQ (rig.model->installedEffects.getById (phaser.effectId), effect);
    EXPECT_FALSE (rig.model->fxParamInfoLoaded.load());
    EXPECT_TRUE (rig.listener.waitFor ("deviceContentsChanged"));
}

TEST_F (TNEffectInstallTest, AModuleGoesIntoItsCategoryByAscendingId)
{
    // The category-1 group holds the delay (0x01000010); the wah's lower id goes before it.
    rig.model->InstallEffect (offered (wah));
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    // Ids ascend within a group, but the groups themselves are not sorted: category 5 stays ahead
    // of category 2. Sorting the whole list would break this.
    EXPECT_EQ (idsOf (pedalList (rig)), (std::vector<uint32_t> { 0x01000008, 0x01000010, 0x05000001, 0x02000020 }));
}

TEST_F (TNEffectInstallTest, RemovingKeepsTheRecordAndInstallingAgainRestoresIt)
{
    auto* delay = rig.model->installedEffects.getById (0x01000010);
    ASSERT_NE (delay, nullptr);
    // The size shows whether installing again reuses the old record: a second record for the same
    // id would make the list file longer.
    const auto sizeBefore = rig.pedal.files.getFile (TN::kfxListFileName)->size();

    // Removal deletes the module's file but only marks its record, which stays in the list for a
    // later install.
    rig.model->UninstallEffect (0x01000010);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    auto list = pedalList (rig);
    ASSERT_NE (recordOf (list, 0x01000010), nullptr);
    EXPECT_FALSE (recordOf (list, 0x01000010)->installed());
    EXPECT_FALSE (rig.pedal.files.getFile ("DELAY.KF2").has_value());
    EXPECT_EQ (delay->installState, KfxInstallState::removed);

    rig.model->InstallEffect (delay);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    // The earlier list is a snapshot from before the install, so it has to be read again.
    list = pedalList (rig);
    EXPECT_TRUE (recordOf (list, 0x01000010)->installed());
    EXPECT_EQ (rig.pedal.files.getFile (TN::kfxListFileName)->size(), sizeBefore) << "the same record, restored";
    EXPECT_TRUE (rig.pedal.files.getFile ("DELAY.KF2").has_value());
    EXPECT_EQ (delay->installState, KfxInstallState::installed);
}

TEST_F (TNEffectInstallTest, TheFavouriteMarkGoesToThePedalsList)
{
    rig.model->ToggleFavorite (0x05000001);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    // The temporary list lives until the end of this full expression, so the record has to be used
    // within it. Keep the list in a variable if the record is needed for longer.
    EXPECT_TRUE (recordOf (pedalList (rig), 0x05000001)->favorite());
    EXPECT_TRUE (rig.model->installedEffects.getById (0x05000001)->favorite);

    rig.model->ToggleFavorite (0x05000001);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    EXPECT_FALSE (recordOf (pedalList (rig), 0x05000001)->favorite());

    // An effect that is not installed is left alone.
    const auto count = rig.pedal.pedal.getReceivedCount();
    rig.model->ToggleFavorite (0x7F000001);
    rig.model->UninstallEffect (0x7F000001);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    EXPECT_EQ (rig.pedal.pedal.getReceivedCount(), count);
}

TEST_F (TNEffectInstallTest, InstallingAnActiveModuleChangesAndSendsNothing)
{
    const auto list = rig.pedal.files.getFile (TN::kfxListFileName);
    // Drops the entries left from connecting, so that an empty transcript speaks for this one
    // call.
    rig.pedal.files.clearTranscript();
    auto* delay = rig.model->installedEffects.getById (0x01000010);
    rig.model->writeKfxEffect (delay, TN::FxCmd::Add);
    EXPECT_TRUE (rig.pedal.files.getTranscript().empty());
    EXPECT_EQ (rig.pedal.files.getFile (TN::kfxListFileName), list);
}

TEST_F (TNEffectInstallTest, ARefusedModuleWriteLeavesNoPartialFileAndNoListRecord)
{
    auto* effect = offered (phaser);
    const auto listBefore = rig.pedal.files.getFile (TN::kfxListFileName);
    // The second chunk of the module is refused: too many files.
    rig.pedal.files.refuseNext ("write", PedalFileSystem::statusNoSpace, 1);
    // A module that fits into one chunk would never reach the refused write, and the install would
    // succeed.
    ASSERT_GT (phaser.file().getSize(), 760u);

    rig.model->InstallEffect (effect);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));

    EXPECT_FALSE (rig.pedal.files.getFile ("PHASER.KF2").has_value()) << "the partial file is unlinked";
    EXPECT_EQ (rig.pedal.files.getFile (TN::kfxListFileName), listBefore);
    // The failure path has to close the file as well as unlink it.
    EXPECT_EQ (rig.pedal.files.getOpenHandleCount(), 0u);
    EXPECT_NE (effect->installState, KfxInstallState::installed);
    EXPECT_EQ (rig.model->installedEffects.getById (phaser.effectId), nullptr);

    // The user hears of it: too many files, and the module that was not installed.
    std::vector<int64_t> codes;
    ASSERT_TRUE (rig.listener.waitFor ("fileSystemError", ampleWaitMs, 2)); // both come asynchronously
    // The wait above is satisfied by two errors. The pause gives a third one time to arrive and
    // spoil the comparison below.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));       // and no more
    for (const auto& entry : rig.listener.entries())
        if (entry.name == "fileSystemError")
            codes.push_back (entry.argument);
    // The two errors may arrive in either order. Sorting settles it, which is why the expected
    // codes must stand in ascending order.
    std::sort (codes.begin(), codes.end());
    EXPECT_EQ (codes, (std::vector<int64_t> { FileSystemError::tooManyFiles, FileSystemError::effectNotInstalled }));
    EXPECT_NE (rig.model->getLastError().find ("ERROR installing effect : PHASER"), std::string::npos) << rig.model->getLastError();
}

TEST_F (TNEffectInstallTest, AFailedUpdateMarksTheModuleRemovedInsteadOfNamingAMissingFile)
{
    auto* delay = rig.model->installedEffects.getById (0x01000010);
    // With no count of writes to let through, the first chunk is refused and none of the new
    // version arrives.
    rig.pedal.files.refuseNext ("write", PedalFileSystem::statusNoSpace);

    EXPECT_EQ (rig.model->writeKfxList ({ delay }, TN::FxCmd::Update, true), 0u);
    // The old file is gone as well, so a record still marked installed would name a file that does
    // not exist. The record stays, marked as removed, which is the state from which the module can
    // be installed again.
    EXPECT_FALSE (rig.pedal.files.getFile ("DELAY.KF2").has_value());
    const auto list = pedalList (rig);
    ASSERT_NE (recordOf (list, 0x01000010), nullptr);
    EXPECT_FALSE (recordOf (list, 0x01000010)->installed());
    EXPECT_EQ (delay->installState, KfxInstallState::removed);
}

TEST_F (TNEffectInstallTest, AModuleWhoseLocalFileIsMissingIsNotSent)
{
    auto* effect = offered (phaser);
    // The server's record still names the path, so the missing file shows only when the model
    // tries to read it.
    juce::File (juce::String (effect->path)).deleteFile();
    rig.pedal.files.clearTranscript();

    EXPECT_EQ (rig.model->writeKfxList ({ effect }, TN::FxCmd::Add, true), 0u);
    // Only the flush and the query for free space reach the pedal. There is no open and no write,
    // so nothing has to be undone.
    EXPECT_EQ (rig.pedal.files.getTranscript(), (std::vector<std::string> { "flush -> continue", "space -> data", "continue -> status 0" }));
    EXPECT_NE (rig.model->getLastError().find ("Error: Invalid KFX file"), std::string::npos) << rig.model->getLastError();
}

TEST_F (TNEffectInstallTest, InstallingSeveralRunsAsAJobAndReturnsAtOnce)
{
    std::vector<KfxEffect*> effects { offered (phaser), offered (wah) };
    rig.pedal.pedal.setLinkRate (20000); // slow enough that the job is still running on return
    rig.model->InstallEffects (effects);
    // Jobs are counted per call, not per module: two effects make one job. This has to be read
    // before the wait, while the slow link still keeps the job busy.
    EXPECT_EQ (rig.model->pendingEffectJobs.load(), 1u);
    ASSERT_TRUE (waitForEffectJobs (*rig.model));
    const auto list = pedalList (rig);
    EXPECT_NE (recordOf (list, phaser.effectId), nullptr);
    EXPECT_NE (recordOf (list, wah.effectId), nullptr);
}

TEST_F (TNEffectInstallTest, TheModelRecordIsTheConnectedModelsAndItsNameOrDashes)
{
    auto* record = rig.model->getModelInfo();
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->modelId, rig.pedal.pedal.getSettings().deviceId);
    EXPECT_EQ (rig.model->getModelName(), "VORN R8");

    // Both look-ups go by the deviceId at the time of the call, not by a result kept from
    // connecting, so changing the id is enough to lose the record.
    rig.model->deviceId = 0x12345678;
    EXPECT_EQ (rig.model->getModelInfo(), nullptr);
    EXPECT_EQ (rig.model->getModelName(), "---");
}

// Uses no fixture, because the fixture connects in its constructor and the emulated model has to
// be set before connecting.
TEST (TNEffectInstall, ATmx4WhoseEmulationIsNotListedHasItsOwnRecord)
{
    ConnectRig::Options options;
    options.model = SimulatedPedal::Model::tmx4;
    ConnectRig rig (options);
    rig.pedal.data.setEmulatedModel (0x33);
    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
    EXPECT_EQ (rig.model->emulatedModel.load(), 0x33u);
    auto* record = rig.model->getModelInfo();
    ASSERT_NE (record, nullptr);
    // No record is listed for 0x33, so the look-up ends at the record of the device itself instead
    // of at null.
    EXPECT_EQ (record->modelId, TN::kTmx4DeviceId);
}

TEST_F (TNEffectInstallTest, RequiredEffectsAreCollectedOnceAndOnlyForEffectsNotOnThePedal)
{
    DevicePatch patch;
    // A list that is already filled is kept: 42 stays the only entry, and the result is true
    // because something is required.
    patch.requiredEffectIds = { 42 };
    EXPECT_TRUE (rig.model->collectRequiredEffects (patch));
    EXPECT_EQ (patch.requiredEffectIds, (std::vector<uint32_t> { 42 }));

    DevicePatch uses;
    // The delay is on the pedal and 0 is an empty slot, so both are skipped. The phaser and the
    // wah remain, in the order of the chain.
    uses.effectIds = { 0x01000010, phaser.effectId, 0, wah.effectId };
    EXPECT_TRUE (rig.model->collectRequiredEffects (uses));
    EXPECT_EQ (uses.requiredEffectIds, (std::vector<uint32_t> { phaser.effectId, wah.effectId }));

    DevicePatch installedOnly;
    installedOnly.effectIds = { 0x01000010 };
    // With nothing missing the list stays empty and the result is false.
    EXPECT_FALSE (rig.model->collectRequiredEffects (installedOnly));
}

namespace
{
    // One fault: the request it hits, what goes wrong, and how many such requests are answered
    // normally first. A skip of 1 on the write lets the first chunk through and hits the second.
    struct WriteFault
    {
        const char* what;
        int requestTemplate;
        PedalFaultKind kind;
        int skip;
    };

    // Holds no rig, because the test has to shorten the reply timeout before the rig is built.
    struct TNInstallFaultTest : ::testing::TestWithParam<WriteFault>
    {
    };
}

TEST_P (TNInstallFaultTest, AFaultDuringTheModuleWriteLeavesNeitherFileNorRecord)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    ConnectRig::Options options;
    options.serverEffects = std::vector<RigEffect> { defaultRigEffects()[0], defaultRigEffects()[1], defaultRigEffects()[2], phaser };
    // Long enough for a loaded sanitizer build to connect; a missing reply costs it once.
    options.timings.link.defaultReplyTimeoutMs = 1000;
    ConnectRig rig (options);
    ASSERT_TRUE (rig.connect()) << rig.model->getLastError();
    auto* model = rig.server->findModelById (rig.pedal.pedal.getSettings().deviceId);
    auto* effect = model->effects.getById (phaser.effectId);
    const auto listBefore = rig.pedal.files.getFile (TN::kfxListFileName);

    // Set only after connecting, so that connecting itself is not hit. With times at 1 a single
    // request suffers; the later ones are answered, which lets the model unlink the partial file.
    rig.pedal.pedal.setFault ({ .kind = c.kind, .requestTemplate = c.requestTemplate, .times = 1, .skip = c.skip });
    EXPECT_EQ (rig.model->writeKfxList ({ effect }, TN::FxCmd::Add, true), 0u);

    EXPECT_NE (effect->installState, KfxInstallState::installed);
    EXPECT_EQ (rig.model->installedEffects.getById (phaser.effectId), nullptr);
    EXPECT_FALSE (rig.pedal.files.getFile ("PHASER.KF2").has_value());
    EXPECT_EQ (rig.pedal.files.getFile (TN::kfxListFileName), listBefore);
}

// The faults run from the open to the close. One at the close counts as a failed install too,
// although the data has been sent by then, and the file has to go again. The cases are named by
// index because GoogleTest accepts only letters, digits and underscores there, while the
// descriptions contain spaces; SCOPED_TRACE prints the description when a case fails.
INSTANTIATE_TEST_SUITE_P (
    EveryStep, TNInstallFaultTest,
    ::testing::Values (WriteFault { "no answer to the open", SysExTemplate::FfsOpen, PedalFaultKind::noReply, 0 },
                       WriteFault { "no answer to the second chunk", SysExTemplate::FfsWrite, PedalFaultKind::noReply, 1 },
                       WriteFault { "a cut answer to the first chunk", SysExTemplate::FfsWrite, PedalFaultKind::truncatedReply, 0 },
                       WriteFault { "no answer to a continue", SysExTemplate::FfsAcknowledge, PedalFaultKind::noReply, 2 },
                       WriteFault { "no answer to the close", SysExTemplate::FfsClose, PedalFaultKind::noReply, 0 },
                       WriteFault { "a cut answer to the close", SysExTemplate::FfsClose, PedalFaultKind::truncatedReply, 0 }),
    [] (const auto& test) { return std::to_string (test.index); });
