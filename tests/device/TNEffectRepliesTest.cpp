/*
 * Feeds the model the simulated pedal's answers about effects (product info, global data,
 * parameter ranges, edit patch dumps and display values) and checks what it stores and whom it
 * tells. A test first puts the answers into rig.data, then sends the request through run() or
 * requestUnit(), and reads the model's fields or copies of its patch. The recording listener
 * serves both to wait for a notice and to prove that none came. Display requests go out only in
 * the Connected state, so the tests that need them set it first.
 */
#include "PatchRepliesFixture.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace
{
    using namespace patch_replies;
    using Item = PedalDeviceData::DisplayItem;

    size_t countReceived (const SimulatedPedal& pedal, int templateNumber) { return testing_support::receivedOf (pedal, templateNumber).size(); }

    // Holds a model wired to a simulated pedal, with an effect store and a list of loaded effects
    // the tests can inspect. Messages the pedal doesn't expect fail the test.
    struct EffectRepliesTest : ::testing::Test
    {
        EffectRepliesTest()
        {
            testing_support::failOnUnexpectedMessages (rig.pedal);
            model.addListener (&listener);
        }

        // The listener is declared after the rig and so is destroyed before it; unless removed
        // here, the model would keep a pointer to a dead object.
        ~EffectRepliesTest() override { model.removeListener (&listener); }

        // The config keeps a pointer to the store and a reference to the list, so both must
        // outlive the model built from it. Static because it runs while the fixture's members are
        // still being initialised.
        static TNConfig configWith (KfxEffectStore& store, std::vector<KfxEffect*>& loaded)
        {
            TNConfig config;
            config.effectStore = &store;
            config.loadEffect = [&loaded] (KfxEffect* effect) { loaded.push_back (effect); };
            return config;
        }

        void run (uint64_t key)
        {
            CommandRequest request;
            request.code = key;
            // Blocks until the command has finished, so a test can check the results on the next
            // line.
            model.executeAndWait (request);
        }

        void editPatch (const std::string& name)
        {
            const std::scoped_lock lock (model.patchMutex);
            model.patchTable.patches = { parsed (editingImage (name)) };
            model.patchTable.editingIndex = 0;
        }

        // Asks for one unit's display values and waits for the notification that they came.
        void requestUnit (uint8_t unit)
        {
            // Must come before the request: an older effectStatesChanged would otherwise satisfy
            // the wait at once.
            listener.clear();
            model.requestDisplayParams (unit);
            // A failed ASSERT leaves just this helper, not the test that called it. A caller that
            // can't go on without the notice has to wrap the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE (listener.waitFor ("effectStatesChanged"));
        }

        // store and loaded stand before rig because its config refers to them; members are
        // destroyed in reverse order, so both outlast the model.
        KfxEffectStore store;
        std::vector<KfxEffect*> loaded;
        DeviceModelRig rig { configWith (store, loaded) };
        TN& model = *rig.model;
        RecordingDelegate listener;
    };
}

TEST_F (EffectRepliesTest, ProductInfoAndGlobalData)
{
    rig.data.setProductInfo ({ 1234, 7, 4, 1 });
    PedalDeviceData::GlobalData global;
    global.tempo = 140;
    // The position decides the meaning: values[0] and [1] become the two flags, [2] the tuner
    // calibration, and so on to [9], the loopback. values[3] = 2, for example, ends up in
    // tunerType.
    global.values = { 1, 0, 5, 2, 1, 1, 3, 50, 60, 1 };
    rig.data.setGlobalData (global);

    run (CommandKey::FxProductInfo);
    run (CommandKey::FxGlobalData);

    EXPECT_EQ (model.dspCapacity.load(), 1234);
    EXPECT_EQ (model.productInfoReserved.load(), 7);
    EXPECT_EQ (model.effectsPerScreen.load(), 4);
    EXPECT_EQ (model.tunerNoteStyle.load(), 1u);
    EXPECT_EQ (model.tempo.load(), 140);
    EXPECT_TRUE (model.globalFlag10.load());
    EXPECT_FALSE (model.globalFlag11.load());
    EXPECT_EQ (model.tunerCalibration.load(), 5);
    EXPECT_EQ (model.tunerType.load(), 2);
    EXPECT_EQ (model.tunerFlat.load(), 1);
    EXPECT_TRUE (model.autoSave.load());
    EXPECT_EQ (model.bypassMute.load(), 3);
    EXPECT_EQ (model.monitorBalance.load(), 50);
    EXPECT_EQ (model.recordingGain.load(), 60);
    EXPECT_EQ (model.loopback.load(), 1);
    EXPECT_TRUE (listener.names().empty()) << "global data tells nobody";
}

