/*
 * Drives the patch pool view the way the tree, its menu and its dialogs would, then compares the
 * node tree, the view's items, the patch files and the index on disk. The usual path is to add
 * patches, open or select nodes, act, flush, and only then look up items, because items are
 * rebuilt after a change while nodes stay usable. Pedal writes, dialog clicks and notices finish
 * on the message loop, so tests pump it until a condition holds. Tests that need the pedal first
 * assert that the rig is connected; the others pass false to the rig.
 */
#include "PoolViewRig.h"

#include "library/PatchNameText.h"
#include "guisupport/PixelProbe.h"
#include "guisupport/WindowOnScreen.h"
#include "library/PatchGroupPropertiesComponent.h"
#include "library/PatchPropertiesComponent.h"
#include "support/LongPath.h"
#include "support/FileSizeLimit.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace pool_testing;
using Ids = PatchPoolStore::Ids;

TEST (PatchPoolView, ShowsGroupsAndMarksPatchesThatDoNotFitTheConnectedPedal)
{
    PoolViewRig rig;
    ASSERT_TRUE (rig.connected);
    // "Other" lists no effects, so its failure to fit must come from the third argument and not
    // from a missing effect. The two findings are kept apart: isCompatible and hasMissingEffects
    // are separate flags on an item.
    const auto group = rig.add ({ makePatch ("Fits", { installedEffectId }), makePatch ("Other", {}, 2),
                                  makePatch ("Lacks", { missingEffectId }) });
    // The group has to be open and the view flushed before item() can find its patches, since a
    // closed group has no sub-items.
    rig.open (group);
    rig.flush();

    auto* fits = rig.item (group.getChild (0));
    auto* other = rig.item (group.getChild (1));
    auto* lacks = rig.item (group.getChild (2));
    ASSERT_TRUE (fits != nullptr && other != nullptr && lacks != nullptr);
    EXPECT_TRUE (fits->isCompatible());
    EXPECT_FALSE (fits->hasMissingEffects());
    EXPECT_FALSE (other->isCompatible());
    EXPECT_TRUE (lacks->hasMissingEffects());
    EXPECT_EQ (fits->getDragSourceDescription().toString(), "PatchPoolItem");
    // Whether a patch fits is carried in the drag description itself, so a drop target can tell
    // from the text alone and needs no access to the item.
    EXPECT_EQ (other->getDragSourceDescription().toString(), "PatchPoolItemIncompatible");
    EXPECT_EQ (rig.item (group)->getDragSourceDescription().toString(), "PatchPoolGroup");

    // The dark text of a patch that does not fit, the warning sign of one that lacks effects.
    juce::Image image (juce::Image::RGB, 200, 26, true);
    {
        // The context lives in its own block so that it is destroyed, and the drawing finished,
        // before any pixel is read.
        juce::Graphics g (image);
        g.fillAll (Palette::panelBody);
        other->paintItem (g, 200, 26);
    }
    EXPECT_FALSE (pixels::anyDiffers (image, { 0, 0, 200, 26 }, Palette::panelBody, 60));
    {
        juce::Graphics g (image);
        g.fillAll (Palette::panelBody);
        lacks->paintItem (g, 200, 26);
    }
    // The same tolerance of 60 that hid the dark text must be exceeded here, in x 4 to 63, where
    // the name of this patch is drawn in a clearly visible colour.
    EXPECT_TRUE (pixels::anyDiffers (image, { 4, 0, 60, 26 }, Palette::panelBody, 60));
    bool orange = false;
    // Looks for the sign anywhere in x 40 to 199 and y 5 to 20, because its place depends on the
    // width of the name. One pixel within 30 of the orange is enough, which allows for blended
    // edges.
    for (int x = 40; x < 200; ++x)
        for (int y = 5; y < 21; ++y)
            orange = orange || pixels::near (image.getPixelAt (x, y), juce::Colour (247, 148, 29), 30);
    EXPECT_TRUE (orange);

    // After the pedal goes every patch fits again.
    rig.model().Disconnect();
    // The view learns of the disconnection through the message loop, so the flush is repeated
    // inside the condition. The item pointers from above are used again, which relies on this
    // change updating the items in place and not rebuilding them.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { rig.flush(); return other->isCompatible(); }));
    EXPECT_FALSE (lacks->hasMissingEffects());
}

