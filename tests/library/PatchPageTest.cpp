/*
 * Tests drive a patch page on a simulated pedal through its buttons, its patch list and its pool,
 * then check the pool tree, the patch files and the patch names in the pedal. Each test builds a
 * PageRig, starts an action, and runs the message loop or flushes notifications until the result
 * can be read. Writes to the pedal run as jobs, so the names are read after the job count is back
 * at 0. The page shares the process-wide undo manager, which outlives each rig.
 */
#include "PoolViewRig.h"

#include "guisupport/WindowOnScreen.h"
#include "library/PatchPageComponent.h"
#include "ui/AppUndoManager.h"

#include <gtest/gtest.h>

using namespace pool_testing;
using Ids = PatchPoolStore::Ids;

namespace
{
    // The Patch page on a simulated pedal, on the process-wide undo manager as the patch list uses it.
    struct PageRig
    {
        // The page is made in the body, so that with connect set it meets a pedal that is already
        // connected. With connect false, connected stays false.
        explicit PageRig (uint32_t patchCount = 5, bool connect = true) : rig (PoolViewRig::optionsFor (patchCount))
        {
            // The history may still hold actions of a test that ran earlier in this process;
            // canUndo() and undo() below must speak of this rig alone.
            getUndoManager().clearUndoHistory();
            if (connect)
                connected = rig.connect();
            page = std::make_unique<PatchPageComponent> (*rig.model, getUndoManager(), userData(), rig.folder.getChildFile ("legacy"));
            page->setBounds (0, 0, 1000, 700);
        }

        ~PageRig()
        {
            // Dialogs go first, then the page, and last the rig member with the model the page was
            // built on. A test may already have reset the page; resetting an empty pointer does
            // nothing.
            PoolViewRig::closeDialogs();
            page.reset();
        }

        juce::File userData() const { return rig.folder.getChildFile ("user"); }
        PatchPoolComponent& pool() { return page->getPool(); }
        PatchListComponent& list() { return page->getPatchList(); }
        juce::ValueTree root() { return pool().getStore().getRoot(); }
        TN& model() { return *rig.model; }

        // Handling one notification can raise another, so the page is flushed until it reports
        // nothing more, with at most 10 rounds so that a page that never settles cannot hang the
        // test. The index is written last, when the tree has taken its final shape.
        void flush()
        {
            for (int i = 0; i < 10 && page->flushNotifications(); ++i) {}
            list().flushNotifications();
            pool().getStore().flushPendingSave();
        }

        std::string pedalName (uint32_t index) { return pedalPatchName (rig, index); }

        // The count is also 0 before anything was queued, so call this after the action that
        // starts the jobs. False means the wait ended with jobs still pending.
        bool waitForJobs()
        {
            return testing_support::runMessageLoopUntil ([this] { return model().pendingJobCount() == 0; });
        }

        // The point of the list at the gap before the row.
        static juce::Point<int> gap (int index)
        {
            // Gap 0 is the lower edge of the header, gap 3 the border between rows 2 and 3.
            return { 200, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * index };
        }

        // Two ValueTrees are equal when they refer to the same node, so the argument must come
        // from the store's own tree: a copy with equal content selects nothing. A node whose item
        // does not exist yet is not found either, which is why tests flush before they select.
        void selectInPool (const juce::ValueTree& node)
        {
            pool().getTreeView().clearSelectedItems();
            std::function<void (juce::TreeViewItem*)> visit = [&] (juce::TreeViewItem* item)
            {
                if (auto* poolItem = dynamic_cast<PatchPoolItem*> (item); poolItem != nullptr && poolItem->getTree() == node)
                    poolItem->setSelected (true, false);
                for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
                    visit (item->getSubItem (i));
            };
            visit (pool().getRootItem());
        }

        testing_support::ConnectRig rig;
        bool connected = false;
        std::unique_ptr<PatchPageComponent> page;
    };
}

