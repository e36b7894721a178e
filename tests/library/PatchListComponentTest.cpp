/*
 * Tests the patch list against a simulated pedal: painting, reordering, drops of files and pool
 * patches, cell edits, undo, and the question an editor list asks before it leaves an edited
 * patch. An action on the list goes through the model's patch table and is written to the pedal by
 * jobs, so tests wait with waitForJobs or runMessageLoopUntil before they compare the pedal's
 * content. State changes of the model reach the list as posted notifications, which
 * flushNotifications runs at once. Jobs share the patch table with the test thread, so direct
 * access to it holds patchMutex.
 */
#include "PatchListRig.h"

#include "library/ChangeDevicePatchNameComment.h"
#include "library/EditableLabelCellComponent.h"
#include "library/PatchListColours.h"
#include "library/PatchPoolLink.h"
#include "library/ReplaceAllDevicePatchesUndoAction.h"
#include "library/SavePatchDialogComponent.h"
#include "library/WritePatchToDeviceUndoAction.h"
#include "link/AppSettings.h"
#include "ui/LanguageSetting.h"
#include "link/Constants.h"
#include "link/MessageTemplates.h"
#include "ui/AppUndoManager.h"
#include "ui/TNDialogComponent.h"
#include "guisupport/PixelProbe.h"
#include "guisupport/WindowOnScreen.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::PatchListRig;
    using testing_support::runMessageLoopUntil;

    using Names = std::vector<std::string>;

    // Builds what the toolkit would hand to a drop target. The source component is null, so the
    // list has to decide by the description and the position alone.
    juce::DragAndDropTarget::SourceDetails drag (const juce::String& description, juce::Point<int> at)
    {
        return { description, nullptr, at };
    }

    // The run's language, which the input rules follow (the setting is read at start).
    void setLanguage (const juce::String& language)
    {
        setRunLanguage (language);
    }

    // Fixture for the plain list, the one outside the editor. Its default rig holds five patches
    // named P0 to P4, and the expected orders in the tests start from these names.
    class PatchListTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getUndoManager().clearUndoHistory();
            // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test goes on
            // with a pedal that did not connect.
            ASSERT_TRUE (rig.connected);
        }

        // TearDown runs before the rig is destroyed, so the stored actions, which were made for
        // the rig's model, go while that model still exists.
        void TearDown() override { getUndoManager().clearUndoHistory(); }

        void selectRows (std::initializer_list<int> rows)
        {
            // The rows below are added with deselectOthersFirst set to false, so whatever was
            // selected before would stay selected without this call.
            rig.list->deselectAllRows();
            for (const auto row : rows)
                rig.list->selectRow (row, true, false);
        }

        // Plays a whole drag of the selected rows. Gaps are counted between rows: with five rows,
        // gap 0 lies above the first and gap 5 below the last. The enter call must come first,
        // because a drop counts only on the connection the drag began with.
        void dragRowsTo (int gap)
        {
            const auto at = PatchListRig::gap (gap);
            rig.list->itemDragEnter (drag (PatchListComponent::rowsDragDescription, at));
            rig.list->itemDropped (drag (PatchListComponent::rowsDragDescription, at));
        }

        PatchListRig rig;
    };

    TEST_F (PatchListTest, ShowsOneRowPerPatchInItsBankColours)
    {
        ASSERT_EQ (rig.list->getNumRows(), 5);
        EXPECT_EQ (rig.list->getRows()[3].name, "P3");
        EXPECT_FALSE (rig.list->getRows()[3].number.isEmpty());
        {
            // The block frees the mutex before refreshRows builds the rows from the table again.
            // The id set here is one the pedal does not offer, which turns on needsEffects for row
            // 1 only.
            const std::scoped_lock lock (rig.model().patchMutex);
            rig.model().patchTable.patches[1].requiredEffectIds = { 0x01000099 };
        }
        rig.list->refreshRows();
        ASSERT_TRUE (rig.list->getRows()[1].needsEffects);

        // The snapshot paints the list into an image without a window, so the pixel checks need no
        // screen. The points below are in list coordinates, which is why rowTop adds the header
        // height to the rows above.
        const auto image = rig.list->createComponentSnapshot (rig.list->getLocalBounds());
        const auto rowTop = [] (int row) { return PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * row; };
        EXPECT_TRUE (pixels::near (image.getPixelAt (4, rowTop (0) + 4), PatchListColours::bankEven[0]));
        EXPECT_TRUE (pixels::near (image.getPixelAt (4, rowTop (1) + 4), PatchListColours::bankOdd[0]));
        // The warning sign of the patch that lacks an effect, at half size.
        EXPECT_TRUE (pixels::near (image.getPixelAt (148, rowTop (1) + 28), PatchListColours::warningFill, 30));
        // The same spot in row 0 is the counter-check: it shows that the colour found in row 1
        // comes from the sign and not from the normal background.
        EXPECT_FALSE (pixels::near (image.getPixelAt (148, rowTop (0) + 28), PatchListColours::warningFill, 30));
        // The comment cell of odd rows.
        EXPECT_TRUE (pixels::near (image.getPixelAt (700, rowTop (1) + 50), PatchListColours::oddCommentCell));
    }

    TEST_F (PatchListTest, ClearsItsRowsAndShowsTheStateWhenThePedalGoes)
    {
        // The notification is posted; its work runs on the message thread (here at once, before the
        // connection's own poll can move the state on).
        rig.model().setState (DeviceState::Disconnected);
        // Still five rows, since setState only posts the notification. The list empties itself
        // when flushNotifications runs it.
        EXPECT_EQ (rig.list->getNumRows(), 5);
        ASSERT_TRUE (rig.list->flushNotifications());
        EXPECT_EQ (rig.list->getNumRows(), 0) << int (rig.model().getState());

        const auto image = rig.list->createComponentSnapshot (rig.list->getLocalBounds());
        // The area would be plain black if the list only dropped its rows; a single other pixel is
        // enough to show that something is painted there for the state.
        EXPECT_TRUE (pixels::anyDiffers (image, { 0, 200, 720, 200 }, juce::Colours::black));

        rig.model().setState (DeviceState::Connected);
        ASSERT_TRUE (rig.list->flushNotifications());
        // The rows come back without a new load: setState changed only the state and left the
        // patch table as it was.
        EXPECT_EQ (rig.list->getNumRows(), 5);
    }

    TEST_F (PatchListTest, ReorderMovesTheRowsWritesTheChangedPlacesAndPrintsItsSteps)
    {
        selectRows ({ 1, 2 });
        // The list prints its reorder steps to standard output. GoogleTest allows one capture at a
        // time, so each CaptureStdout needs its GetCapturedStdout before the next one starts.
        testing::internal::CaptureStdout();
        dragRowsTo (0);
        const auto printed = testing::internal::GetCapturedStdout();

        // Copies go in from the last selected row to the first, then the old rows go out from the
        // bottom. P2 inserted at 0 gives P2 P0 P1 P2 P3 P4, which moves P1 to index 2; inserting
        // that one gives P1 P2 P0 P1 P2 P3 P4. Removing 4 and then 3 leaves P1 P2 P0 P3 P4.
        // Removing 3 first would shift the other old row from 4 to 3.
        EXPECT_EQ (printed, "Insert patch 2 into 0\nInsert patch 2 into 0\nRemove patch: 4\nRemove patch: 3\n");
        EXPECT_EQ (rig.tableNames(), (Names { "P1", "P2", "P0", "P3", "P4" }));
        EXPECT_FALSE (rig.list->isDragOver());
        EXPECT_EQ (rig.list->getNumSelectedRows(), 0);

        ASSERT_TRUE (rig.waitForJobs());
        // Only places 0, 1 and 2 hold another patch than before, so three writes are expected; P3
        // and P4 ended where they were.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.rig.pedal.patches.getWrittenIndexes().size() >= 3; }));
        EXPECT_EQ (rig.rig.pedal.patches.getWrittenIndexes(), (std::vector<uint32_t> { 0, 1, 2 }));
        EXPECT_EQ (rig.pedalName (0), "P1");
        EXPECT_EQ (rig.pedalName (2), "P0");
        EXPECT_EQ (rig.pedalName (3), "P3");

        // Undo writes the same places back.
        ASSERT_TRUE (getUndoManager().undo());
        // The table is back as soon as undo returns, while the pedal follows with the jobs. The
        // written indexes add up over the test: 3 from the drag and 3 from the undo make the 6
        // awaited below.
        EXPECT_EQ (rig.tableNames(), (Names { "P0", "P1", "P2", "P3", "P4" }));
        ASSERT_TRUE (rig.waitForJobs());
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.rig.pedal.patches.getWrittenIndexes().size() >= 6; }));
        EXPECT_EQ (rig.pedalName (0), "P0");
        EXPECT_EQ (rig.pedalName (2), "P2");
    }

    TEST_F (PatchListTest, ReorderToTheEndAndOntoTheirOwnGap)
    {
        selectRows ({ 0, 1 });
        testing::internal::CaptureStdout();
        dragRowsTo (5);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (rig.tableNames(), (Names { "P2", "P3", "P4", "P0", "P1" }));
        ASSERT_TRUE (rig.waitForJobs());
        // Moving P0 and P1 to the end shifts every place, so all five are written. Waiting for
        // them here keeps late writes out of the count taken below.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.rig.pedal.patches.getWrittenIndexes().size() >= 5; }));

        // Onto their own gap: the order stays, a replace-all action is still made, nothing is written.
        getUndoManager().clearUndoHistory();
        const auto written = rig.rig.pedal.patches.getWrittenIndexes().size();
        selectRows ({ 2, 3 });
        testing::internal::CaptureStdout();
        // Gap 3 lies between the dragged rows 2 and 3. The copies are still inserted and the old
        // rows removed, which is why steps are printed, but P4 and P0 end on the places they had.
        dragRowsTo (3);
        EXPECT_FALSE (testing::internal::GetCapturedStdout().empty());
        EXPECT_EQ (rig.tableNames(), (Names { "P2", "P3", "P4", "P0", "P1" }));
        EXPECT_TRUE (getUndoManager().canUndo());
        ASSERT_TRUE (rig.waitForJobs());
        EXPECT_EQ (rig.rig.pedal.patches.getWrittenIndexes().size(), written);
    }

    TEST_F (PatchListTest, ADropAfterTheConnectionChangedDoesNothing)
    {
        selectRows ({ 1 });
        const auto at = PatchListRig::gap (0);
        rig.list->itemDragEnter (drag (PatchListComponent::rowsDragDescription, at));

        // The pedal is unplugged and comes back while the rows are being dragged.
        rig.model().setState (DeviceState::Unloading);
        // At the drop the state is Connected again, so the state alone would let it through. The
        // raised connection number is what tells the list that the dragged rows belong to an
        // earlier connection.
        rig.model().raiseConnectionNumber();
        rig.model().setState (DeviceState::Connected);
        rig.list->itemDropped (drag (PatchListComponent::rowsDragDescription, at));

        EXPECT_EQ (rig.tableNames(), (Names { "P0", "P1", "P2", "P3", "P4" }));
        EXPECT_FALSE (getUndoManager().canUndo());
        // -1 means that no gap is marked, so the refused drop has also ended the drag display.
        EXPECT_EQ (rig.list->getInsertionIndex(), -1);
    }

    TEST_F (PatchListTest, AcceptsDropsOnlyWhileConnectedAndNeverInTheEditor)
    {
        const auto rows = drag (PatchListComponent::rowsDragDescription, {});
        EXPECT_TRUE (rig.list->isInterestedInDragSource (rows));
        EXPECT_TRUE (rig.list->isInterestedInDragSource (drag (PatchListComponent::poolGroupDragDescription, {})));
        EXPECT_FALSE (rig.list->isInterestedInDragSource (drag ("ClipboardItem", {})));
        EXPECT_EQ (rig.list->getDragSourceDescription ({}), juce::var (PatchListComponent::rowsDragDescription));

        // The first argument makes it an editor list. It takes no drops of rows or files, and its
        // void drag description tells the toolkit's list box not to start a drag at all.
        PatchListComponent editorList (true, rig.model());
        EXPECT_FALSE (editorList.isInterestedInDragSource (rows));
        EXPECT_FALSE (editorList.isInterestedInFileDrag ({ "/tmp/a.kptc" }));
        EXPECT_TRUE (editorList.getDragSourceDescription ({}).isVoid());

        // Loading counts as not connected for drops, as the table may still be filling up.
        rig.model().setState (DeviceState::Loading);
        EXPECT_FALSE (rig.list->isInterestedInDragSource (rows));
        rig.model().setState (DeviceState::Connected);
    }

    TEST_F (PatchListTest, FileDropsWriteFromTheGapAndRefuseOtherFiles)
    {
        testing_support::TemporaryFolder folder;
        const auto a = testing_support::writePatchFile (folder.getFile(), "a.kptc", "FileA");
        // The upper-case extension is deliberate: the file filter has to ignore case.
        const auto b = testing_support::writePatchFile (folder.getFile(), "b.KPTC", "FileB");
        const auto c = testing_support::writePatchFile (folder.getFile(), "c.kptc", "FileC");
        const auto text = folder.getChildFile ("notes.txt");

        EXPECT_FALSE (rig.list->isInterestedInFileDrag ({ a.getFullPathName(), text.getFullPathName() }));
        EXPECT_TRUE (rig.list->isInterestedInFileDrag ({ a.getFullPathName(), b.getFullPathName() }));

        // A list that holds another file is refused whole.
        rig.list->filesDropped ({ a.getFullPathName(), text.getFullPathName() }, 300, PatchListRig::gap (0).y);
        EXPECT_FALSE (rig.list->isImporting());
        EXPECT_FALSE (getUndoManager().canUndo());

        // Three files at gap 0 go to places 0, 1 and 2; the import notice closes when they are written.
        const juce::StringArray three { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() };
        rig.list->fileDragEnter (three, 300, PatchListRig::gap (0).y);
        // The number of dragged files is known from the enter call on, before anything is dropped
        // or read.
        EXPECT_EQ (rig.list->getDragCount(), 3);
        rig.list->filesDropped (three, 300, PatchListRig::gap (0).y);
        EXPECT_TRUE (rig.list->isImporting());
        ASSERT_NE (PatchListRig::findDialogContent<TNDialogComponent>(), nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! rig.list->isImporting(); }));
        EXPECT_EQ (rig.pedalName (0), "FileA");
        EXPECT_EQ (rig.pedalName (1), "FileB");
        EXPECT_EQ (rig.pedalName (2), "FileC");
        EXPECT_EQ (rig.list->getRows()[1].name, "FileB");
        // The notice goes in a later turn of the message loop than the end of the import, so it is
        // awaited separately. Left open, it could be mistaken for the notice of the next drop.
        ASSERT_TRUE (runMessageLoopUntil ([] { return PatchListRig::findDialog() == nullptr; }));

        // Dropped where only two places remain (the gap after the fourth row): two are written.
        rig.list->filesDropped ({ c.getFullPathName(), b.getFullPathName(), a.getFullPathName() }, 300, PatchListRig::gap (4).y);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! rig.list->isImporting(); }));
        EXPECT_EQ (rig.pedalName (3), "FileC");
        EXPECT_EQ (rig.pedalName (4), "FileB");
        EXPECT_EQ (rig.tableNames(), (Names { "FileA", "FileB", "FileC", "FileC", "FileB" }));

        // Undo writes the two former patches back.
        ASSERT_TRUE (getUndoManager().undo());
        // Place 4 is awaited because it is the last one to be written back; P3 at place 3 can then
        // be checked without a wait of its own.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.pedalName (4) == "P4"; }));
        EXPECT_EQ (rig.pedalName (3), "P3");
    }

    TEST_F (PatchListTest, TheImportNoticeStaysUntilTheWholeWriteHasEndedAndTellsItsFailure)
    {
        testing_support::TemporaryFolder folder;
        const auto a = testing_support::writePatchFile (folder.getFile(), "a.kptc", "FileA");
        const auto b = testing_support::writePatchFile (folder.getFile(), "b.kptc", "FileB");
        // The first patch is written (and told), the second refused.
        rig.rig.pedal.patches.refusePatchData (0x7F, 1);
        rig.list->filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 300, PatchListRig::gap (0).y);
        // The end of isImporting marks the end of the whole write. Were it cleared on the first
        // written patch, the loop could stop before the second was refused.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! rig.list->isImporting(); }));
        EXPECT_EQ (rig.pedalName (0), "FileA");
        EXPECT_NE (rig.pedalName (1), "FileB");
        ASSERT_TRUE (runMessageLoopUntil ([] {
            // The import notice and the failure notice are the same component type, so only the
            // text tells them apart.
            auto* notice = PatchListRig::findDialogContent<TNDialogComponent>();
            return notice != nullptr && notice->getMessage() != "Importing patches...";
        }));
    }

    TEST_F (PatchListTest, AFailedImportClosesTheNoticeAndSaysSo)
    {
        testing_support::TemporaryFolder folder;
        const auto a = testing_support::writePatchFile (folder.getFile(), "a.kptc", "FileA");
        // The pedal goes before the drop, so no patch at all can be written, unlike in the test
        // above, where the first one still arrives.
        rig.rig.pedal.unplug();
        rig.list->filesDropped ({ a.getFullPathName() }, 300, PatchListRig::gap (1).y);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! rig.list->isImporting(); }));
        ASSERT_TRUE (runMessageLoopUntil ([] {
            auto* notice = PatchListRig::findDialogContent<TNDialogComponent>();
            return notice != nullptr && notice->getMessage() != "Importing patches...";
        }));
    }

    TEST_F (PatchListTest, NameAndCommentEditsAreUndoneOneUserActionAtATime)
    {
        rig.list->cellTextEdited (PatchListComponent::nameColumn, 2, "Renamed");
        ASSERT_TRUE (rig.waitForJobs());
        EXPECT_EQ (rig.tableNames()[2], "Renamed");
        // The table is already checked above; this waits until the pedal holds the new name as
        // well.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.pedalName (2) == "Renamed"; }));

        rig.list->cellTextEdited (PatchListComponent::commentColumn, 2, "A comment");
        ASSERT_TRUE (rig.waitForJobs());
        {
            // The block gives the mutex back before the undo below changes the table. The lock
            // near the end of the test may stay, since nothing after it needs the mutex.
            const std::scoped_lock lock (rig.model().patchMutex);
            EXPECT_EQ (rig.model().patchTable.patches[2].comment, "A comment");
        }

        // One undo takes back the comment only; the rename was an action of its own.
        ASSERT_TRUE (getUndoManager().undo());
        ASSERT_TRUE (rig.waitForJobs());
        EXPECT_FALSE (getUndoManager().canUndo());
        const std::scoped_lock lock (rig.model().patchMutex);
        EXPECT_EQ (rig.model().patchTable.patches[2].comment, "");
        EXPECT_EQ (rig.model().patchTable.patches[2].name, "Renamed");
    }

    TEST_F (PatchListTest, UndoOfACopyToAPlaceWritesTheFormerPatchBack)
    {
        testing_support::TemporaryFolder folder;
        const auto file = testing_support::writePatchFile (folder.getFile(), "pool.kptc", "PoolPatch");
        auto& undo = getUndoManager();
        undo.beginNewTransaction();
        // The undo manager takes ownership of the raw pointer, also when the action refuses, so
        // release() leaks nothing.
        ASSERT_TRUE (undo.perform (std::make_unique<WritePatchToDeviceUndoAction> (file, 3, rig.model()).release()));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.pedalName (3) == "PoolPatch"; }));

        ASSERT_TRUE (undo.undo());
        // The file's patch has replaced P3 in the pedal by now, so P3 can only come back from the
        // copy the action kept.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.pedalName (3) == "P3"; }));
        EXPECT_EQ (rig.tableNames()[3], "P3");
    }

    TEST_F (PatchListTest, UndoRefusesAfterReconnectingToASmallerPedal)
    {
        // Moving the last row to the top changes all five places, so the stored action needs more
        // places than the three the pedal has after reconnecting.
        selectRows ({ 4 });
        testing::internal::CaptureStdout();
        dragRowsTo (0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE (rig.waitForJobs());
        ASSERT_TRUE (getUndoManager().canUndo());

        rig.model().Disconnect();
        rig.rig.setPatches (3);
        ASSERT_TRUE (rig.rig.connect());
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.list->getNumRows() == 3; }));
        const auto written = rig.rig.pedal.patches.getWrittenIndexes().size();

        // The action refuses to undo, and juce::UndoManager clears its whole history when an undo
        // fails. This is why nothing can be undone afterwards, and why the table and the write
        // count must stay as they are.
        getUndoManager().undo();
        EXPECT_FALSE (getUndoManager().canUndo()); // the history is cleared
        EXPECT_EQ (rig.tableNames(), (Names { "P0", "P1", "P2" }));
        ASSERT_TRUE (rig.waitForJobs());
        EXPECT_EQ (rig.rig.pedal.patches.getWrittenIndexes().size(), written);

        // Actions made for the new connection refuse a place it does not have.
        auto& undo = getUndoManager();
        undo.beginNewTransaction();
        // Three patches have the places 0 to 2, so 3 is the first index outside the table.
        EXPECT_FALSE (undo.perform (std::make_unique<ChangeDevicePatchNameComment> (3, "X", "", false, rig.model()).release()));
    }

    TEST_F (PatchListTest, CellEditorsFilterByLanguage)
    {
        // Limit 10 is the name cell and 200 the comment cell. For example, the English name drops
        // * and / from a*b/c$ but keeps $, giving abc$, while the Japanese comment keeps even the
        // *.
        const struct { const char* language; int limit; juce::String typed; juce::String kept; } cases[] {
            { "en", 10, "a*b/c$", "abc$" },
            { "en", 200, "a*b:c%~", "abc%~" },
            { "ja", 10, "a*b", "ab" },
            { "ja", 200, "a*b", "a*b" },
        };
        for (const auto& c : cases)
        {
            // The language is set before makeFilter is called, so each filter follows the rules of
            // its own case.
            setLanguage (c.language);
            juce::TextEditor editor;
            editor.setMultiLine (true);
            editor.setInputFilter (EditableLabelCellComponent::makeFilter (c.limit).release(), true);
            // insertTextAtCaret sends the text through the input filter, as typing does.
            editor.insertTextAtCaret (c.typed);
            EXPECT_EQ (editor.getText(), c.kept) << c.language << " " << c.limit;
        }
        setLanguage ("en");
    }

    TEST_F (PatchListTest, TheCommentCellStartsNewLinesOnlyWithoutASelection)
    {
        EditableLabelCellComponent cell (*rig.list);
        cell.setCell (0, PatchListComponent::commentColumn, 200);
        cell.setText ("ab", juce::dontSendNotification);
        juce::TextEditor editor;
        // A single-line editor turns a line break into a space, so without this the newline
        // expected at the end could not appear.
        editor.setMultiLine (true);
        editor.setText ("ab", false);
        editor.setHighlightedRegion ({ 0, 1 });
        cell.textEditorReturnKeyPressed (editor);
        EXPECT_EQ (editor.getText(), "ab");
        // Placing the caret also clears the selection, so this time Return inserts a newline,
        // after the b. With "a" still selected, the newline would have replaced it.
        editor.setCaretPosition (2);
        cell.textEditorReturnKeyPressed (editor);
        EXPECT_EQ (editor.getText(), "ab\n");
    }

    // Each accepted key switches the patch on the pedal, so the next one has to wait until the
    // pedal reports the patch or more than 2000 ms have passed. The test drives both ways out with
    // a clock of its own.
    TEST_F (PatchListTest, EditorKeysAreThrottledUntilThePedalReportsThePatch)
    {
        PatchListComponent editorList (true, rig.model());
        // The pedal's reports of the switches would reset the throttle at their own time: the test
        // tells the list itself.
        rig.model().removeListener (&editorList);
        uint32_t now = 10000;
        editorList.setMillisecondClock ([&now] { return now; });
        editorList.setSize (720, 400);
        editorList.refreshRows();
        editorList.selectRow (1);

        const juce::KeyPress down (juce::KeyPress::downKey);
        editorList.keyPressed (down);
        const auto afterFirst = editorList.getSelectedRow (0);
        now += 2000;
        editorList.keyPressed (down);
        // Exactly 2000 ms after the first key is still too early, and 2001 ms is enough. The
        // refused key does not restart the time, otherwise the key one millisecond later would be
        // refused too.
        EXPECT_EQ (editorList.getSelectedRow (0), afterFirst);
        now += 1;
        editorList.keyPressed (down);
        EXPECT_EQ (editorList.getSelectedRow (0), afterFirst + 1);

        // The report lifts the wait at once: the up key only 5 ms after the last accepted one
        // moves the selection back.
        editorList.editingPatchChanged();
        now += 5;
        editorList.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (editorList.getSelectedRow (0), afterFirst);
        EXPECT_TRUE (rig.waitForJobs());
    }

    // A Patch Pool that records what the list asks of it.
    struct RecordingPool : PatchPoolLink
    {
        // Keeps only the names of the patches, which is enough to check which ones came and in
        // what order.
        void addPatches (const std::vector<DevicePatch>& patches, int index, bool backup, const juce::String& group) override
        {
            for (const auto& patch : patches)
                added.push_back (patch.name);
            addIndex = index;
            addedAsBackup = backup;
            groupName = group;
        }
        void writeSelectedToDevice (int firstSlot) override { writtenFrom.push_back (firstSlot); }
        int getNumSelectedPatches() override { return selected; }

        Names added;
        // The start values differ from what the list is expected to pass (-1, false and an empty
        // group name), so the checks cannot succeed if addPatches was not called.
        int addIndex = 0;
        bool addedAsBackup = true;
        juce::String groupName = "x";
        std::vector<int> writtenFrom;
        // The list asks for this number when pool patches are dragged over it, so it sets both the
        // drag count and the number of outlined places.
        int selected = 2;
    };

    TEST_F (PatchListTest, PoolMenuItemsAndDropsReachTheLinkedPool)
    {
        // Without a pool they do nothing.
        selectRows ({ 3, 1 });
        rig.list->menuItemChosen (1, 1);
        rig.list->menuItemChosen (2, 1);

        RecordingPool pool;
        rig.list->setPatchPool (&pool);
        rig.list->menuItemChosen (1, 1);
        // Row 3 was selected before row 1, yet the pool gets the patches in row order.
        EXPECT_EQ (pool.added, (Names { "P1", "P3" }));
        EXPECT_EQ (pool.addIndex, -1);
        EXPECT_FALSE (pool.addedAsBackup);
        EXPECT_TRUE (pool.groupName.isEmpty());

        rig.list->menuItemChosen (2, 4);
        const auto item = PatchListComponent::poolItemDragDescription;
        rig.list->itemDragEnter (drag (item, PatchListRig::gap (3)));
        EXPECT_EQ (rig.list->getDragCount(), 2);
        rig.list->itemDropped (drag (item, PatchListRig::gap (3)));
        rig.list->itemDragEnter (drag (item, PatchListRig::gap (0)));
        rig.list->itemDropped (drag (item, PatchListRig::gap (0)));
        // The menu on row 4 writes from place 4. The drop at gap 3 starts one row before the gap,
        // at place 2, and the drop at gap 0, with no row before it, asks nothing of the pool.
        EXPECT_EQ (pool.writtenFrom, (std::vector<int> { 4, 2 }));
        // The pool is a local object and the list belongs to the fixture, so the link has to be
        // cut before the pool goes out of scope.
        rig.list->setPatchPool (nullptr);
    }
}