TEST_F (EffectRepliesTest, ParamInfoFillsKnownEffectsAndRecordsNewOnes)
{
    auto* known = model.installedEffects.findOrCreate ("DIST.KF2", 1);
    // An old range that must be gone afterwards: the reply replaces the list and doesn't add to
    // it.
    known->paramRanges = { { 1, 1, 1, 1 } };

    PedalDeviceData::EffectEntry dist;
    dist.fileName = "DIST.KF2";
    dist.deviceInfo[0] = 0x11;
    dist.deviceInfo[15] = 0x22;
    dist.deviceInfoFlag = 3;
    // Three ranges go in and two come out. The first is dropped, so ranges[1] with its maximum of
    // 100 becomes paramRanges[0].
    dist.ranges = { { 9, 9, 9, 9 }, { 100, 0, 50, 0x10000001 }, { 16383, 2, 3, 4 } };
    PedalDeviceData::EffectEntry fresh;
    fresh.fileName = "FRESH.KF2";
    PedalDeviceData::EffectEntry bypass;
    bypass.fileName = "BYPASS.KF2";
    PedalDeviceData::EffectEntry hostile;
    hostile.fileName = "../../x.KF2";
    // The entry to keep, fresh, stands between two that get no record, which shows that skipping
    // one doesn't end the walk through the list.
    rig.data.setEffectEntries ({ dist, bypass, fresh, hostile });

    run (CommandKey::FxParamInfo);

    ASSERT_EQ (known->paramRanges.size(), 2u) << "the first range is the module's own";
    EXPECT_EQ (known->paramRanges[0].max, 100);
    EXPECT_EQ (known->paramRanges[0].value3, 50);
    EXPECT_EQ (known->paramRanges[0].flags, 0x10000001u);
    EXPECT_EQ (known->paramRanges[1].max, 16383);
    EXPECT_EQ (known->deviceInfo[0], 0x11);
    EXPECT_EQ (known->deviceInfo[15], 0x22);
    EXPECT_EQ (known->deviceInfoFlag, 3);

    ASSERT_EQ (model.installedEffects.size(), 2u) << "no record for the bypass entry or an unsafe name";
    auto* created = model.installedEffects.at (1);
    EXPECT_EQ (created->fileName, "FRESH.KF2");
    EXPECT_EQ (created->installState, KfxInstallState::installed);
    // Only the newly recorded effect is handed to loadEffect; the one already known just has its
    // data updated.
    EXPECT_EQ (loaded, (std::vector<KfxEffect*> { created }));
    // Four entries and the end make five, so the skipped entries are acknowledged as well.
    EXPECT_EQ (countReceived (rig.pedal, SysExTemplate::FxParamInfoNext), 5u) << "one next per entry, and one for the end";
}

TEST_F (EffectRepliesTest, AnEditPatchDumpReloadsTheEditingPatchAndRefreshesItsDisplay)
{
    editPatch ("OLD");
    // Without this state the refresh would send no display requests.
    model.setState (DeviceState::Connected);
    rig.data.setEditPatch (1, editingImage ("NEW"));

    run (CommandKey::FxEditPatchDump);

    EXPECT_EQ (model.copyEditingPatch()->name, "NEW");
    // The refresh asks for every unit's display values, then takes the snapshot.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&]
    {
        const std::scoped_lock lock (model.snapshotMutex);
        return model.editingSnapshot.name == "NEW";
    }, 3000));
    // One request per slot, not per module: the four modules fill five slots. Counted after the
    // snapshot, which the refresh takes last.
    EXPECT_EQ (countReceived (rig.pedal, SysExTemplate::FxDisplayParamRequest), 5u);
}