TEST (PatchPage, ButtonsFollowTheStateAlsoWhenBuiltAfterTheConnect)
{
    {
        PageRig rig (5, false);
        EXPECT_FALSE (rig.page->getBackupButton().isEnabled());
        EXPECT_FALSE (rig.page->getRestoreButton().isEnabled());
        EXPECT_TRUE (rig.page->getBackupButton().isVisible());
        EXPECT_FALSE (rig.page->getRestoreButton().isVisible());
    }
    PageRig rig;
    ASSERT_TRUE (rig.connected);
    EXPECT_TRUE (rig.page->getBackupButton().isEnabled());
    EXPECT_TRUE (rig.page->getRestoreButton().isEnabled());

    rig.model().Disconnect();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { rig.flush(); return ! rig.page->getBackupButton().isEnabled(); }));
    EXPECT_FALSE (rig.page->getRestoreButton().isEnabled());

    // The layout: the buttons centred under the bar, the arrows beside them.
    const auto backup = rig.page->getBackupButton().getBounds();
    EXPECT_EQ (backup.getWidth(), 114);
    EXPECT_EQ (backup.getY(), 700 - 40 + 8);
    EXPECT_EQ (rig.page->getBackupArrowLeft().getWidth(), 19);
    // Half of the width of 114 is 57, so the left arrow ends 64 - 57 = 7 pixels before the
    // button's left edge.
    EXPECT_EQ (rig.page->getBackupArrowLeft().getRight(), backup.getCentreX() - 64);
}

TEST (PatchPage, BackupAllThatCouldNotWriteSaysSoAndMakesNoGroup)
{
    PageRig rig (5);
    ASSERT_TRUE (rig.connected);
    // A file in the patches folder's place: no patch file can be written.
    const auto patches = rig.pool().getStore().getPatchesFolder();
    ASSERT_TRUE (patches.deleteRecursively());
    ASSERT_TRUE (patches.replaceWithText ("in the way"));

    rig.page->getBackupButton().triggerClick();
    const juce::String told ("The backup failed: 0 of 5 patches were saved.");
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return openNotices().contains (told); }));
    ASSERT_TRUE (runPosted());
    EXPECT_EQ (openNotices(), juce::StringArray (told));
    EXPECT_EQ (rig.root().getNumChildren(), 0);
    EXPECT_EQ (patches.loadFileAsString(), "in the way");
}

TEST (PatchPage, BackupAllMakesABackupGroupOfEveryPedalPatch)
{
    PageRig rig (5);
    ASSERT_TRUE (rig.connected);
    rig.page->getBackupButton().triggerClick();
    // triggerClick only posts the click, so nothing has happened until the message loop runs.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.root().getNumChildren() == 1; }));
    const auto group = rig.root().getChild (0);
    EXPECT_EQ (static_cast<int> (group.getProperty (Ids::isBackup)), 1);
    EXPECT_TRUE (group.getProperty (Ids::name).toString().startsWith ("Backup_"));
    EXPECT_EQ (childNames (group), (std::vector<std::string> { "P0", "P1", "P2", "P3", "P4" }));
    // "Creating Backup" is gone.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    // Undo removes the group and its files, and the index says so.
    const auto files = listedFiles (group);
    ASSERT_TRUE (getUndoManager().undo());
    rig.flush();
    EXPECT_EQ (rig.root().getNumChildren(), 0);
    for (const auto& file : files)
        EXPECT_FALSE (rig.pool().getStore().getPatchesFolder().getChildFile (file).exists());
    EXPECT_EQ (IndexFile::load (rig.pool().getStore().getIndexFile(), Ids::poolRoot).tree.getNumChildren(), 0);
}

TEST (PatchPage, SelectingABackupGroupSwapsTheButtons)
{
    PageRig rig (3);
    ASSERT_TRUE (rig.connected);
    // Keyboard focus needs a component on the screen, so the page goes into a real window. The
    // window does not own it; the rig still does.
    juce::DocumentWindow window ("page", juce::Colours::black, 0);
    window.setContentNonOwned (rig.page.get(), true);
    window.setVisible (true);

    rig.page->getBackupButton().triggerClick();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.root().getNumChildren() == 1; }));
    rig.flush();
    // The flush above lets the tree view build an item for the new group; without one there is
    // nothing to select.
    rig.selectInPool (rig.root().getChild (0));
    rig.pool().getTreeView().grabKeyboardFocus();
    // The swap needs both the selected backup group and the focus in the pool, and the window
    // system may grant the focus late or not at all, hence a time limit and a message of its own.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.page->getRestoreButton().isVisible(); }, 5000))
        << "the pool never held the focus";
    EXPECT_FALSE (rig.page->getBackupButton().isVisible());

    // Into the patch list: back to "Backup All".
    rig.list().grabKeyboardFocus();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.page->getBackupButton().isVisible(); }));
    EXPECT_FALSE (rig.page->getRestoreButton().isVisible());
    window.clearContentComponent();
}