#include "library/PatchPropertiesComponent.h"
#include "support/ContentRig.h"

namespace
{
    // Reads the name out of raw patch bytes, so the list can be compared with what the pedal
    // itself stores instead of with the model's table.
    std::string patchNameOf (const std::vector<uint8_t>& bytes)
    {
        DevicePatch patch;
        parsePatchImage (juce::MemoryBlock (bytes.data(), bytes.size()), patch, PatchTextLanguage::English);
        return patch.name;
    }

    // Runs without a fixture on a pedal with complete content, so it clears the undo history
    // itself at both ends. The last clearing matters because the rename action was made for a
    // model that ends with this test.
    TEST (PatchListOnTheDemoPedal, ShowsItsPatchesAndEditsThemEndToEnd)
    {
        getUndoManager().clearUndoHistory();
        testing_support::ContentRig rig (SimulatedPedal::Model::vornRSeries);
        ASSERT_TRUE (rig.connect());
        auto& model = *rig.device;

        PatchListComponent list (false, model);
        list.setSize (720, 600);
        // The list is built on a model that is already connected, so it has its rows without
        // waiting for a notification.
        ASSERT_EQ (list.getNumRows(), static_cast<int> (rig.content.patches.size()));
        for (size_t i = 0; i < rig.content.patches.size(); ++i)
            EXPECT_EQ (list.getRows()[i].name, patchNameOf (rig.content.patches[i])) << i;
        (void) list.createComponentSnapshot (list.getLocalBounds());

        // Every patch's properties list one line per slot at least, whatever its chain.
        for (int row = 0; row < list.getNumRows(); ++row)
        {
            DevicePatch patch;
            {
                // The patch is copied under the lock and the mutex freed again, so the properties
                // component works on an object of its own and can read the model without finding
                // the mutex taken.
                const std::scoped_lock lock (model.patchMutex);
                patch = model.patchTable.patches[static_cast<size_t> (row)];
            }
            PatchPropertiesComponent properties (patch, model);
            // trimEnd removes the line break after the last entry, so it cannot count as one more
            // line.
            EXPECT_GE (juce::StringArray::fromLines (properties.getEffectsEditor().getText().trimEnd()).size(),
                       static_cast<int> (model.patchSupport.minLevel)) << row;
        }

        list.cellTextEdited (PatchListComponent::nameColumn, 7, "Demo Name");
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            const auto stored = rig.pedal.patches.getPatch (7);
            return stored.has_value() && patchNameOf (*stored) == "Demo Name";
        }));
        // The list shows the new name once the pedal's answer is told.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return list.getNumRows() > 7 && list.getRows()[7].name == "Demo Name"; }));
        getUndoManager().clearUndoHistory();
    }
}

