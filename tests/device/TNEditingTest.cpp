#include "PatchRepliesFixture.h"

#include "link/L7Numbers.h"
#include "sim/PedalImageEdits.h"

#include <array>
#include <atomic>
#include <future>
#include <set>
#include <utility>

namespace
{
    using namespace patch_replies;
    using testing_support::ampleWaitMs;

    // The unit of reports that belong to the whole patch instead of one effect slot. Under it the
    // tests below expect index 0 for the level, 1 for the window start, 2 for the tempo and 3 to 6
    // for the four switch places.
    constexpr uint8_t patchWide = TN::patchWideUnit;


    // The selection and refresh messages a select job sends, by template, in order.
    const std::vector<int> selectTemplates { SysExTemplate::DisableUi, SysExTemplate::PatchData, SysExTemplate::EnableUi,
                                             SysExTemplate::BankSelectMsb, SysExTemplate::BankSelectLsb,
                                             SysExTemplate::ProgramChange, SysExTemplate::FxEditPatchDumpRequest,
                                             SysExTemplate::FxDisplayParamRequest };

    // Adds the editing setup and a blocking form of the asynchronous selection to the replies
    // fixture. Module and slot numbers are not the same thing in these tests: modules 0 and 1 sit
    // at slots 0 and 1, but module 3 sits at slot 4.
    struct EditingTest : PatchRepliesTest
    {
        // The editing patch of editingImage in the model and in the pedal's edit buffer, the window
        // at 0..3, four effects on the pedal's screen.
        void edit (uint8_t perScreen = 4)
        {
            // Model and pedal have to start from the same patch, because the tests later compare
            // each of them with the same expected values.
            editPatch ("EDIT");
            rig.patches.setEditBuffer (editingImage ("EDIT"));
            model.effectsPerScreen = perScreen;
        }

        // The window is four consecutive slot numbers kept in patch values 8 to 11; value 8 is its
        // start.
        std::array<uint32_t, 4> window()
        {
            const auto p = patch (0);
            return { p.values[8], p.values[9], p.values[10], p.values[11] };
        }

        Bytes editBuffer() { return rig.patches.getEditBuffer(); }

        void connected() { model.setState (DeviceState::Connected); }

        // Chooses the patch for editing and waits (bounded) for the job's end; nothing when it did
        // not end.
        std::optional<bool> select (const DevicePatch& target, bool upload)
        {
            // Shared with the callback rather than kept on the stack: after a timeout this method
            // returns while the job may still call back, and the promise must still exist then.
            // The callback may run once at most, since a second set_value throws.
            auto done = std::make_shared<std::promise<bool>>();
            // The model gets a pointer to the caller's patch. A temporary passed as target lives
            // until this method has returned, so it covers the whole wait.
            model.SelectEditingPatch (&target, upload, [done] (bool ok) { done->set_value (ok); });
            auto result = done->get_future();
            if (result.wait_for (testing_support::ampleWait) != std::future_status::ready)
                return std::nullopt;
            return result.get();
        }
    };
}

// A report is unit, index, value. For an effect the unit is its slot and the index is the
// parameter plus 2, so module 3, parameter 1, value 77 becomes { 4, 3, 77 }. Slot 4 lies just past
// the window 0..3, so the start moves to 4 - 4 + 1 = 1 and that report must come before the edit.
// Slot 1 is still visible from there and needs no move.
TEST_F (EditingTest, AKnobOutsideTheWindowMovesItFirstOneInsideSendsTheEditAlone)
{
    edit();
    model.EditEffectParam (3, 1, 77); // the looper, slot 4
    model.EditEffectParam (1, 0, 5);  // the chorus, slot 1: inside the window 1..4
    flushQueue();

    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 1, 1 }, { 4, 3, 77 }, { 1, 2, 5 } }));
    EXPECT_EQ (window(), (std::array<uint32_t, 4> { 1, 2, 3, 4 }));
    // The pedal applied both to its edit buffer, and its echoes reached the model.
    EXPECT_EQ (PedalImageEdits::slotParam (editBuffer(), 4, 1), 77u);
    EXPECT_EQ (PedalImageEdits::slotParam (editBuffer(), 1, 0), 5u);
    EXPECT_EQ (PedalImageEdits::value (editBuffer(), 8), 1u);
    EXPECT_EQ (patch (0).modules[3].params[1], 77u);
}