TEST (PatchPoolView, TheFirstLevelIsBuiltAndTheRootHidden)
{
    PoolViewRig rig (5, false);
    // Two patches added together become a group, while a single one goes in loose, directly under
    // the root. That gives the root two sub-items from three patches.
    rig.add ({ makePatch ("A"), makePatch ("B") });
    rig.add ({ makePatch ("Solo") });
    auto* root = rig.pool->getRootItem();
    ASSERT_NE (root, nullptr);
    EXPECT_FALSE (rig.pool->getTreeView().isRootItemVisible());
    ASSERT_EQ (root->getNumSubItems(), 2);
    // A closed group has no sub-items (so patches dropped on it land beside it).
    EXPECT_EQ (root->getSubItem (0)->getNumSubItems(), 0);
    // The item must still claim that it may have sub-items, or the tree view would show it as a
    // leaf that cannot be opened.
    EXPECT_TRUE (root->getSubItem (0)->mightContainSubItems());

    // A new pool made again from disk shows the same.
    rig.pool.reset();
    // The old view was reset first on purpose: a plain assignment would construct the new view
    // before destroying the old one, and both would work on the same user data folder for a
    // moment.
    rig.pool = std::make_unique<PatchPoolComponent> (rig.model(), rig.undo, rig.userData(), rig.legacy());
    EXPECT_EQ (rig.pool->getRootItem()->getNumSubItems(), 2);
}

TEST (PatchPoolView, DeletingAGroupAndUndoingFromTheMenu)
{
    PoolViewRig rig (5, false);
    const auto group = rig.add ({ makePatch ("A"), makePatch ("B") });
    const auto files = listedFiles (group);
    rig.select ({ group });
    rig.pool->deleteSelected();
    rig.flush();
    EXPECT_EQ (rig.root().getNumChildren(), 0);
    // Deleted patch files are moved to Temp under the user data and not erased, which is what lets
    // undo put them back. Dragged-out copies use a different Temp, the one inside the patches
    // folder.
    for (const auto& file : files)
        EXPECT_TRUE (rig.userData().getChildFile ("Temp").getChildFile (file).existsAsFile()) << file;

    // "Undo" of the menu: group, patches and files back, and saved.
    rig.pool->itemMenuChosen (3, rig.root());
    rig.flush();
    ASSERT_EQ (rig.root().getNumChildren(), 1);
    EXPECT_EQ (childNames (rig.root().getChild (0)), (std::vector<std::string> { "A", "B" }));
    for (const auto& file : files)
        EXPECT_TRUE (rig.patches().getChildFile (file).existsAsFile()) << file;
    // The index is loaded afresh from disk and compared with the tree in memory, including
    // properties and children, so an undo that changed only the memory would fail here.
    const auto disk = IndexFile::load (rig.pool->getStore().getIndexFile(), Ids::poolRoot);
    EXPECT_TRUE (disk.tree.isEquivalentTo (rig.root()));
    EXPECT_EQ (rig.pool->getRootItem()->getNumSubItems(), 1);

    // The Temp folder of the user data goes with the view.
    rig.pool->deleteSelected();
    // Destroying the view is the step under test, so it happens here while the rig can still show
    // the folder.
    rig.pool.reset();
    EXPECT_FALSE (rig.userData().getChildFile ("Temp").exists());
}

TEST (PatchPoolView, MovesKeepOpennessAndRemoveGroupsLeftEmpty)
{
    PoolViewRig rig (5, false);
    const auto first = rig.add ({ makePatch ("A1"), makePatch ("A2") });
    const auto second = rig.add ({ makePatch ("B1"), makePatch ("B2") });
    rig.open (first);
    rig.open (second);
    rig.flush();

    // Both patches of the second group into the first, at its start.
    rig.select ({ second.getChild (0), second.getChild (1) });
    // The call names only the target and position; what moves is the current selection. Taking
    // both patches leaves the second group empty, so it goes too and the root keeps one child.
    rig.pool->dropPoolItems (first, 0);
    rig.flush();
    EXPECT_EQ (childNames (first), (std::vector<std::string> { "B1", "B2", "A1", "A2" }));
    EXPECT_EQ (childNames (rig.root()), (std::vector<std::string> { "New Patch Group 1" }));
    // The item is looked up again because the move rebuilt it. The new item has to take over the
    // open state of the old one, otherwise it would be closed and have no sub-items to count.
    EXPECT_TRUE (rig.item (first)->isOpen());
    EXPECT_EQ (rig.item (first)->getNumSubItems(), 4);

    // One undo brings back the group and the patches.
    ASSERT_TRUE (rig.undo.undo());
    rig.flush();
    EXPECT_EQ (childNames (rig.root()), (std::vector<std::string> { "New Patch Group 1", "New Patch Group 2" }));
    EXPECT_EQ (childNames (rig.root().getChild (1)), (std::vector<std::string> { "B1", "B2" }));
    const auto disk = IndexFile::load (rig.pool->getStore().getIndexFile(), Ids::poolRoot);
    EXPECT_TRUE (disk.tree.isEquivalentTo (rig.root()));
}