namespace
{
    // Fixture for the list inside the editor, with an unsaved edit in place: the patch being
    // edited is renamed to "Edited", so leaving it in any way has to bring up the save question
    // first.
    class EditorPatchListTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (rig.connected);
            ASSERT_TRUE (rig.waitForJobs());
            auto& model = rig.model();
            // With autoSave off the edit stays unsaved until the user decides.
            model.autoSave = false;
            model.editorActive = true;
            // The snapshot is the state that hasUnsavedChanges compares with, so it must be taken
            // before the name changes. Taken afterwards, it would contain "Edited" and no question
            // would come.
            model.snapshotEditingPatch();
            const std::scoped_lock lock (model.patchMutex);
            editingIndex = model.patchTable.editingIndex;
            model.getEditingPatch()->name = "Edited";
        }

        void TearDown() override
        {
            rig.model().editorActive = false;
            // Some tests end with a dialog still open. findDialogContent searches the open
            // dialogs, so a leftover could be found by the next test.
            PatchListRig::closeDialogs();
        }

        std::string editingName()
        {
            const std::scoped_lock lock (rig.model().patchMutex);
            return rig.model().getEditingPatch()->name;
        }

        PatchListRig rig { 5, true };
        uint32_t editingIndex = 0;
    };

    TEST_F (EditorPatchListTest, SelectingAnotherPatchAsksFirstAndDiscardsARefusedSave)
    {
        ASSERT_TRUE (rig.model().hasUnsavedChanges());
        // Picks a row that is surely not the one being edited: 3 in general, and 2 when 3 is being
        // edited. Selecting the edited row would ask nothing.
        const auto target = editingIndex == 3 ? 2 : 3;
        rig.list->selectRow (target);

        auto* dialog = PatchListRig::findDialogContent<SavePatchDialogComponent>();
        ASSERT_NE (dialog, nullptr);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // Escape refuses the save but not the switch: the edit is thrown away, and the pedal then
        // moves on to the target.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return editingName() != "Edited"; }));
        ASSERT_TRUE (rig.waitForJobs());
        ASSERT_TRUE (runMessageLoopUntil ([this, target] {
            const std::scoped_lock lock (rig.model().patchMutex);
            return rig.model().patchTable.editingIndex == static_cast<uint32_t> (target);
        }));
    }

    TEST_F (EditorPatchListTest, LeavingTheEditorAsksOnTheMessageThreadNotInTheNotification)
    {
        // A click makes the editing patch's row the current one (no selection, so no question yet).
        const auto row = static_cast<int> (editingIndex);
        rig.list->listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f,
                                                             0.0f, 0.0f, 0.0f, 0.0f, rig.list.get(), rig.list.get(),
                                                             juce::Time(), {}, juce::Time(), 1, false));
        ASSERT_EQ (rig.list->getCurrentRow(), row);

        rig.list->editorLeft();
        // editorLeft only posts its work. No dialog may open inside the call itself; it appears
        // when the posted notification runs.
        EXPECT_EQ (PatchListRig::findDialog(), nullptr);
        ASSERT_TRUE (rig.list->flushNotifications());
        EXPECT_NE (PatchListRig::findDialogContent<SavePatchDialogComponent>(), nullptr);
    }
}