TEST_F (EffectRepliesTest, DisplayItemsOfAUnit)
{
    editPatch ("P");
    model.setState (DeviceState::Connected);

    // The first number selects the target: 0 is the on/off state, 1 is ignored, and from 2 on it
    // is the item's place plus 2. Bit 0 of the second number tells a name from a value. The split
    // literal "\x18" "12" is needed because in "\x1812" the digits would be read as part of the
    // hex escape.
    rig.data.setDisplayItems (0, {
        { 2, 1, "Gain" },
        { 2, 0, "50" },
        { 3, 0b1011, "Tone" },
        { 4, 0, "\x18x12" },
        { 5, 0, "\x18" "12" },
        { 0, 0, "0" },
        { 1, 0, "ignored" },
        { 255, 0, "too far" },
        { 2, 0, "lost", 12 },
    });
    requestUnit (0);

    const auto display = model.getDisplayParams();
    // The last entry names unit 12, beyond the chain. It must neither lengthen the list nor
    // overwrite the "50" of unit 0.
    ASSERT_EQ (display.size(), 1u) << "unit 12 indexes nothing";
    const auto& items = display[0].items;
    // Numbers 2 to 5 fill places 0 to 3; 255 adds nothing.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].name, "Gain");
    EXPECT_EQ (items[0].valueText, "50");
    EXPECT_EQ (items[0].boldValue, 0);
    EXPECT_EQ (items[1].name, "Tone");
    // 0b1011 has bits 0, 1 and 3 set and bit 2 clear, which yields a name with the bold and pedal
    // marks on and the inverse mark off.
    EXPECT_EQ (items[1].boldValue, 1);
    EXPECT_EQ (items[1].inverseName, 0);
    EXPECT_EQ (items[1].pedalMark, 1);
    // A note byte, an x and digits: 0x18 is the code 24 and the 12 is the count. The value turns
    // bold although its flags are 0.
    EXPECT_EQ (items[2].noteCode, 24u);
    EXPECT_EQ (items[2].noteCount, 12);
    EXPECT_EQ (items[2].boldValue, 1);
    // Without the x, the three characters are packed into one code, the first in the highest
    // place, and the count stays 0.
    EXPECT_EQ (items[3].noteCode, (24u << 16) | ('1' << 8) | '2');
    EXPECT_EQ (items[3].noteCount, 0);
    EXPECT_EQ (model.copyEditingPatch()->modules[0].on, 0);
    EXPECT_EQ (listener.entries().back().argument, 0) << "told the editing patch's index";

    // The on/off state of a two-unit effect's second unit, and of a whole module.
    rig.data.setDisplayItems (2, { { 0, 0, "1" } });
    requestUnit (2);
    // The leading space is skipped and a number other than 0 counts as on, so " 7" is stored as 1.
    rig.data.setDisplayItems (3, { { 0, 0, " 7" } });
    requestUnit (3);
    const auto patch = model.copyEditingPatch();
    // Units 1 and 2 belong to the chorus, module 1. Unit 2 sets its second half and leaves the
    // module's own state alone.
    EXPECT_EQ (patch->modules[1].onSecondHalf, 1);
    EXPECT_EQ (patch->modules[1].on, 0);
    EXPECT_EQ (patch->modules[2].on, 1);
}

TEST_F (EffectRepliesTest, ASingleUnitsReplyIsToldAlsoWhenItHoldsNoItems)
{
    // After a switch or a value report the pages redraw the unit from this notice, whatever the
    // pedal's screen shows for it.
    editPatch ("P");
    model.setState (DeviceState::Connected);
    rig.data.setDisplayItems (1, {});
    // Stops the test if no notice came, since back() on an empty list is undefined behaviour.
    ASSERT_NO_FATAL_FAILURE (requestUnit (1));
    EXPECT_EQ (listener.entries().back().argument, 0);
    EXPECT_EQ (countReceived (rig.pedal, SysExTemplate::FxDisplayParamRequest), 1u);

    // The pedal's own switch report of a unit asks for that unit alone, and is told the same way.
    listener.clear();
    rig.patches.pushValue (0, 1, 0, 1);
    EXPECT_TRUE (listener.waitFor ("effectStatesChanged"));
    // The display items set above hold no on/off state for unit 1, so the 1 comes from the pushed
    // report.
    EXPECT_EQ (model.copyEditingPatch()->modules[1].on, 1);
}