TEST (PatchPage, ListRowsDraggedOutBecomeFiles)
{
    PageRig rig (5);
    ASSERT_TRUE (rig.connected);
    const auto temp = rig.pool().getStore().getPatchesFolder().getChildFile ("Temp");
    juce::DragAndDropTarget::SourceDetails details ("PatchListRows", &rig.list(), {});
    juce::StringArray files;
    bool canMove = false;

    // No row: nothing offered.
    EXPECT_FALSE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));

    // One row twice: two files, the second with a counter; Temp is not emptied.
    rig.list().selectRow (1);
    // The call adds to files and does not clear it, so two calls leave two entries.
    ASSERT_TRUE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    ASSERT_TRUE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    EXPECT_TRUE (canMove);
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (juce::File (files[0]), temp.getChildFile ("P1.kptc"));
    // A stem that ends in a digit gets an underscore before the counter, so P1 becomes P1_2 and
    // not P12.
    EXPECT_EQ (juce::File (files[1]), temp.getChildFile ("P1_2.kptc"));

    // Three rows: one folder, numbered files.
    rig.list().selectRow (0);
    rig.list().selectRow (2, false, false);
    rig.list().selectRow (4, false, false);
    files.clear();
    ASSERT_TRUE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    const juce::File folder (files[0]);
    EXPECT_TRUE (folder.getFileName().startsWith ("New Patch Group 20"));
    // The numbers count the dragged rows from 1 and not the places in the pedal: place 4 is the
    // third row and becomes "3 - P4".
    for (const char* name : { "1 - P0.kptc", "2 - P2.kptc", "3 - P4.kptc" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (temp.getChildFile ("P1.kptc").existsAsFile());

    // On the screen, only a pointer outside the window makes it a drag of files: the toolkit also
    // asks while its own drag picture hides the window under the pointer, and the rows must still
    // reach the pool then.
    testing_support::expectFilesOfferedOnlyOutsideTheWindow (*rig.page, details);
}

TEST (PatchPage, ARowDraggedOutKeepsANameThatBeginsWithATilde)
{
    PageRig rig (5);
    ASSERT_TRUE (rig.connected);
    {
        // The toolkit's getChildFile reads such a name as a path from a home folder.
        const std::scoped_lock lock (rig.model().patchMutex);
        // The lock ends with this scope, before the page is asked for files of this patch.
        rig.model().patchTable.patches[1].name = "~Lead";
    }
    const auto temp = rig.pool().getStore().getPatchesFolder().getChildFile ("Temp");
    juce::DragAndDropTarget::SourceDetails details ("PatchListRows", &rig.list(), {});
    juce::StringArray files;
    bool canMove = false;

    rig.list().selectRow (1);
    ASSERT_TRUE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    ASSERT_TRUE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    ASSERT_EQ (files.size(), 2);
    // Compared as path text, because building the expected file with getChildFile would turn
    // "~Lead.kptc" into a path outside Temp.
    EXPECT_EQ (files[0], temp.getFullPathName() + "/~Lead.kptc");
    EXPECT_EQ (files[1], temp.getFullPathName() + "/~Lead2.kptc");

    rig.list().selectRow (0);
    rig.list().selectRow (1, false, false);
    files.clear();
    ASSERT_TRUE (rig.page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    EXPECT_TRUE (juce::File (files[0] + "/2 - ~Lead.kptc").existsAsFile());
}

TEST (PatchPage, TheListSavesToAndReadsFromThePool)
{
    PageRig rig (5);
    ASSERT_TRUE (rig.connected);
    rig.list().refreshRows();

    // "Save to Patch Pool" of two rows: a new group.
    rig.list().selectRow (0);
    rig.list().selectRow (3, false, false);
    // Item 1 saves the selected rows; the row argument 0 is not what picks them, as row 3 is saved
    // too.
    rig.list().menuItemChosen (1, 0);
    ASSERT_EQ (rig.root().getNumChildren(), 1);
    EXPECT_EQ (childNames (rig.root().getChild (0)), (std::vector<std::string> { "P0", "P3" }));

    // "Read from Patch Pool" at row 1: the pool's selected patches from place 1 on.
    rig.flush();
    rig.selectInPool (rig.root().getChild (0));
    EXPECT_EQ (rig.pool().getNumSelectedPatches(), 2);
    rig.list().menuItemChosen (2, 1);
    ASSERT_TRUE (rig.waitForJobs());
    // Read at row 1, the two patches go to places 1 and 2, in the order of the group.
    EXPECT_EQ (rig.pedalName (1), "P0");
    EXPECT_EQ (rig.pedalName (2), "P3");
}

TEST (PatchPage, PoolItemsDroppedOnTheListAtGapZeroWriteNothingAndAtGapThreeFromPlaceTwo)
{
    PageRig rig (6);
    ASSERT_TRUE (rig.connected);
    rig.list().refreshRows();
    rig.pool().addPatches (std::vector<DevicePatch> { makePatch ("X"), makePatch ("Y") }, -1, false, {});
    rig.flush();
    rig.selectInPool (rig.root().getChild (0));

    auto drop = [&] (int gapIndex)
    {
        juce::DragAndDropTarget::SourceDetails details (PatchPoolItem::groupDescription, &rig.pool().getTreeView(), PageRig::gap (gapIndex));
        ASSERT_TRUE (rig.list().isInterestedInDragSource (details));
        rig.list().itemDragEnter (details);
        EXPECT_EQ (rig.list().getDragCount(), 2);
        rig.list().itemDropped (details);
        ASSERT_TRUE (rig.waitForJobs());
    };
    const auto names = [&] { std::vector<std::string> n; for (uint32_t i = 0; i < 6; ++i) n.push_back (rig.pedalName (i)); return n; };

    const auto before = names();
    // Patches go to the place before the gap and those after it. Gap 0 has no place before it, so
    // nothing is written; gap 3 starts at place 2, and X and Y land on places 2 and 3.
    drop (0);
    EXPECT_EQ (names(), before);

    drop (3);
    EXPECT_EQ (names(), (std::vector<std::string> { "P0", "P1", "X", "Y", "P4", "P5" }));

    // The list's menu "Undo" writes the places back, and the pool stays as it is, saved.
    rig.list().menuItemChosen (3, 0);
    ASSERT_TRUE (rig.waitForJobs());
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return names() == before; }));
}