namespace
{
    TEST_F (EditorPatchListTest, AConfirmedSaveReachesThePedalBeforeTheSwitch)
    {
        const auto target = editingIndex == 3 ? 2 : 3;
        // Messages from connecting lie before this index and are left out of the search below.
        const auto before = rig.rig.received().size();
        rig.list->selectRow (target);
        auto* dialog = PatchListRig::findDialogContent<SavePatchDialogComponent>();
        ASSERT_NE (dialog, nullptr);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (runMessageLoopUntil ([this, target] {
            const std::scoped_lock lock (rig.model().patchMutex);
            return rig.model().patchTable.editingIndex == static_cast<uint32_t> (target);
        }));
        ASSERT_TRUE (rig.waitForJobs());

        const auto received = rig.rig.received();
        std::optional<size_t> save, programChange;
        for (size_t i = before; i < received.size(); ++i)
        {
            const auto& body = received[i];
            // The first save is kept and later ones are ignored, while programChange below takes
            // the last match.
            if (! save && body.size() >= 5 && body[3] == 0x64 && body[4] == 0x0D)
                save = i;
            // The upper four bits 0xC0 mark a MIDI Program Change and the lower four carry the
            // channel, so 0xC3, for example, matches as well.
            if (! body.empty() && (body[0] & 0xF0) == 0xC0)
                programChange = i;
        }
        ASSERT_TRUE (save.has_value());
        ASSERT_TRUE (programChange.has_value());
        EXPECT_LT (*save, *programChange);
    }