TEST (PatchPoolView, DropRulesOfTheTree)
{
    PoolViewRig rig (5, false);
    const auto group = rig.add ({ makePatch ("A1"), makePatch ("A2") });
    const auto loose = rig.add ({ makePatch ("Loose") });
    auto* root = rig.pool->getRootItem();
    auto* groupItem = rig.item (group);
    auto* looseItem = rig.item (loose);

    // A drag is judged by its description together with the component it comes from. The cases
    // vary one at a time: "foreign" has the right text but the wrong source, "unknown" the right
    // source but the wrong text, and "rows" is a description that is welcome from another
    // component.
    juce::DragAndDropTarget::SourceDetails own (PatchPoolItem::patchDescription, &rig.pool->getTreeView(), {});
    juce::DragAndDropTarget::SourceDetails ownGroup (PatchPoolItem::groupDescription, &rig.pool->getTreeView(), {});
    juce::Label elsewhere;
    juce::DragAndDropTarget::SourceDetails foreign (PatchPoolItem::patchDescription, &elsewhere, {});
    juce::DragAndDropTarget::SourceDetails rows (PatchPoolItem::patchListRowsDescription, &elsewhere, {});
    juce::DragAndDropTarget::SourceDetails unknown ("EffectPoolItem", &rig.pool->getTreeView(), {});

    EXPECT_TRUE (root->isInterestedInDragSource (own));
    EXPECT_TRUE (root->isInterestedInDragSource (ownGroup));
    EXPECT_FALSE (root->isInterestedInDragSource (foreign));
    EXPECT_FALSE (root->isInterestedInDragSource (unknown));
    EXPECT_TRUE (root->isInterestedInDragSource (rows));
    // A loose patch is a leaf, so nothing of the pool can be dropped into it.
    EXPECT_FALSE (looseItem->isInterestedInDragSource (own));
    // A closed group takes nothing of the pool; an open one takes patches, not groups.
    EXPECT_FALSE (groupItem->isInterestedInDragSource (own));
    groupItem->setOpen (true);
    EXPECT_TRUE (groupItem->isInterestedInDragSource (own));
    EXPECT_FALSE (groupItem->isInterestedInDragSource (ownGroup));

    // The extension is compared without regard to case, and one file of another kind refuses the
    // whole drag. An empty list is accepted, as it holds no file that fails the test.
    EXPECT_TRUE (root->isInterestedInFileDrag ({ "/x/a.kptc", "/x/B.KPTC" }));
    EXPECT_TRUE (root->isInterestedInFileDrag ({}));
    EXPECT_FALSE (root->isInterestedInFileDrag ({ "/x/a.kptc", "/x/b.txt" }));
}

TEST (PatchPoolView, PatchListRowsAndFilesDroppedIn)
{
    PoolViewRig rig (5);
    ASSERT_TRUE (rig.connected);
    const auto group = rig.add ({ makePatch ("A1"), makePatch ("A2") });

    // Rows of a list: several onto the group make a new group just before it.
    juce::TableListBox list;
    list.setMultipleSelectionEnabled (true);
    // The model only gives the list five rows to select, matching the pedal's five patches;
    // selecting a row beyond the row count would do nothing. The patches come from the pedal, and
    // the list supplies no more than the selected row numbers.
    struct Rows : juce::TableListBoxModel
    {
        int getNumRows() override { return 5; }
        void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
        void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    } rowsModel;
    list.setModel (&rowsModel);
    list.selectRow (3);
    // The last argument false keeps row 3 selected. Rows are chosen as 3 then 1, yet the group
    // must come out as P1, P3, in row order and not in order of selection.
    list.selectRow (1, false, false);
    rig.pool->dropPatchListRows (&list, group, 0);
    rig.flush();
    ASSERT_EQ (rig.root().getNumChildren(), 2);
    EXPECT_EQ (childNames (rig.root().getChild (0)), (std::vector<std::string> { "P1", "P3" }));
    // Comparing value trees with == tests for the same node, not for equal content, so this shows
    // that the original group was pushed from index 0 to 1 and was not copied.
    EXPECT_EQ (rig.root().getChild (1), group);

    // One row at the root's end: a loose patch.
    list.selectRow (4);
    // Selecting row 4 without the extra arguments deselected rows 1 and 3, so a single patch is
    // dropped. The root has two children at this point, which makes index 2 its end.
    rig.pool->dropPatchListRows (&list, rig.root(), 2);
    EXPECT_EQ (rig.root().getChild (2).getProperty (Ids::name).toString(), "P4");

    // Files: sorted naturally, unreadable ones skipped.
    const auto in = rig.rig.folder.getChildFile ("in");
    writePatchAt (in.getChildFile ("F10.kptc"), "F10");
    writePatchAt (in.getChildFile ("F9.kptc"), "F9");
    ASSERT_TRUE (in.getChildFile ("bad.kptc").replaceWithText ("x"));
    rig.pool->getTreeView().clearSelectedItems();
    // Dropped as F10, bad, F9. The unreadable file falls out and the other two form a group at
    // index 0, with 9 before 10; a plain text comparison would put "F10" first.
    rig.pool->dropFiles ({ in.getChildFile ("F10.kptc").getFullPathName(), in.getChildFile ("bad.kptc").getFullPathName(),
                           in.getChildFile ("F9.kptc").getFullPathName() }, rig.root(), 0);
    EXPECT_EQ (childNames (rig.root().getChild (0)), (std::vector<std::string> { "F9", "F10" }));
}