// A slot past the window's end becomes the last one shown: start = slot - n + 1. A width of 7
// counts as 4, and so does 0, which gives the same start of 1 and not the 4 that a width of one
// gives. The last case edits module 0 at slot 0, which is already visible, so the start stays.
TEST_F (EditingTest, TheWindowRuleUsesTheScreenWidthClampedToOneToFour)
{
    struct Case
    {
        uint8_t perScreen;
        uint8_t module;
        uint32_t windowStart; // after the edit
    };
    // Slot 4 (module 3) from a window at 0: n = 4 gives 1, n = 2 gives 3, n = 1 gives 4.
    for (const auto& c : { Case { 0, 3, 1 }, Case { 7, 3, 1 }, Case { 2, 3, 3 }, Case { 1, 3, 4 }, Case { 1, 0, 0 } })
    {
        // Run for each case so that the window is back at 0; otherwise a case would start from
        // where the previous one left it.
        edit (c.perScreen);
        model.EditEffectParam (c.module, 0, 9);
        flushQueue();
        EXPECT_EQ (window()[0], c.windowStart) << int (c.perScreen) << " " << int (c.module);
    }
}

// Module 4 is the first index past the end. The empty list also shows that no window move goes out
// ahead of a rejected edit.
TEST_F (EditingTest, AnEditForAModuleOutsideTheChainSendsNothing)
{
    edit();
    model.EditEffectParam (4, 0, 1); // the patch has four modules
    flushQueue();
    EXPECT_TRUE (reportsReceived (rig.pedal).empty());
}

TEST_F (EditingTest, AFootSwitchSendsTheWindowAndItsPlaceAndThePedalReportsTheSlot)
{
    edit();
    model.PressEffectSwitch (4, 1); // the looper: the window moves to 1, the slot is its place 3
    model.PressEffectSwitch (4, 0);
    model.PressEffectSwitch (1, 2); // inside the window: its start is sent all the same
    flushQueue();

    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 1, 1 }, { patchWide, 6, 1 },
                                                                  { patchWide, 1, 1 }, { patchWide, 6, 0 },
                                                                  { patchWide, 1, 1 }, { patchWide, 3, 2 } }));
    EXPECT_FALSE (rig.patches.isSlotOn (4)) << "the looper's switch drives its looper; the patch keeps its switch";
    EXPECT_TRUE (rig.patches.isSlotOn (1));
    EXPECT_EQ (patch (0).modules[1].on, 1) << "the pedal's report of slot 1 reached the model";
}

// Switch indexes must stay within 3 to 6, because their neighbours mean other things: a slot one
// below the window start would come out as index 2, which is the tempo. Without an editing patch,
// slot 2 gives 3 + 2 = 5, and slots from 4 up have no place and send nothing.
TEST_F (EditingTest, AFootSwitchNeverSendsATempoOrAChainEdit)
{
    // No editing patch: the window starts at 0 and only its four places have switches.
    loadTable ({});
    for (const uint32_t slot : { 4u, 5u, 8u, 9u, 200u })
        model.PressEffectSwitch (slot, 1);
    model.PressEffectSwitch (2, 1);

    // A window start far off and a zero screen width from the pedal.
    edit (0);
    {
        const std::scoped_lock lock (model.patchMutex);
        // Slot 8 now lies before the window, so the window must start at the slot itself: start 8,
        // place 0, index 3. The formula for a slot past the end would give 8 - 4 + 1 = 5 instead.
        // Slot 9 is refused even though the window could be moved to it.
        model.patchTable.patches[0].values[8] = 15;
    }
    model.PressEffectSwitch (8, 1);
    model.PressEffectSwitch (9, 1);
    flushQueue();

    const auto reports = reportsReceived (rig.pedal);
    EXPECT_EQ (reports, (std::vector<Report> { { patchWide, 1, 0 }, { patchWide, 5, 1 },
                                               { patchWide, 1, 8 }, { patchWide, 3, 1 } }));
    for (const auto& report : reports)
        EXPECT_TRUE (report[1] == 1 || (report[1] >= 3 && report[1] <= 6)) << report[1];
}