TEST_F (EffectRepliesTest, ListenersKeepTheEditingPatchsIndexNotAPointerIntoTheTable)
{
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.patches = { parsed (editingImage ("A")), parsed (editingImage ("B")), parsed (editingImage ("C")) };
        // Not 0, so the index the listener is told can't be mistaken for a default.
        model.patchTable.editingIndex = 2;
    }
    model.setState (DeviceState::Connected);
    rig.data.setDisplayItems (0, { { 2, 0, "50" } });
    requestUnit (0);
    const auto told = listener.entries().back().argument;
    EXPECT_EQ (told, 2);

    // A page reads what it was told after the table was rebuilt (a reload replaces every entry).
    const std::scoped_lock lock (model.patchMutex);
    // All three entries are replaced, so a pointer kept from the notice would dangle, while index
    // 2 now finds "Z".
    model.patchTable.patches = { parsed (editingImage ("X")), parsed (editingImage ("Y")), parsed (editingImage ("Z")) };
    ASSERT_LT (told, 3);
    EXPECT_EQ (model.patchTable.patches[size_t (told)].name, "Z");
}

TEST_F (EffectRepliesTest, TheLooperUnitShowsItsState)
{
    editPatch ("P");
    model.setState (DeviceState::Connected);

    rig.data.setDisplayItems (4, { { 0, 0, "FADE OUT" } });
    requestUnit (4);
    // The list is indexed by unit and reaches as far as the unit asked for, so entry 4 exists
    // after this request.
    EXPECT_EQ (model.getDisplayParams().at (4).state, LooperState::fadeOut);

    rig.data.setDisplayItems (4, { { 0, 0, "FADE" } });
    requestUnit (4);
    EXPECT_EQ (model.getDisplayParams().at (4).state, LooperState::fadeOut) << "an unknown text leaves the state";
    // Unit 4 is module 3, as the chorus takes two units.
    EXPECT_EQ (model.copyEditingPatch()->modules[3].on, 0) << "a looper's text is no on/off state";
}

TEST_F (EffectRepliesTest, AllUnitsAreAskedForOneByOneWithoutNotification)
{
    model.setState (DeviceState::Connected);
    listener.clear();
    // Counted straight after the call, with no notice to wait for: the requests have gone out by
    // the time it returns.
    model.requestDisplayParams (TN::allUnits);
    EXPECT_EQ (countReceived (rig.pedal, SysExTemplate::FxDisplayParamRequest), 9u)
        << "without an editing patch, units 0 to 8";
    EXPECT_TRUE (listener.names().empty());

    model.setState (DeviceState::Disconnected);
    // Taken after the disconnect, so that only the two calls below could raise it.
    const auto sent = countReceived (rig.pedal, SysExTemplate::FxDisplayParamRequest);
    model.requestDisplayParams (TN::allUnits);
    model.requestDisplayParams (2);
    EXPECT_EQ (countReceived (rig.pedal, SysExTemplate::FxDisplayParamRequest), sent) << "only while connected";
}

// One thread reads as a page would while the test's thread keeps replacing the patch table and the
// display values.
TEST_F (EffectRepliesTest, PagesReadThePatchTableWhileRepliesChangeIt)
{
    editPatch ("P");
    model.setState (DeviceState::Connected);
    rig.data.setDisplayItems (0, { { 0, 0, "1" }, { 2, 0, "50" } });
    rig.data.setEditPatch (0, editingImage ("NEW"));

    // Atomic because one thread writes it while the other polls it.
    std::atomic<bool> done { false };
    std::thread page ([&]
    {
        while (! done.load())
        {
            {
                const std::scoped_lock lock (model.patchMutex); // as the pages read it
                // The pointer leads into the table and holds only under the lock, since a dump can
                // replace the entry as soon as the lock is released.
                if (const auto* patch = model.getEditingPatch())
                {
                    EXPECT_LE (patch->modules.size(), 9u);
                }
            }
            (void) model.getDisplayParams();
            // Gives the thread that applies the replies a chance to get the mutex in this tight
            // loop.
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 10; ++i)
    {
        // Don't wrap this in ASSERT_NO_FATAL_FAILURE: returning early would destroy a thread that
        // is still joinable, which calls std::terminate.
        requestUnit (0);
        run (CommandKey::FxEditPatchDump);
    }
    // Must come before join(), or the page thread would loop forever.
    done = true;
    page.join();
    EXPECT_EQ (model.copyEditingPatch()->name, "NEW");
}
