/*
 * Tests storing the edited patch on the pedal and deciding whether there are unsaved edits. Save
 * with SaveWrite turns a patch number into bank, group and position, sends the request and, once
 * the pedal confirms, the table and the editing index follow. The second half compares the editing
 * patch with the snapshot taken when editing began: tests first enter the editor, then change the
 * patch directly or through the pedal, and ask hasUnsavedChanges. Since replies and refresh jobs
 * run on other threads, those tests wait for the effect of a message before they judge the answer.
 */
#include "PatchRepliesFixture.h"

#include "link/L7Numbers.h"
#include "sim/PedalImageEdits.h"
#include "support/MessageLoop.h"

#include <chrono>
#include <thread>

namespace
{
    using namespace patch_replies;
    using SaveCommand = TN::SaveCommand;

    std::vector<Bytes> namedImages (size_t count)
    {
        std::vector<Bytes> images;
        for (size_t i = 0; i < count; ++i)
            images.push_back (simpleImage ("P" + std::to_string (i)));
        return images;
    }

    struct SaveTest : PatchRepliesTest
    {
        // Sets the index without a check, so a test can also point it past the end of the table.
        void setEditingIndex (uint32_t index)
        {
            const std::scoped_lock lock (model.patchMutex);
            model.patchTable.editingIndex = index;
        }

        uint32_t editingIndex()
        {
            const std::scoped_lock lock (model.patchMutex);
            return model.patchTable.editingIndex;
        }

        // The bank, group and position of each "Patch Save" the pedal received.
        std::vector<std::array<uint32_t, 3>> savedPlaces()
        {
            // Bank, group and position are pairs of seven-bit bytes starting at byte 5, so the
            // position ends at byte 10. A message that is too short leaves the places it lacks at
            // 0.
            std::vector<std::array<uint32_t, 3>> places;
            for (const auto& message : receivedOf (rig.pedal, SysExTemplate::PatchSave))
            {
                const auto& body = message.getBytes();
                std::array<uint32_t, 3> place {};
                for (size_t i = 0; i < place.size() && 5 + 2 * i + 1 < body.size(); ++i)
                    place[i] = decodeUINT16_L7 (body.data() + 5 + 2 * i);
                places.push_back (place);
            }
            return places;
        }
    };
}

// Index -1 means the editing patch. With ten patches to a group, 12 gives group 1 and position 2.
TEST_F (SaveTest, SavingStoresTheEditBufferIntoTheEditingPatchsPlaceAndReportsTheConfirmation)
{
    loadTable (namedImages (15));
    setEditingIndex (12);
    const auto edited = simpleImage ("EDITED", chorus);
    rig.patches.setEditBuffer (edited);

    EXPECT_TRUE (model.Save (SaveCommand::SaveWrite, -1));

    EXPECT_EQ (savedPlaces(), (std::vector<std::array<uint32_t, 3>> { { 0, 1, 2 } })) << "patch 12: bank 0, group 1, position 2";
    // The pedal's own storage is compared first and the table after it: the table is right only if
    // it follows what was really stored. Patch 11 guards against a place that is off by one.
    EXPECT_EQ (rig.patches.getPatch (12), edited);
    EXPECT_EQ (rig.patches.getPatch (11), simpleImage ("P11"));
    EXPECT_EQ (patch (12).name, "EDITED") << "the table holds what the pedal stored";
    EXPECT_EQ (patch (12).effectIds, (std::vector<uint32_t> { chorus }));
    EXPECT_EQ (editingIndex(), 12u);
}

// An index of 0 or more names the target itself, and the editing index moves there once the save
// is confirmed.
TEST_F (SaveTest, SavingIntoAnotherPlaceSelectsThatPlace)
{
    loadTable (namedImages (8));
    rig.patches.setEditBuffer (simpleImage ("COPY", delay));

    EXPECT_TRUE (model.Save (SaveCommand::SaveWrite, 5));
    EXPECT_EQ (savedPlaces(), (std::vector<std::array<uint32_t, 3>> { { 0, 0, 5 } }));
    EXPECT_EQ (patch (5).name, "COPY");
    EXPECT_EQ (patch (0).name, "P0") << "the place edited before keeps its patch";
    EXPECT_EQ (editingIndex(), 5u);
}