// Level and tempo are compared with the stored value and skipped when equal; loopback goes out on
// each call. The expected list holds two equal loopback reports, so queued settings of this kind
// must not be merged either.
TEST_F (EditingTest, GlobalValuesAreStoredAndSentAsTheTypeSays)
{
    edit();
    using Type = TN::GlobalParamType;
    model.SetGlobalParam (Type::PatchLevel, 90);
    model.SetGlobalParam (Type::PatchLevel, 90); // unchanged: nothing
    // Sets the stored tempo directly, without a report, so that the next call finds its value
    // unchanged.
    model.tempo = 120;
    model.SetGlobalParam (Type::Tempo, 120);      // unchanged: nothing
    model.SetGlobalParam (Type::Tempo, 133);
    model.SetGlobalParam (Type::Loopback, 5);
    model.SetGlobalParam (Type::Loopback, 5);     // the settings are sent every time
    model.SetGlobalParam (Type::TunerCalibration, 3);
    model.SetGlobalParam (Type::TunerOutput, 1);
    model.SetGlobalParam (Type::RecordingGain, 12);
    // Numbers cast to the type that have no setting behind them here; they must add nothing to the
    // expected list.
    for (const uint32_t ignored : { 1u, 3u, 11u, 15u, 20u, 255u })
        model.SetGlobalParam (static_cast<Type> (ignored), 1);
    flushQueue();

    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { patchWide, 0, 90 }, { patchWide, 2, 133 },
                                                                  { patchWide, 19, 5 }, { patchWide, 19, 5 },
                                                                  { patchWide, 12, 3 }, { patchWide, 16, 1 },
                                                                  { patchWide, 18, 12 } }));
    EXPECT_EQ (patch (0).values[7], 90u);
    EXPECT_EQ (model.tempo.load(), 133);
    // The tuner output setting is the one stored in bypassMute.
    EXPECT_EQ (model.bypassMute.load(), 1);
    EXPECT_EQ (model.recordingGain.load(), 12);
    EXPECT_EQ (model.tunerCalibration.load(), 3);
    EXPECT_TRUE (listener.waitFor ("editingPatchValueChanged"));

    // The pedal keeps them: the level in the edit buffer, the rest in its global data.
    EXPECT_EQ (PedalImageEdits::value (editBuffer(), 7), 90u);
    // For both values checked here, the place in the global data is the report index minus 10:
    // loopback 19 is at 9 and calibration 12 is at 2.
    const auto globals = rig.data.getGlobalData();
    EXPECT_EQ (globals.tempo, 133);
    EXPECT_EQ (globals.values[9], 5) << "loopback";
    EXPECT_EQ (globals.values[2], 3) << "calibration";
}

// The level is stored in value 7 of the editing patch, whereas the tempo is a field of the model
// itself. With an empty table there is nowhere to keep a level, so it must not reach the pedal
// either.
TEST_F (EditingTest, PatchLevelWithoutAnEditingPatchIsIgnored)
{
    loadTable ({});
    model.SetGlobalParam (TN::GlobalParamType::PatchLevel, 50);
    flushQueue();
    EXPECT_TRUE (reportsReceived (rig.pedal).empty());
}