    TEST_F (EditorPatchListTest, ASaveThePedalDoesNotTakeKeepsTheEditsAndThePatchBeingEdited)
    {
        const auto target = editingIndex == 3 ? 2 : 3;
        // The pedal stays connected but leaves the save request unanswered, so the save fails by
        // waiting in vain and not by a lost connection.
        rig.rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply, .requestTemplate = SysExTemplate::PatchSave });
        rig.list->selectRow (target);
        auto* dialog = PatchListRig::findDialogContent<SavePatchDialogComponent>();
        ASSERT_NE (dialog, nullptr);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_TRUE (runMessageLoopUntil ([] {
            auto* notice = PatchListRig::findDialogContent<TNDialogComponent>();
            return notice != nullptr && notice->getMessage() == "The patch could not be saved.";
        }));
        ASSERT_TRUE (rig.waitForJobs());
        rig.rig.pedal.pedal.setFault ({});
        EXPECT_EQ (editingName(), "Edited");
        {
            const std::scoped_lock lock (rig.model().patchMutex);
            EXPECT_EQ (rig.model().patchTable.editingIndex, editingIndex);
        }
        // The selection had moved to the target with the click. After the failed save it has to
        // return to the edited row, or the list would mark a patch that is not in the editor.
        EXPECT_EQ (rig.list->getSelectedRow (0), static_cast<int> (editingIndex));
    }
}