// In these cases no valid place can be worked out. Save has to refuse before sending, since a
// place left at 0, 0, 0 would mean overwriting patch 0.
TEST_F (SaveTest, ANumberWithoutAPlaceSendsNothing)
{
    struct Case
    {
        const char* what;
        int index;
        uint32_t editing;
        uint16_t patchesPerGroup;
    };
    // The table holds numbers 0 to 7, so 8 is the first one past it, both as an argument and as
    // the editing index reached through -1.
    const Case cases[] = {
        { "an index past the table", 8, 0, 10 },
        { "a negative index other than -1", -2, 0, 10 },
        { "the editing index past the table", -1, 8, 10 },
        { "a layout without groups", 3, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loads the table anew in each round, which undoes the index and the layout set by the
        // round before.
        loadTable (namedImages (8));
        setEditingIndex (c.editing);
        {
            const std::scoped_lock lock (model.patchMutex);
            model.patchTable.patchesPerGroup = c.patchesPerGroup;
        }
        LogCapture log;

        EXPECT_FALSE (model.Save (SaveCommand::SaveWrite, c.index));
        flushQueue();
        EXPECT_TRUE (savedPlaces().empty()) << "patch 0 is never saved over in its place";
        // The log names the index as it was passed: the row with the editing index 8 logs -1.
        EXPECT_TRUE (log.contains ("ERROR saving patch " + std::to_string (c.index) + ": the pedal has no such place"));
        EXPECT_EQ (rig.patches.getPatch (0), simpleImage ("P0"));
    }
}

// SaveEnd with -1 succeeds without reading anything back, unlike SaveEnd with a patch number in
// the next test. A value outside the known commands is refused.
TEST_F (SaveTest, TheOtherCommandsAskNothingOfThePedalUntilTheEnd)
{
    loadTable (namedImages (3));
    EXPECT_TRUE (model.Save (SaveCommand::SaveBegin, 2));
    EXPECT_TRUE (model.Save (SaveCommand::SaveEnd, -1));
    EXPECT_FALSE (model.Save (static_cast<SaveCommand> (3), 2));
    flushQueue();
    // Looks for both requests that a save can lead to, the store and the read of the edit buffer.
    EXPECT_EQ (receivedTemplates (rig.pedal, { SysExTemplate::PatchSave, SysExTemplate::FxEditPatchDumpRequest }),
               std::vector<int> {});
    EXPECT_TRUE (listener.entries().empty());
}

TEST_F (SaveTest, TheEndOfASaveReadsTheEditBufferAndTellsThePagesInOrder)
{
    loadTable (namedImages (3));
    rig.patches.setEditBuffer (simpleImage ("BUFFER", chorus));

    EXPECT_TRUE (model.Save (SaveCommand::SaveEnd, 0));

    EXPECT_EQ (receivedTemplates (rig.pedal, { SysExTemplate::FxEditPatchDumpRequest }),
               std::vector<int> { SysExTemplate::FxEditPatchDumpRequest });
    // No store was asked for here; the name comes from reading the edit buffer into the table.
    EXPECT_EQ (patch (0).name, "BUFFER");
    EXPECT_EQ (notifiedHere ("editingPatchChanged").size(), 1u);
    const auto entries = listener.entries();
    // Finds the first entry of that name told on this thread. The entries are a copy, so the
    // positions stay valid and can be compared for order.
    const auto first = [&] (const std::string& name)
    {
        return std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.name == name && e.thread == std::this_thread::get_id(); });
    };
    ASSERT_NE (first ("deviceContentsChanged"), entries.end());
    // A missing editingPatchChanged would give end(), which is not before the other entry, so this
    // check fails then too.
    EXPECT_LT (first ("editingPatchChanged"), first ("deviceContentsChanged"));
}

// ---- Unsaved edits ---------------------------------------------------------------------------