// Merging must compare both slot and parameter. Comparing the slot alone would lose { 0, 2, 1 },
// and comparing the parameter alone would mix up slots 0 and 1. In the same-knob pair the later
// value, 4, has to win.
TEST_F (EditingTest, QueuedKnobEditsOfOtherKnobsNeverMergeTheSameKnobMay)
{
    edit();
    // The worker is held by a request the pedal never answers, so that every edit is still queued.
    rig.pedal.addExchange (SysExTemplate::FxGlobalDataRequest, [] (const SysExMessage&) { return SimulatedPedal::Replies {}; });
    CommandRequest hold;
    hold.code = CommandKey::FxGlobalData;
    hold.timeoutMs = ampleWaitMs;
    model.enqueue (hold);
    // Wait until the request has reached the pedal: from then on the worker is busy waiting for an
    // answer, and the edits below pile up behind it.
    ASSERT_TRUE (rig.pedal.waitForReceivedCount (1, ampleWaitMs));

    model.EditEffectParam (0, 0, 1);
    model.EditEffectParam (0, 1, 2); // same slot, another parameter
    model.EditEffectParam (1, 1, 3); // another slot
    model.EditEffectParam (1, 1, 4); // the same knob again: may replace the one before
    // Ends the held request, so the worker goes on to the queued edits without sitting out the
    // long timeout.
    model.getCommandManager().abortCurrent();
    flushQueue();

    EXPECT_EQ (reportsReceived (rig.pedal), (std::vector<Report> { { 0, 2, 1 }, { 0, 3, 2 }, { 1, 3, 4 } }));
}

// Choosing the current patch is finished before the call returns: listener and callback are both
// checked ahead of the flush. That is also why the callback can write to a local variable.
TEST_F (EditingTest, ChoosingThePatchBeingEditedOnlyTellsTheListenersHere)
{
    edit();
    const auto same = patch (0);
    std::optional<bool> result;
    model.SelectEditingPatch (&same, false, [&result] (bool ok) { result = ok; });
    EXPECT_EQ (notifiedHere ("editingPatchChanged").size(), 1u);
    EXPECT_EQ (result, true);
    flushQueue();
    EXPECT_TRUE (receivedTemplates (rig.pedal, selectTemplates).empty());
}

// A patch number is sent as a group and a position, so a table of 13 is needed to get past the
// first ten: 12 / 10 = 1 goes out as the bank LSB and 12 % 10 = 2 as the program, with the MSB at
// 0.
TEST_F (EditingTest, ASelectionSendsBankGroupProgramThenReadsTheEditBufferAndItsDisplayValues)
{
    std::vector<Bytes> images;
    for (int i = 0; i < 13; ++i)
        images.push_back (simpleImage ("P" + std::to_string (i)));
    loadTable (images);
    connected();

    EXPECT_EQ (select (patch (12), false), true);

    using T = SysExTemplate::Number;
    const auto sent = receivedTemplates (rig.pedal, selectTemplates);
    // The iterator arithmetic below would run past the end of a shorter list, so the test has to
    // stop here in that case.
    ASSERT_GE (sent.size(), 5u);
    EXPECT_EQ (std::vector<int> (sent.begin(), sent.begin() + 3),
               (std::vector<int> { T::BankSelectMsb, T::BankSelectLsb, T::ProgramChange }));
    // The edit buffer is read, and display values are asked for after it (the pedal's echo of the
    // selection also refreshes them, side by side).
    const auto dump = std::find (sent.begin(), sent.end(), T::FxEditPatchDumpRequest);
    ASSERT_NE (dump, sent.end());
    EXPECT_NE (std::find (dump, sent.end(), T::FxDisplayParamRequest), sent.end());
    // Patch 12 with ten patches a group: group 1, position 2.
    const auto messages = rig.pedal.getReceivedMessages();
    ASSERT_GE (messages.size(), 3u);
    EXPECT_EQ (messages[0].getControllerValue(), 0);
    EXPECT_EQ (messages[1].getControllerValue(), 1);
    EXPECT_EQ (messages[2].getProgramChangeNumber(), 2);
    {
        const std::scoped_lock lock (model.patchMutex);
        EXPECT_EQ (model.patchTable.editingIndex, 12u);
    }
    EXPECT_EQ (notifiedHere ("editingPatchChanged").size(), 0u) << "told on the job's thread";
    EXPECT_TRUE (listener.waitFor ("editingPatchChanged"));
}