TEST (PatchPoolView, DragOutOffersCopiesThatExist)
{
    PoolViewRig rig (5, false);
    const auto group = rig.add ({ makePatch ("A"), makePatch ("B") });
    rig.open (group);
    rig.flush();
    const auto temp = rig.patches().getChildFile ("Temp");
    juce::DragAndDropTarget::SourceDetails details (PatchPoolItem::patchDescription, &rig.pool->getTreeView(), {});

    // One patch: its name plus ".kptc".
    rig.select ({ group.getChild (0) });
    juce::StringArray files;
    bool canMove = false;
    ASSERT_TRUE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    // Moving is allowed because the files offered are copies in Temp: a receiver that takes them
    // away leaves the pool's own files where they are.
    EXPECT_TRUE (canMove);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (juce::File (files[0]), temp.getChildFile ("A.kptc"));
    EXPECT_TRUE (juce::File (files[0]).existsAsFile());

    // Two patches: a dated folder with numbered copies.
    rig.select ({ group.getChild (0), group.getChild (1) });
    files.clear();
    ASSERT_TRUE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    const juce::File folder (files[0]);
    // Only the start of the name is compared, "20" being the first digits of the year, because the
    // rest changes with the clock. The single entry in the list is the folder, not the copies
    // inside it.
    EXPECT_TRUE (folder.getFileName().startsWith ("New Patch Group 20")) << folder.getFileName();
    EXPECT_TRUE (folder.getChildFile ("1 - A.kptc").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("2 - B.kptc").existsAsFile());
    EXPECT_FALSE (temp.getChildFile ("A.kptc").exists()); // each drag-out empties Temp first

    // On the screen, only a pointer outside the window makes it a drag of files: the toolkit also
    // asks while its own drag picture hides the window under the pointer, and the patches must
    // still reach the targets in it then.
    testing_support::expectFilesOfferedOnlyOutsideTheWindow (*rig.pool, details);

    // A group: a folder named after it, inside Temp whatever the name.
    for (const char* name : { "Live", "..", "../../x", "a/b" })
    {
        // Copying a value tree copies a handle, so setting the name on "node" renames the group
        // itself. The null undo manager keeps the change out of the undo history.
        auto node = group;
        node.setProperty (Ids::name, name, nullptr);
        rig.select ({ group });
        files.clear();
        ASSERT_TRUE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove)) << name;
        // The parent has to be exactly Temp. Used unchanged, ".." or "../../x" would climb out of
        // the folder, and "a/b" would land one level too deep.
        EXPECT_EQ (juce::File (files[0]).getParentDirectory(), temp) << name;
        EXPECT_EQ (juce::File (files[0]).getNumberOfChildFiles (juce::File::findFiles), 2) << name;
    }

    // Files that are missing, or named unsafely in the index, are not offered.
    auto patch = group.getChild (0);
    // Only the file on disk is removed. The node stays in the pool and can still be selected, so
    // the view has to check that the file exists before offering it.
    ASSERT_TRUE (rig.patches().getChildFile (patch.getProperty (Ids::filename).toString()).deleteFile());
    rig.select ({ patch });
    files.clear();
    EXPECT_FALSE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    EXPECT_TRUE (files.isEmpty());
    auto other = group.getChild (1);
    // The first patch has already lost its file, and this one now carries a path where a bare file
    // name belongs. The group therefore has nothing left to offer, and the call must return false.
    other.setProperty (Ids::filename, "../user/Patches/" + other.getProperty (Ids::filename).toString(), nullptr);
    rig.select ({ group });
    files.clear();
    EXPECT_FALSE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove));
}

TEST (PatchPoolView, DraggedOutCopiesKeepTheirNamesInsideTemp)
{
    PoolViewRig rig (5, false);
    const auto temp = rig.patches().getChildFile ("Temp");
    // Expected paths are joined as plain text, because getChildFile would itself resolve the "~"
    // names under test and give the wrong expectation.
    const auto inTemp = [&] (const juce::String& name) { return temp.getFullPathName() + "/" + name; };
    juce::DragAndDropTarget::SourceDetails details (PatchPoolItem::patchDescription, &rig.pool->getTreeView(), {});
    // The toolkit's getChildFile reads a name that begins with "~" as a path from a home folder.
    const struct { const char* name; const char* patchFile; const char* groupFolder; } cases[] = {
        { "~Lead", "~Lead.kptc", "~Lead" }, { "~", "~.kptc", "~" }, { "~/x", "~_x.kptc", "~_x" },
        { ".", "Patch.kptc", "New Patch Group" }, { "..", "Patch.kptc", "New Patch Group" }, { "a/b", "a_b.kptc", "a_b" },
    };
    // Each name is tried on a loose patch and then on a group. A slash becomes an underscore, so
    // "~/x" gives "~_x", while "." and ".." leave nothing usable and fall back to "Patch" or "New
    // Patch Group".
    for (const auto& c : cases)
    {
        juce::StringArray files;
        bool canMove = false;
        rig.select ({}); // additions go to the end
        rig.select ({ rig.add ({ makePatch (c.name) }) });
        ASSERT_TRUE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove)) << c.name;
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0], inTemp (c.patchFile)) << c.name;
        EXPECT_TRUE (juce::File (files[0]).existsAsFile()) << c.name;

        rig.select ({});
        auto group = rig.add ({ makePatch (c.name), makePatch ("B") });
        // The name is set on the node after adding, since a new group gets a generated name.
        group.setProperty (Ids::name, c.name, nullptr);
        rig.select ({ group });
        files.clear();
        ASSERT_TRUE (rig.pool->shouldDropFilesWhenDraggedExternally (details, files, canMove)) << c.name;
        EXPECT_EQ (files[0], inTemp (c.groupFolder)) << c.name;
        EXPECT_EQ (juce::File (files[0]).getNumberOfChildFiles (juce::File::findFiles), 2) << c.name;
    }
}