namespace
{
    TEST_F (PatchListTest, DragMarksShowTheGapOrThePlacesADropWouldOverwrite)
    {
        const auto rowTop = [] (int row) { return PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * row; };
        const auto outline = PatchListColours::selectionOutline;

        // Rows dragged: a bar under the row before the gap.
        rig.list->itemDragEnter (drag (PatchListComponent::rowsDragDescription, PatchListRig::gap (2)));
        auto image = rig.list->createComponentSnapshot (rig.list->getLocalBounds());
        // Two pixels above the top of row 2 is the lower edge of row 1, the row before gap 2. The
        // same spot under row 2 must stay plain.
        EXPECT_TRUE (pixels::near (image.getPixelAt (600, rowTop (2) - 2), outline));
        EXPECT_FALSE (pixels::near (image.getPixelAt (600, rowTop (3) - 2), outline));
        rig.list->itemDragExit (drag (PatchListComponent::rowsDragDescription, {}));

        // Two pool patches dragged to gap 3: places 2 and 3 are outlined.
        RecordingPool pool;
        rig.list->setPatchPool (&pool);
        rig.list->itemDragEnter (drag (PatchListComponent::poolItemDragDescription, PatchListRig::gap (3)));
        image = rig.list->createComponentSnapshot (rig.list->getLocalBounds());
        // The outline runs along the left edge, so x = 0 hits it halfway down a row. Two selected
        // pool patches from gap 3 cover places 2 and 3, and place 4 stays free.
        EXPECT_TRUE (pixels::near (image.getPixelAt (0, rowTop (2) + 20), outline));
        EXPECT_TRUE (pixels::near (image.getPixelAt (0, rowTop (3) + 20), outline));
        EXPECT_FALSE (pixels::near (image.getPixelAt (0, rowTop (4) + 20), outline));
        rig.list->itemDragExit (drag (PatchListComponent::poolItemDragDescription, {}));
        EXPECT_FALSE (rig.list->isDragOver());
        rig.list->setPatchPool (nullptr);
    }
}