TEST (PatchPage, ClosingThePageClearsTheUndoHistory)
{
    PageRig rig (3);
    ASSERT_TRUE (rig.connected);
    rig.page->getBackupButton().triggerClick();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.root().getNumChildren() == 1; }));
    ASSERT_TRUE (getUndoManager().canUndo());
    rig.page.reset();
    // The undo manager lives on after the page; an action left in it would refer to a store that
    // is gone.
    EXPECT_FALSE (getUndoManager().canUndo());
    EXPECT_FALSE (rig.userData().getChildFile ("Temp").exists());
}

TEST (PatchPage, BackupChangeRestoreAndUndoEndToEnd)
{
    PageRig rig (4);
    ASSERT_TRUE (rig.connected);
    rig.list().refreshRows();
    const auto names = [&] { std::vector<std::string> n; for (uint32_t i = 0; i < 4; ++i) n.push_back (rig.pedalName (i)); return n; };
    const auto original = names();

    // Backup All.
    rig.page->getBackupButton().triggerClick();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.root().getNumChildren() == 1; }));
    const auto backup = rig.root().getChild (0);

    // A pool patch dragged onto the list's gap 2 replaces place 1.
    rig.pool().getTreeView().clearSelectedItems();
    // With nothing selected, the new patch goes to the end of the root, as child 1 after the
    // backup group.
    rig.pool().addPatches (std::vector<DevicePatch> { makePatch ("Other") }, -1, false, {});
    rig.flush();
    rig.selectInPool (rig.root().getChild (1));
    juce::DragAndDropTarget::SourceDetails details (PatchPoolItem::patchDescription, &rig.pool().getTreeView(), PageRig::gap (2));
    rig.list().itemDragEnter (details);
    rig.list().itemDropped (details);
    ASSERT_TRUE (rig.waitForJobs());
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pedalName (1) == "Other"; }));

    // Restore All of the backup puts every place back.
    rig.selectInPool (backup);
    ASSERT_TRUE (rig.pool().isBackupGroupSelected());
    // Without a window the pool cannot get the focus that shows this button, so it is shown
    // directly.
    rig.page->getRestoreButton().setVisible (true);
    rig.page->getRestoreButton().triggerClick();
    // The restore may begin and end between two looks: wait for what it leaves behind.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&]
                                                       {
                                                           rig.flush();
                                                           // The first two conditions also hold before the
                                                           // restore has begun; the names tell that it is over.
                                                           return ! rig.pool().isRestoringBackup() && rig.model().pendingJobCount() == 0
                                                                  && names() == original;
                                                       }));

    // The main window's Undo (the shared history) writes the overwritten places back.
    ASSERT_TRUE (getUndoManager().undo());
    ASSERT_TRUE (rig.waitForJobs());
    // One undo takes back the restore alone: place 1 holds "Other" again, as just before the
    // restore, because the drop is an older action.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pedalName (1) == "Other"; }));
}