TEST (PatchPoolView, CopyToDeviceWritesThePlaceChosenInThePatchListAndUndoWritesItBack)
{
    PoolViewRig rig (5);
    ASSERT_TRUE (rig.connected);
    const auto loose = rig.add ({ makePatch ("Pooled") });
    // The name held by the pedal is kept for two uses: to show that the refused copies wrote
    // nothing, and to recognise the old patch once undo has written it back.
    const auto before = rig.pedalName (2);

    // No place chosen yet: nothing is written.
    rig.pool->itemMenuChosen (1, loose);
    // Waiting for the jobs gives the next check its meaning: with a write still pending, an
    // unchanged name would prove nothing.
    EXPECT_TRUE (rig.waitForJobs());
    EXPECT_EQ (rig.pedalName (2), before);

    // A place beyond the table: nothing either.
    rig.model().selectedPatchNumber = 99;
    // The pedal has 5 patches, numbered 0 to 4, so 99 must be refused and start no write that
    // could fail later.
    rig.pool->itemMenuChosen (1, loose);
    EXPECT_TRUE (rig.waitForJobs());

    rig.model().selectedPatchNumber = 2;
    rig.pool->itemMenuChosen (1, loose);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pedalName (2) == "Pooled"; }));
    // The write has to be complete before undo is asked for, since undo sends another write to the
    // same place.
    ASSERT_TRUE (rig.waitForJobs());

    ASSERT_TRUE (rig.undo.undo());
    // Undoing a copy is itself a write to the pedal, so success of undo() only means that it was
    // started; the name has to be waited for.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pedalName (2) == before; }));
}

TEST (PatchPoolView, RestoreAllWritesTheBackupFromTheFirstPlaceAndClosesItsDialog)
{
    PoolViewRig rig (5);
    ASSERT_TRUE (rig.connected);
    // The last argument marks the group as a backup, which isBackupGroupSelected then recognises
    // and restoring needs.
    const auto group = rig.add (numberedPatches ("B", 7), true);
    rig.select ({ group });
    ASSERT_TRUE (rig.pool->isBackupGroupSelected());

    rig.pool->restoreSelectedBackup();
    // Both checks come before the message loop runs again, while the restore has been started but
    // cannot yet have reported its end.
    EXPECT_TRUE (rig.pool->isRestoringBackup());
    EXPECT_NE (rig.pool->getProgressDialog(), nullptr);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { rig.flush(); return ! rig.pool->isRestoringBackup(); }));
    // A pedal of 5 patches takes the first 5.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ (rig.pedalName (i), "B" + std::to_string (i));
    // The dialog is waited for separately, because it may close a little after the restore itself
    // is reported as finished. B0 to B4 have gone to places 0 to 4, and B5 and B6 are left out.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pool->getProgressDialog() == nullptr; }));
}

TEST (PatchPoolView, RestoreAllWithAWriteRefusedPartWayClosesItsDialog)
{
    PoolViewRig rig (5);
    ASSERT_TRUE (rig.connected);
    const auto group = rig.add (numberedPatches ("R", 5), true);
    rig.select ({ group });

    // The pedal stops answering after two patches.
    rig.rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply, .skip = 2 });
    rig.pool->restoreSelectedBackup();
    // A failed write must end the restoring state just as a successful one does, or the dialog
    // would stay open for good.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { rig.flush(); return ! rig.pool->isRestoringBackup(); }));
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pool->getProgressDialog() == nullptr; }));
    EXPECT_NE (rig.pedalName (4), "R4");
}

TEST (PatchPoolView, PropertiesOfAPatchWhoseFileCannotBeReadAllowNoSave)
{
    PoolViewRig rig (5, false);
    const auto loose = rig.add ({ makePatch ("Gone") });
    const auto file = rig.patches().getChildFile (loose.getProperty (Ids::filename).toString());
    // The file is damaged after the patch was added, so the node and the index still look normal
    // and only reading the file shows the trouble.
    ASSERT_TRUE (file.replaceWithText ("damaged"));

    rig.pool->showProperties (loose);
    auto* content = waitForDialogContent<PatchPropertiesComponent>();
    ASSERT_NE (content, nullptr);
    EXPECT_FALSE (content->getOkButton().isEnabled());
    // The click is tried although the button is disabled, so that the bytes of the file, and not
    // only the look of the button, show that nothing was saved.
    content->getOkButton().triggerClick();
    PoolViewRig::closeDialogs();
    EXPECT_EQ (file.loadFileAsString(), "damaged");
}