namespace
{
    // The open pop-up menu's window (the toolkit names its menu windows "menu").
    juce::Component* findMenuWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isVisible())
                return window;
        return nullptr;
    }

    TEST_F (PatchListTest, TheContextMenuOpensAtThePointer)
    {
        rig.list->setSize (400, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * 4);
        // The pointer position and the menu are in screen coordinates, so here the list needs a
        // real window and not only a snapshot.
        const testing_support::WindowOnScreen window (*rig.list);
        const auto pointer = rig.list->localPointToGlobal (PatchListRig::gap (1) + juce::Point<int> (-100, 28));
        juce::Desktop::setMousePosition (pointer);
        // The system may move the pointer with a delay. The menu opens where the pointer is, so
        // showing it too early would put it at the old position.
        ASSERT_TRUE (runMessageLoopUntil ([pointer] { return juce::Desktop::getMousePosition() == pointer; }));

        rig.list->showPopupMenu (1);
        juce::Component* menu = nullptr;
        ASSERT_TRUE (runMessageLoopUntil ([&menu] { return (menu = findMenuWindow()) != nullptr; }));
        // A corner of the menu at the pointer (which one depends on the room on the screen).
        EXPECT_TRUE (menu->getScreenBounds().expanded (24).contains (pointer))
            << "menu at " << menu->getScreenBounds().toString() << ", pointer at " << pointer.toString();
        juce::PopupMenu::dismissAllActiveMenus();
        // Waits until the menu window has closed, so that it does not outlive the list's window or
        // turn up in a later search.
        runMessageLoopUntil ([] { return findMenuWindow() == nullptr; });
    }

    TEST_F (PatchListTest, ADragAlongTheRightEdgeLeavesTheListUnscrolledSideways)
    {
        // The list is laid out while it has no rows; then more rows come than it shows, so that it
        // scrolls up and down.
        rig.model().setState (DeviceState::Disconnected);
        ASSERT_TRUE (rig.list->flushNotifications());
        // Room for three rows with five to come forces a vertical scroll bar, which takes width
        // from the rows. A row width worked out before the bar appeared would be too wide.
        rig.list->setSize (720, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * 3);
        rig.model().setState (DeviceState::Connected);
        ASSERT_TRUE (rig.list->flushNotifications());
        ASSERT_EQ (rig.list->getNumRows(), 5);

        auto& view = *rig.list->getViewport();
        const juce::Point<int> nearTheRightEdge (rig.list->getWidth() - 4, PatchListRig::gap (2).y);
        rig.list->itemDragEnter (drag (PatchListComponent::rowsDragDescription, PatchListRig::gap (1)));
        // Several moves near the edge give any edge scrolling more than one chance to shift the
        // view sideways.
        for (int i = 0; i < 4; ++i)
            rig.list->itemDragMove (drag (PatchListComponent::rowsDragDescription, nearTheRightEdge));
        rig.list->itemDragExit (drag (PatchListComponent::rowsDragDescription, {}));

        EXPECT_EQ (view.getViewPositionX(), 0);
        EXPECT_LE (view.getViewedComponent()->getWidth(), view.getViewWidth()) << "nothing to scroll sideways";
        // "Patch Number" and the number cells begin at the list's left edge.
        EXPECT_EQ (rig.list->getLocalPoint (&rig.list->getHeader(), juce::Point<int>()).x, 0);
    }
}