// The upload must come from the patch handed in, not from the table: entry 0 is marked as modified
// and would be picked by a search for pending changes. The data goes out between disabling and
// enabling the pedal's UI, and the program selection follows.
TEST_F (EditingTest, AnUploadSendsExactlyThePatchBeingSelectedIntoTheEditBuffer)
{
    loadTable ({ simpleImage ("A"), simpleImage ("B"), simpleImage ("C") });
    {
        // Another entry waits to be written: it is not the one uploaded.
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.patches[0].modified = 1;
    }
    connected();

    // The patch comes from a list of its own (as a clip insertion's copy does), for place 1.
    EXPECT_EQ (select (parsed (simpleImage ("NEW", chorus), 1), true), true);

    using T = SysExTemplate::Number;
    const auto sent = receivedTemplates (rig.pedal, selectTemplates);
    ASSERT_GE (sent.size(), 7u);
    EXPECT_EQ (std::vector<int> (sent.begin(), sent.begin() + 6),
               (std::vector<int> { T::DisableUi, T::PatchData, T::EnableUi, T::BankSelectMsb, T::BankSelectLsb,
                                   T::ProgramChange }));
    // The search starts after the program change, so a dump request sent earlier would not satisfy
    // it.
    EXPECT_NE (std::find (sent.begin() + 6, sent.end(), T::FxEditPatchDumpRequest), sent.end());
    auto expected = simpleImage ("NEW", chorus);
    // The pedal's buffer holds a full transfer chunk, so the shorter image is compared after
    // filling it up with zeros.
    expected.resize (PedalPatchData::Layout {}.transferChunkSize, 0);
    EXPECT_EQ (rig.patches.getEditBuffer(), expected);
    // An upload touches the edit buffer alone; no stored patch of the pedal may be written.
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty());

    const auto edited = patch (1);
    EXPECT_EQ (edited.name, "NEW") << "the editing patch is read back from the pedal's edit buffer";
    EXPECT_EQ (patch (0).modified, 1) << "the entry waiting to be written is left alone";
}

// The editing index may move only once the selection has succeeded, or the model would show a
// patch the pedal has not switched to. Listeners are still told, so they can go back to the old
// patch.
TEST_F (EditingTest, AFailedSelectionKeepsTheEditingIndexAndStillTellsTheListeners)
{
    loadTable ({ simpleImage ("A"), simpleImage ("B") });
    connected();
    // The pedal does not answer the program change; the run is cut short.
    TN& m = model;
    // Aborting from inside the pedal's handler hits the run exactly at the program change, after
    // both bank messages, with no answer to follow.
    rig.pedal.addExchange (SysExTemplate::ProgramChange, [&m] (const SysExMessage&)
    {
        m.getCommandManager().abortCurrent();
        return SimulatedPedal::Replies {};
    });

    // The expected value is false and not an empty optional: the job must report its failure, not
    // just fail to end.
    EXPECT_EQ (select (patch (1), false), false);
    EXPECT_TRUE (listener.waitFor ("editingPatchChanged"));
    const std::scoped_lock lock (model.patchMutex);
    EXPECT_EQ (model.patchTable.editingIndex, 0u);
}

// The table has places 0 and 1, and the target claims 7. Either outcome of the job is accepted as
// long as it ends; what matters is that the index does not point outside the table.
TEST_F (EditingTest, APatchNumberOutsideTheTableNeverBecomesTheEditingIndex)
{
    loadTable ({ simpleImage ("A"), simpleImage ("B") });
    connected();
    ASSERT_TRUE (select (parsed (simpleImage ("X"), 7), false).has_value());
    const std::scoped_lock lock (model.patchMutex);
    EXPECT_EQ (model.patchTable.editingIndex, 0u);
}