TEST (PatchPoolView, RenamingAPatchInItsPropertiesWritesItsFileAndUndoRestoresTheBytes)
{
    PoolViewRig rig (5, false);
    const auto loose = rig.add ({ makePatch ("Old") });
    const auto file = rig.patches().getChildFile (loose.getProperty (Ids::filename).toString());
    // Undo is judged by raw bytes and not by the parsed patch: a file written again with the same
    // meaning but another layout would not count as restored.
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    rig.pool->showProperties (loose);
    auto* content = waitForDialogContent<PatchPropertiesComponent>();
    ASSERT_NE (content, nullptr);
    content->getNameEditor().setText ("New");
    content->getOkButton().triggerClick();
    // The click is delivered through the message loop, so the new name appears later. The name
    // lives in three places, the node, the patch file and the index, and they are checked in turn.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return loose.getProperty (Ids::name).toString() == "New"; }));

    DevicePatch written;
    ASSERT_TRUE (loadPatchFile (file, written, PatchTextLanguage::English));
    EXPECT_EQ (written.name, "New");
    const auto disk = IndexFile::load (rig.pool->getStore().getIndexFile(), Ids::poolRoot);
    EXPECT_EQ (disk.tree.getChild (0).getProperty (Ids::name).toString(), "New");

    ASSERT_TRUE (rig.undo.undo());
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (loose.getProperty (Ids::name).toString(), "Old");
    EXPECT_EQ (IndexFile::load (rig.pool->getStore().getIndexFile(), Ids::poolRoot).tree.getChild (0).getProperty (Ids::name).toString(), "Old");
}

TEST (PatchPoolView, ARenameThatCannotBeWrittenOrUndoneIsToldAndNodeAndFileKeepOneName)
{
    PoolViewRig rig (5, false);
    const auto loose = rig.add ({ makePatch ("Old") });
    const auto file = rig.pool->getStore().fileOf (loose);
    ASSERT_TRUE (file.has_value());
    // Reads the file anew at each call. An unreadable file yields a text that equals neither "Old"
    // nor "New", so damage cannot pass for either outcome.
    const auto nameInFile = [&]
    {
        DevicePatch patch;
        return loadPatchFile (*file, patch, PatchTextLanguage::English) ? patch.name : std::string ("<unreadable>");
    };
    // The lambda returns nothing because a fatal assertion needs a void function. Such a failure
    // leaves only this lambda; the test body goes on after it.
    const auto rename = [&] (const char* name)
    {
        rig.pool->showProperties (loose);
        auto* content = waitForDialogContent<PatchPropertiesComponent>();
        ASSERT_NE (content, nullptr);
        content->getNameEditor().setText (name);
        content->getOkButton().triggerClick();
    };
    // Demands exactly one notice, so a refusal told twice fails as well. Earlier notices must be
    // closed before this is used again.
    const auto toldNotWritten = [&]
    {
        return testing_support::runMessageLoopUntil ([&]
        {
            const auto notices = openNotices();
            return notices.size() == 1 && notices[0].contains ("could not be written");
        });
    };

    // Writes fail: the rename is told and changes nothing.
    {
        const testing_support::FileSizeLimit full;
        rename ("New");
        // The wait belongs inside the block: the click is handled only when the message loop runs,
        // and the write has to happen while the limit is still in force.
        ASSERT_TRUE (toldNotWritten());
    }
    PoolViewRig::closeDialogs();
    EXPECT_EQ (loose.getProperty (Ids::name).toString(), "Old");
    EXPECT_EQ (nameInFile(), "Old");

    // The rename written, its undo refused: told, and both keep the new name.
    rename ("New");
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return loose.getProperty (Ids::name).toString() == "New"; }));
    {
        const testing_support::FileSizeLimit full;
        // The result of undo() is not asserted, as the refusal is recognised by its notice. When
        // the old file cannot be written back, the node must keep "New" too, or it would disagree
        // with its file.
        rig.undo.undo();
        ASSERT_TRUE (toldNotWritten());
    }
    PoolViewRig::closeDialogs();
    EXPECT_EQ (loose.getProperty (Ids::name).toString(), "New");
    EXPECT_EQ (nameInFile(), "New");
}

TEST (PatchPoolView, TheRestoringDialogClosesWhenThePedalGoes)
{
    PoolViewRig rig (5);
    ASSERT_TRUE (rig.connected);
    const auto group = rig.add (numberedPatches ("G", 3), true);
    rig.select ({ group });

    // The pedal answers nothing: the write cannot end by itself for a while.
    rig.rig.pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply });
    rig.pool->restoreSelectedBackup();
    ASSERT_TRUE (rig.pool->isRestoringBackup());
    // The state is set on the model alone and the pedal stays silent, so the write is still
    // waiting. The dialog has to close because of the state change and not because the job ended.
    rig.model().setState (DeviceState::Disconnected);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { rig.flush(); return ! rig.pool->isRestoringBackup(); }));
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return rig.pool->getProgressDialog() == nullptr; }));
    // Lifting the fault lets the waiting job finish, and the next line waits for it so that no job
    // is left running when the rig is destroyed.
    rig.rig.pedal.pedal.setFault ({});
    rig.waitForJobs();
}