namespace
{
    // The base for the tests of hasUnsavedChanges. They start in the editor with a patch equal to
    // its snapshot, so a later difference comes from the test's own edit.
    struct UnsavedChangesTest : SaveTest
    {
        // Two patches; the first is edited in the editor, with its snapshot taken.
        void enterEditor (const std::string& name = "EDIT")
        {
            // The snapshot has to come after the load: taken earlier, it would not be that of this
            // patch.
            loadTable ({ editingImage (name), simpleImage ("OTHER") });
            model.editorActive = true;
            model.snapshotEditingPatch();
        }

        // Changes the table alone, with no message to the pedal and no notification, so the
        // comparison is tested by itself.
        void change (const std::function<void (DevicePatch&)>& edit)
        {
            const std::scoped_lock lock (model.patchMutex);
            edit (model.patchTable.patches.at (0));
        }

        bool waitUntil (const std::function<bool()>& condition)
        {
            return testing_support::runMessageLoopUntil (condition, testing_support::ampleWaitMs);
        }

        // Whether the edits count once the reply that brought them has been read.
        bool unsavedOnceRead()
        {
            return waitUntil ([&] { return model.hasUnsavedChanges(); });
        }
    };
}

// Of the window's slots only the start, values[8], counts; the ones after it, such as values[9],
// do not. The comment does not count either.
TEST_F (UnsavedChangesTest, EachKindOfEditCountsAndTheCommentDoesNot)
{
    struct Case
    {
        const char* what;
        std::function<void (DevicePatch&)> edit;
        bool unsaved;
    };
    const Case cases[] = {
        { "nothing", [] (DevicePatch&) {}, false },
        { "the comment", [] (DevicePatch& p) { p.comment = "another comment"; }, false },
        { "the display window's further slots", [] (DevicePatch& p) { p.values[9] = 7; }, false },
        { "the name", [] (DevicePatch& p) { p.name = "EDIT2"; }, true },
        { "a switch", [] (DevicePatch& p) { p.modules[1].on ^= 1; }, true },
        { "a second half's switch", [] (DevicePatch& p) { p.modules[1].onSecondHalf ^= 1; }, true },
        { "a parameter", [] (DevicePatch& p) { p.modules[2].params[4] += 1; }, true },
        { "the chain", [] (DevicePatch& p) { p.effectIds[3] = chorus; }, true },
        { "a module less", [] (DevicePatch& p) { p.modules.pop_back(); }, true },
        { "the level", [] (DevicePatch& p) { p.values[7] = 12; }, true },
        { "the window start", [] (DevicePatch& p) { p.values[8] = 3; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts each round with a fresh patch and snapshot; otherwise the edit of one row would
        // still count in the next.
        enterEditor();
        change (c.edit);
        EXPECT_EQ (model.hasUnsavedChanges(), c.unsaved);
    }
}

TEST_F (UnsavedChangesTest, APushedParameterChangeIsAnUnsavedEdit)
{
    enterEditor();
    EXPECT_FALSE (model.hasUnsavedChanges());

    rig.patches.pushValue (0, 0, 2, 42);
    ASSERT_TRUE (waitUntil ([&] { return patch (0).modules[0].params[0] == 42; }));
    EXPECT_TRUE (unsavedOnceRead());
}

// An empty name must not be taken for a missing snapshot. What makes a snapshot missing is that it
// has no image.
TEST_F (UnsavedChangesTest, APatchWithAnEmptyNameStillShowsItsEdits)
{
    enterEditor ("");
    rig.patches.pushValue (0, 0, 2, 42);
    ASSERT_TRUE (waitUntil ([&] { return patch (0).modules[0].params[0] == 42; }));
    EXPECT_TRUE (unsavedOnceRead());
}

// The index moves to patch 1 before the snapshot does. In between, the two belong to different
// patches, and comparing them would report edits that nobody made.
TEST_F (UnsavedChangesTest, AnotherPatchSelectedOnThePedalIsNeverComparedWithTheOldSnapshot)
{
    enterEditor();
    rig.patches.pushSelection (1);
    ASSERT_TRUE (waitUntil ([&] { return editingIndex() == 1u; }));
    EXPECT_FALSE (model.hasUnsavedChanges()) << "the snapshot is still that of patch 0";

    // The selection's job takes the new patch's snapshot; an edit of it then counts.
    ASSERT_TRUE (waitUntil ([&]
    {
        // The snapshot's number tells which patch it belongs to, and so when the new one has been
        // taken.
        const std::scoped_lock lock (model.snapshotMutex);
        return model.editingSnapshot.number == 1u;
    }));
    EXPECT_FALSE (model.hasUnsavedChanges());
    rig.patches.pushValue (0, 0, 2, 9);
    ASSERT_TRUE (waitUntil ([&] { return patch (1).modules[0].params[0] == 9; }));
    EXPECT_TRUE (unsavedOnceRead());
}

// The refresh after a dump of the edit buffer, or after a selection on the pedal, takes its snapshot
// once the display values have come: a value report read meanwhile is an edit, not part of the
// patch as stored.
TEST_F (UnsavedChangesTest, AnEditReportedWhileARefreshRunsStaysUnsaved)
{
    struct Case
    {
        const char* what;
        std::function<void()> trigger;
        uint32_t edited;
    };
    // The two rows reach the refresh by different ways: the dump keeps patch 0 as the editing one,
    // the selection moves to patch 1.
    const Case cases[] = {
        { "a dump of the edit buffer", [this]
          {
              // The dump holds the same image that was loaded, so the value reported later is the
              // one thing that can make the patch differ.
              auto dump = matched (CommandKey::FxEditPatchDump, PedalDeviceData::editPatchDump (1, editingImage ("EDIT")));
              EXPECT_TRUE (model.fxCommandReceived (dump, true));
          }, 0 },
        { "another patch selected on the pedal", [this] { rig.patches.pushSelection (1); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        enterEditor();
        model.setState (DeviceState::Connected);
        // The pedal holds its display answers until the report has been read.
        const auto release = std::make_shared<std::atomic<bool>> (false);
        rig.pedal.addExchange (SysExTemplate::FxDisplayParamRequest, [release] (const SysExMessage& request)
        {
            // Holds back the answer and so keeps the refresh waiting in the middle, with its
            // snapshot still to come.
            testing_support::waitUntil ([&] { return release->load(); });
            return SimulatedPedal::Replies { PedalDeviceData::displayReply (request.getByte (5), {}) };
        });
        // The pedal's list keeps the requests of the earlier round, so a new one is recognized by
        // the count going up.
        const auto asked = receivedOf (rig.pedal, SysExTemplate::FxDisplayParamRequest).size();

        c.trigger();
        // Once a display request is out, the refresh is known to be running. A report sent before
        // that could fall ahead of the dump or the selection.
        ASSERT_TRUE (waitUntil ([&] { return receivedOf (rig.pedal, SysExTemplate::FxDisplayParamRequest).size() > asked; }));
        ASSERT_EQ (editingIndex(), c.edited);
        // Handed over on this thread, because the pedal is busy holding its answer and could not
        // send the report itself.
        auto report = matched (CommandKey::PatchParamChangeListen, PedalPatchData::valueReport (0, 0, 2, 42));
        EXPECT_TRUE (model.patchCommandReceived (report, true));
        ASSERT_EQ (patch (c.edited).modules[0].params[0], 42u);
        release->store (true);
        // With no refresh job left the snapshot has been taken. A snapshot that included the 42
        // would make the patch look unchanged.
        ASSERT_TRUE (waitUntil ([&] { return model.runningRefreshJobCount() == 0; }));
        EXPECT_TRUE (model.hasUnsavedChanges());
    }
}

TEST_F (UnsavedChangesTest, NothingCountsOutsideTheEditorOrWithoutASnapshot)
{
    enterEditor();
    change ([] (DevicePatch& p) { p.name = "CHANGED"; });
    // Shows that the edit counts to begin with, so that the two checks below fail for their own
    // reason.
    ASSERT_TRUE (model.hasUnsavedChanges());

    model.editorActive = false;
    EXPECT_FALSE (model.hasUnsavedChanges());
    // Back in the editor, so that the next answer depends on the snapshot alone.
    model.editorActive = true;

    {
        const std::scoped_lock lock (model.snapshotMutex);
        // A default patch has no image, which stands for no snapshot taken.
        model.editingSnapshot = DevicePatch();
    }
    EXPECT_FALSE (model.hasUnsavedChanges()) << "a snapshot without an image is none";
}

// The changed name keeps the patch different from its snapshot whatever value the knob has. Each
// answer must then be yes, also when it falls in the middle of applying a report.
TEST_F (UnsavedChangesTest, EditsCountWhileThePedalsReportsAreBeingApplied)
{
    enterEditor();
    change ([] (DevicePatch& p) { p.name = "CHANGED"; });

    // A stream of knob reports from the pedal, asked about all the while.
    constexpr uint32_t reports = 300;
    std::thread pedal ([this]
    {
        for (uint32_t v = 1; v <= reports; ++v)
            rig.patches.pushValue (0, 0, 2, v);
    });
    size_t asked = 0, unsaved = 0;
    const auto applied = [this] { return patch (0).modules[0].params[0] == reports; };
    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    // Asks without a pause, to meet as many moments of the updates as possible. The deadline ends
    // the loop if the last value does not arrive.
    while (! applied() && std::chrono::steady_clock::now() < deadline)
    {
        ++asked;
        unsaved += model.hasUnsavedChanges() ? 1 : 0;
    }
    // Joined before the checks, so that no report is still being pushed while they run.
    pedal.join();
    EXPECT_TRUE (applied());
    // One single wrong answer makes the two counts differ.
    EXPECT_EQ (unsaved, asked);
}

TEST_F (SaveTest, ASaveThePedalDoesNotConfirmIsReportedAsFailed)
{
    loadTable (namedImages (3));
    PedalFault fault;
    fault.kind = PedalFaultKind::noReply;
    fault.requestTemplate = SysExTemplate::PatchSave;
    rig.pedal.setFault (fault);

    // The pedal receives the request but stays silent, so Save returns false when the wait runs
    // out.
    EXPECT_FALSE (model.Save (SaveCommand::SaveWrite, 1)) << "after the request's time-out";
    // One request in total: the save is not sent a second time. The index also stays at 0 and does
    // not move to the unconfirmed place 1.
    EXPECT_EQ (savedPlaces().size(), 1u);
    EXPECT_EQ (editingIndex(), 0u);
}

// Goes the whole way: a parameter and a new name are sent to the pedal, both count as unsaved, the
// save stores them, and the snapshot catches up.
TEST_F (UnsavedChangesTest, EditsSentToThePedalAreSavedIntoTheEditingPlaceAndAreNoLongerUnsaved)
{
    enterEditor();
    // The pedal edits its own buffer, so this has to start out as the same patch the table holds.
    rig.patches.setEditBuffer (editingImage ("EDIT"));

    // Here the parameter is counted from 0 and reaches params[0], while a report carries the same
    // one as param 2.
    model.EditEffectParam (0, 0, 42);
    ASSERT_TRUE (waitUntil ([&] { return patch (0).modules[0].params[0] == 42; })) << "the pedal's echo";
    // WritePatch gets a renamed copy, taken after the echo so that it contains the 42 as well.
    auto renamed = patch (0);
    renamed.name = "RENAMED";
    ASSERT_TRUE (model.WritePatch (&renamed, true, false));
    EXPECT_TRUE (unsavedOnceRead());

    ASSERT_TRUE (model.Save (SaveCommand::SaveWrite, -1));

    // Read back with the pedal's own image code.
    const auto stored = rig.patches.getPatch (0).value_or (Bytes {});
    EXPECT_EQ (PedalImageEdits::slotParam (stored, 0, 0), 42u);
    // Makes sure the image reaches to the end of the name before the range below is read.
    ASSERT_GE (stored.size(), 36u);
    // The name fills ten bytes from 26 on; the seven letters are padded with three spaces.
    EXPECT_EQ (std::string (stored.begin() + 26, stored.begin() + 36), "RENAMED   ");
    EXPECT_EQ (rig.patches.getPatch (1), simpleImage ("OTHER"));
    EXPECT_TRUE (waitUntil ([&] { return ! model.hasUnsavedChanges(); })) << "the saved patch is the new snapshot";
}