// Each round builds its own rig, because Disconnect empties the table. The callback must run even
// when the job is cut off, otherwise a caller would wait forever; its result is ignored since
// either is possible. Rounds 0 and 2 upload, round 1 does not.
TEST (EditingDisconnectTest, ASelectionFollowedAtOnceByADisconnectEndsCleanly)
{
    for (int round = 0; round < 3; ++round)
    {
        testing_support::DeviceModelRig rig;
        auto& model = *rig.model;
        {
            const std::scoped_lock lock (model.patchMutex);
            defaultLayout (model.patchTable);
            for (uint32_t i = 0; i < 3; ++i)
                model.patchTable.patches.push_back (parsed (simpleImage ("S" + std::to_string (i)), i));
        }
        rig.patches.setPatches ({ simpleImage ("S0"), simpleImage ("S1"), simpleImage ("S2") });
        model.setState (DeviceState::Connected);

        std::promise<void> done;
        const auto target = parsed (simpleImage ("S2"), 2);
        model.SelectEditingPatch (&target, round % 2 == 0, [&done] (bool) { done.set_value(); });
        model.Disconnect();
        // Waiting here also keeps the promise alive until the callback, which refers to it, has
        // used it.
        ASSERT_EQ (done.get_future().wait_for (testing_support::ampleWait), std::future_status::ready);
        const std::scoped_lock lock (model.patchMutex);
        EXPECT_TRUE (model.patchTable.patches.empty());
    }
}

// Sending needs an image, a chunk size, and an image no longer than that chunk. When one of these
// is not met, nothing is sent; for the two refused images the selected number must also keep its
// initial 0xFFFFFFFF.
TEST_F (EditingTest, LoadingAPatchIntoTheEditBufferSendsItsPackedImageOrNothing)
{
    loadTable ({ simpleImage ("A"), simpleImage ("B") });
    DevicePatch noImage;
    noImage.number = 1;
    model.SelectPatch (&noImage);
    auto tooLong = parsed (simpleImage ("LONG"), 1);
    {
        auto bytes = simpleImage ("LONG");
        // One byte over the limit, the smallest size that has to be refused.
        bytes.resize (PedalPatchData::Layout {}.transferChunkSize + 1, 0);
        tooLong.image = std::make_shared<const juce::MemoryBlock> (bytes.data(), bytes.size());
    }
    model.SelectPatch (&tooLong);
    flushQueue();
    EXPECT_TRUE (receivedOf (rig.pedal, SysExTemplate::PatchSelect).empty());
    EXPECT_EQ (model.selectedPatchNumber.load(), 0xFFFFFFFFu);

    const auto second = patch (1);
    model.SelectPatch (&second);
    flushQueue();
    ASSERT_EQ (receivedOf (rig.pedal, SysExTemplate::PatchSelect).size(), 1u);
    auto expected = simpleImage ("B");
    expected.resize (PedalPatchData::Layout {}.transferChunkSize, 0);
    EXPECT_EQ (rig.patches.getEditBuffer(), expected);
    EXPECT_EQ (model.selectedPatchNumber.load(), 1u);

    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.transferChunkSize = 0;
    }
    model.SelectPatch (&second);
    flushQueue();
    // The count covers the whole test, so it stays at 1 from the accepted selection above.
    EXPECT_EQ (receivedOf (rig.pedal, SysExTemplate::PatchSelect).size(), 1u) << "no chunk size: nothing sent";
}

// The edited name acts as a marker: it must survive the first two discards and give way to the
// snapshot's name in the third.
TEST_F (EditingTest, DiscardingRestoresOnlyASnapshotOfTheSamePatchWithAnImage)
{
    loadTable ({ simpleImage ("A"), simpleImage ("B") });
    const auto setName = [this] (const char* name)
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.patches[0].name = name;
    };
    const auto setSnapshot = [this] (DevicePatch snapshot)
    {
        // The snapshot has a mutex of its own, apart from the one for the table. Both helpers
        // release theirs on return, so discardEditingChanges runs with neither held by this
        // thread.
        const std::scoped_lock lock (model.snapshotMutex);
        model.editingSnapshot = std::move (snapshot);
    };

    setSnapshot (patch (1)); // another patch
    setName ("EDITED");
    model.discardEditingChanges();
    EXPECT_EQ (patch (0).name, "EDITED");

    DevicePatch noImage;
    setSnapshot (noImage); // patch 0 without an image (as after a disconnect)
    model.discardEditingChanges();
    EXPECT_EQ (patch (0).name, "EDITED");

    setSnapshot (parsed (simpleImage ("A"), 0));
    model.discardEditingChanges();
    EXPECT_EQ (patch (0).name, "A");
}