TEST (PatchPoolView, ItemsHandDropsToTheViewAndAreRebuiltAfterwards)
{
    PoolViewRig rig (5, false);
    const auto first = rig.add ({ makePatch ("A1"), makePatch ("A2") });
    const auto second = rig.add ({ makePatch ("B1"), makePatch ("B2") });
    rig.open (first);
    rig.open (second);
    rig.flush();

    // Through the items themselves, as the tree view calls them: the target item is rebuilt by the
    // move it carries out (the sanitizer sees any use of it afterwards).
    rig.select ({ second.getChild (0) });
    juce::DragAndDropTarget::SourceDetails own (PatchPoolItem::patchDescription, &rig.pool->getTreeView(), {});
    auto* target = rig.item (first);
    ASSERT_TRUE (target->isInterestedInDragSource (own));
    // Index 1 puts B1 between A1 and A2. "target" must not be touched after this call; it is
    // looked up again where an item is needed.
    target->itemDropped (own, 1);
    rig.flush();
    EXPECT_EQ (childNames (first), (std::vector<std::string> { "A1", "B1", "A2" }));

    const auto in = rig.rig.folder.getChildFile ("in");
    writePatchAt (in.getChildFile ("D.kptc"), "D");
    rig.pool->getTreeView().clearSelectedItems();
    rig.pool->getRootItem()->filesDropped ({ in.getChildFile ("D.kptc").getFullPathName() }, 0);
    rig.flush();
    EXPECT_EQ (rig.root().getChild (0).getProperty (Ids::name).toString(), "D");
    // The three are D, the first group and what is left of the second one: it still holds B2, and
    // only a group left empty is removed.
    EXPECT_EQ (rig.pool->getRootItem()->getNumSubItems(), 3);
}

TEST (PatchPoolView, AGroupsPropertiesRenameItWithUndoAndTheIndexFollows)
{
    PoolViewRig rig (5, false);
    const auto group = rig.add ({ makePatch ("A"), makePatch ("B") });
    rig.pool->showProperties (group);
    auto* dialog = waitForDialogContent<PatchGroupPropertiesComponent>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getPatchCount().getText(), "2");
    dialog->getNameEditor().setText ("Set list");
    dialog->getOkButton().triggerClick();
    // The name changes once the posted click is handled. The undo further down takes effect at
    // once, so the index can be read right after it.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return group.getProperty (Ids::name).toString() == "Set list"; }));
    EXPECT_EQ (IndexFile::load (rig.pool->getStore().getIndexFile(), Ids::poolRoot).tree.getChild (0).getProperty (Ids::name).toString(), "Set list");

    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (IndexFile::load (rig.pool->getStore().getIndexFile(), Ids::poolRoot).tree.getChild (0).getProperty (Ids::name).toString(),
               "New Patch Group 1");
}

TEST (PatchPoolView, DeletingManyPatchesRebuildsTheirGroupOnce)
{
    PoolViewRig rig (5);
    ASSERT_TRUE (rig.connected);
    const auto group = rig.add (numberedPatches ("D", 40));
    const auto keep = rig.add ({ makePatch ("K1"), makePatch ("K2") });
    rig.open (group);
    rig.open (keep);
    rig.flush();

    juce::Array<juce::ValueTree> all;
    for (const auto& child : group)
        all.add (child);
    rig.select ({});
    // Selects D0 to D38 and leaves D39. The false argument keeps earlier items selected; with
    // true, each step would clear the one before and only a single patch would be deleted.
    for (int i = 0; i < 39; ++i)
        if (auto* item = rig.item (all[i]))
            item->setSelected (true, false);
    // The counter is read as a difference, since opening the groups already read files. If the
    // group were rebuilt after each removal and read what remained, that would be 39 + 38 + ... +
    // 1 = 780 reads, far above the limit of 10.
    const auto readsBefore = rig.pool->getFitReadCount();
    rig.pool->deleteSelected();
    rig.flush();

    EXPECT_EQ (childNames (group), (std::vector<std::string> { "D39" }));
    EXPECT_EQ (rig.item (group)->getNumSubItems(), 1);
    // One rebuild of what changed, not one per removed patch (which would read hundreds of files).
    EXPECT_LE (rig.pool->getFitReadCount() - readsBefore, 10);
}