TEST_F (EditingTest, TheTunerModeIsEchoedAndItsDataMovesUntilItIsLeft)
{
    loadTable ({ simpleImage ("A") });
    model.SetTuner (2); // nothing
    model.SetTuner (0);
    flushQueue();
    EXPECT_TRUE (listener.waitFor ("tunerStateChanged"));
    EXPECT_TRUE (rig.data.isTunerActive());

    // While the tuner is on, the pedal's readings move: the model holds one after another, each a
    // note (or none) and a deviation in range.
    std::set<std::pair<int, int>> seen;
    bool inRange = true;
    EXPECT_TRUE (testing_support::waitUntil ([&]
    {
        const int note = model.tunerNote.load(), deviation = model.tunerDeviation.load();
        inRange = inRange && note <= PedalTunerSweep::noNote && deviation <= PedalTunerSweep::maxDeviation;
        seen.insert ({ note, deviation });
        return seen.size() >= 4;
    }));
    EXPECT_TRUE (inRange);

    model.SetTuner (1);
    flushQueue();
    EXPECT_FALSE (rig.data.isTunerActive());
    EXPECT_EQ (receivedOf (rig.pedal, SysExTemplate::EnterTuner).size(), 1u);
    EXPECT_EQ (receivedOf (rig.pedal, SysExTemplate::LeaveTuner).size(), 1u);

    // Entry and exit are told as their echoes arrive, on the model's broadcast thread: the flush
    // can end before the last of them is told.
    const auto modes = [this]
    {
        std::vector<int64_t> told;
        for (const auto& entry : listener.entries())
            if (entry.name == "tunerStateChanged" && entry.argument != TunerState::dataChanged)
                told.push_back (entry.argument);
        return told;
    };
    EXPECT_TRUE (testing_support::waitUntil ([&] { return modes().size() >= 2; }));
    EXPECT_EQ (modes(), (std::vector<int64_t> { TunerState::entered, TunerState::left }));

    // The readings ended before the echo of the exit went out: the model holds the last, and no
    // reading follows another exchange.
    EXPECT_FALSE (rig.tuner.isRunning());
    const auto count = rig.tuner.getReadingCount();
    const auto last = rig.tuner.getLastReading();
    EXPECT_EQ (model.tunerNote.load(), last.note);
    EXPECT_EQ (model.tunerDeviation.load(), last.deviation);
    model.SetTuner (1);
    flushQueue();
    EXPECT_TRUE (testing_support::waitUntil ([&] { return modes().size() >= 3; }));
    EXPECT_EQ (rig.tuner.getReadingCount(), count);
    EXPECT_EQ (model.tunerNote.load(), last.note);
    EXPECT_EQ (model.tunerDeviation.load(), last.deviation);
}

// A character's index counts from byte 26 of the image: index 0 lands in byte 26 and index 4 in
// byte 30. "EDIT" fills indexes 0 to 3, so index 4 is just past the current name. Both values of
// the last argument must reach the pedal.
TEST_F (EditingTest, NameCharactersFromThePedalsEditBufferAreTheOnesSent)
{
    edit();
    model.sendPatchValue (TN::nameUnit, 0, 'Z', false);
    model.sendPatchValue (TN::nameUnit, 4, 'Q', true);
    flushQueue();
    const auto buffer = editBuffer();
    EXPECT_EQ (buffer[26], 'Z');
    EXPECT_EQ (buffer[30], 'Q');
    EXPECT_EQ (patch (0).name.substr (0, 1), "Z");
}