TEST (PatchPoolView, AnIndexThatCouldNotBeReadIsToldOnceWithWhereItWent)
{
    PoolViewRig rig (5, false);
    // The path is noted first because the store goes away with the view. The view is then closed
    // before the file is replaced, so that it cannot save over the damaged text.
    const auto index = rig.pool->getStore().getIndexFile();
    rig.pool.reset();
    ASSERT_TRUE (index.replaceWithText ("not an index"));

    rig.pool = std::make_unique<PatchPoolComponent> (rig.model(), rig.undo, rig.userData(), rig.legacy());
    // The notice is posted and not shown from the constructor, so the message loop has to run
    // before it can be found.
    ASSERT_TRUE (runPosted());
    // The name ends in a part that varies, hence the wildcard. The unreadable index must be kept
    // with its content intact, and the notice has to give its full path so that the user can find
    // it.
    const auto aside = rig.patches().findChildFiles (juce::File::findFiles, false, "PatchPool.db.unreadable-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "not an index");
    const auto notices = openNotices();
    ASSERT_EQ (notices.size(), 1) << notices.joinIntoString ("\n");
    EXPECT_TRUE (notices[0].contains (aside[0].getFullPathName())) << notices[0];

    // The fresh pool saves, and nothing more is told.
    rig.closeDialogs();
    rig.add ({ makePatch ("A"), makePatch ("B") });
    ASSERT_TRUE (runPosted());
    EXPECT_TRUE (openNotices().isEmpty()) << openNotices().joinIntoString ("\n");
    EXPECT_EQ (rig.root().getNumChildren(), 1);
}

TEST (PatchPoolView, AnIndexThatCanNeitherBeReadNorSetAsideIsToldAndNeverWrittenOver)
{
    PoolViewRig rig (5, false);
    // Room for "Patches/PatchPool.db" and its temporary sibling, not for the set-aside name.
    const juce::String asideName = "Patches/PatchPool.db.unreadable-" + juce::String (juce::Time::currentTimeMillis());
    // Only the length of the set-aside name matters. The folder is made so deep that a name one
    // character shorter still fits, so the index can be read and written there but not moved
    // aside.
    const auto userData = testing_support::folderFittingNamesUpTo (rig.rig.folder.getFile(), asideName.length() - 1);
    const auto index = userData.getChildFile ("Patches/PatchPool.db");
    ASSERT_TRUE (index.getParentDirectory().createDirectory());
    ASSERT_TRUE (index.replaceWithText ("not an index"));

    auto pool = std::make_unique<PatchPoolComponent> (rig.model(), rig.undo, userData, rig.legacy());
    ASSERT_TRUE (runPosted());
    EXPECT_EQ (pool->getStore().getRoot().getNumChildren(), 0);
    const auto notices = openNotices();
    ASSERT_EQ (notices.size(), 1) << notices.joinIntoString ("\n");
    EXPECT_TRUE (notices[0].contains (index.getFullPathName())) << notices[0];

    // Saving must report failure and leave the file alone: the pool in memory is empty, and
    // writing it would destroy the only copy of the unreadable index.
    EXPECT_FALSE (pool->savePool());
    ASSERT_TRUE (runPosted());
    // Still one notice after another refused save, so the user is not told again each time the
    // pool tries to write.
    EXPECT_EQ (openNotices().size(), 1) << "the refused saves were told with it";
    EXPECT_EQ (index.loadFileAsString(), "not an index");
    rig.closeDialogs();
    pool.reset();
}

TEST (PatchPoolView, AdditionsThatDoNotAllGoInSaySoAndUnreadableFilesMakeNoGroup)
{
    PoolViewRig rig (5, false);
    // A backup of which one patch could not be written: a group of the other, and the count told.
    rig.pool->addPatches (std::vector<DevicePatch> { makePatch ("A"), DevicePatch() }, -1, true, {});
    ASSERT_TRUE (runPosted());
    // The default-constructed patch is the one that cannot be written, which gives "1 of 2". The
    // whole list of notices is compared, so a second message would fail too.
    EXPECT_EQ (openNotices(), juce::StringArray ("The backup failed: 1 of 2 patches were saved."));
    ASSERT_EQ (rig.root().getNumChildren(), 1);
    // A backup stays a group even when a single patch is left in it, unlike a lone patch added in
    // the ordinary way, which goes in loose.
    EXPECT_EQ (childNames (rig.root().getChild (0)), (std::vector<std::string> { "A" }));
    rig.closeDialogs();

    // Only unreadable files dropped: no group, no number, and the user is told.
    const auto bad = rig.rig.folder.getChildFile ("in/bad.kptc");
    ASSERT_TRUE (bad.getParentDirectory().createDirectory());
    ASSERT_TRUE (bad.replaceWithText ("not a patch"));
    rig.pool->dropFiles ({ bad.getFullPathName() }, rig.root(), 0);
    ASSERT_TRUE (runPosted());
    EXPECT_EQ (openNotices(), juce::StringArray ("The files could not be read as patches."));
    EXPECT_EQ (rig.root().getNumChildren(), 1);
    // The counter stands at 1 from the backup group. A drop that yields no patch must leave it
    // there, so that no group number is used up.
    EXPECT_EQ (static_cast<int> (rig.root().getProperty (Ids::groupCount)), 1);
}
