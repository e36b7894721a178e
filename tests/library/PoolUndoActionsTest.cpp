/*
 * Runs the pool's undoable file actions on real files and compares bytes, names and refusals
 * before and after. A fresh fixture for each test supplies a Patches folder, the path of a Temp
 * folder and an undo manager. Tests of swapping, ordering and history go through that manager:
 * beginNewTransaction opens a step, perform takes ownership of the released pointer even when the
 * action fails, and undo runs the step backwards. The deletion tests mostly call perform and undo
 * on an action of their own, because they also read the moves it recorded.
 */
#include "library/DeletePoolItemUndoAction.h"
#include "library/DummyFileCreateUndoAction.h"
#include "library/SerializePatchPoolAction.h"
#include "library/UndoActionSize.h"
#include "library/WritePatchToFileUndoAction.h"
#include "ui/AppUndoManager.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // The length comes from strlen, so the terminating zero is left out and the block equals a
    // file holding just that text: "kept" gives 4 bytes.
    juce::MemoryBlock bytes (const char* text) { return { text, std::strlen (text) }; }

    DevicePatch patchWithImage (const char* text)
    {
        // Only the image is filled in; a test that needs a name sets it on the returned copy.
        DevicePatch patch;
        patch.image = std::make_shared<const juce::MemoryBlock> (bytes (text));
        return patch;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        // The result of the load is not looked at: a missing file leaves the block empty, which
        // then fails a comparison with any non-empty text.
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    class PoolUndoActions : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Only Patches is created. Temp stays a mere path, so a deletion test that does not
            // create it also covers an action that starts without the folder.
            patchesFolder.createDirectory();
        }

        juce::ValueTree patchNode (const juce::String& fileName)
        {
            // The properties are set without an undo manager, so preparing a node adds nothing to
            // the history a test is about to check.
            juce::ValueTree node ("Patch");
            node.setProperty ("filename", fileName, nullptr);
            return node;
        }

        juce::File writePoolFile (const juce::String& name, const char* text)
        {
            // Joined as text: the toolkit's getChildFile reads a name that begins with "~" as a path.
            const juce::File file (patchesFolder.getFullPathName() + "/" + name);
            // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which does
            // not compile in a function that returns a file.
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        // Declared before the two paths, whose initialisers read it. The undo manager comes last
        // and is therefore destroyed first, together with the actions it still holds.
        testing_support::TemporaryFolder folder;
        juce::File patchesFolder = folder.getChildFile ("Patches");
        juce::File tempFolder = folder.getChildFile ("Temp");
        // The process-wide manager's rules; one of the test's own, so that nothing outlives it.
        juce::UndoManager undo { undoUnitsKept, undoMinimumTransactions };
    };

    TEST_F (PoolUndoActions, WriteToFileSwapsTheFilesExactBytes)
    {
        const auto file = writePoolFile ("a.kptc", "former bytes");
        undo.beginNewTransaction();
        ASSERT_TRUE (undo.perform (std::make_unique<WritePatchToFileUndoAction> (file, patchWithImage ("edited")).release()));
        EXPECT_EQ (contentOf (file), bytes ("edited"));

        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (contentOf (file), bytes ("former bytes"));
        // No temporary sibling is left behind.
        EXPECT_EQ (patchesFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }

    TEST_F (PoolUndoActions, WriteToFileRefusesAFileItCannotReadAndNeverEmptiesIt)
    {
        // There are no former bytes to keep for an undo, so the action must fail without creating
        // the file. A failed perform is not stored, hence nothing to undo afterwards.
        const auto missing = patchesFolder.getChildFile ("missing.kptc");
        undo.beginNewTransaction();
        EXPECT_FALSE (undo.perform (std::make_unique<WritePatchToFileUndoAction> (missing, patchWithImage ("edited")).release()));
        EXPECT_FALSE (missing.exists());
        EXPECT_FALSE (undo.canUndo());

        // The opposite case: the file is readable, but the patch has had no image set. The refusal
        // has to come before the file is opened for writing, or its content would be lost.
        const auto file = writePoolFile ("b.kptc", "kept");
        EXPECT_FALSE (undo.perform (std::make_unique<WritePatchToFileUndoAction> (file, DevicePatch {}).release()));
        EXPECT_EQ (contentOf (file), bytes ("kept"));
    }

    TEST_F (PoolUndoActions, WriteToFileRenamesTheNodeWithItsFileAndARefusedSwapChangesNeither)
    {
        const auto file = writePoolFile ("a.kptc", "former bytes");
        auto node = patchNode ("a.kptc");
        node.setProperty ("name", "Old", nullptr);
        int refusals = 0;
        // Builds a new action on the same file and node at each call; the callback given last
        // counts the refusals.
        const auto action = [&] (const char* name, const char* image)
        {
            auto patch = patchWithImage (image);
            patch.name = name;
            return std::make_unique<WritePatchToFileUndoAction> (file, patch, node, [&] { ++refusals; }).release();
        };

        undo.beginNewTransaction();
        ASSERT_TRUE (undo.perform (action ("New", "edited bytes")));
        EXPECT_EQ (node.getProperty ("name").toString(), "New");
        EXPECT_EQ (contentOf (file), bytes ("edited bytes"));

        // Writes fail: an undo and a new rename are refused and told, and change neither node nor file.
        {
            // The limit lasts as long as this object, so the inner braces mark exactly the stretch
            // in which writes fail.
            const testing_support::FileSizeLimit full;
            // The result is not asserted because UndoManager::undo tells whether there was a step
            // to undo, not whether the action managed it. The counter and the unchanged name and
            // bytes show the refusal instead.
            undo.undo();
            undo.beginNewTransaction();
            EXPECT_FALSE (undo.perform (action ("Other", "other edited bytes")));
        }
        // One refusal from the undo and one from the new rename.
        EXPECT_EQ (refusals, 2);
        EXPECT_EQ (node.getProperty ("name").toString(), "New");
        EXPECT_EQ (contentOf (file), bytes ("edited bytes"));

        // Writes work again: an undo swaps both back.
        undo.beginNewTransaction();
        ASSERT_TRUE (undo.perform (action ("Newer", "newer bytes")));
        ASSERT_TRUE (undo.undo());
        // Back to the state before "Newer", not to "Old": one undo reverts one transaction. The
        // count staying at 2 shows that a successful swap does not call the callback.
        EXPECT_EQ (node.getProperty ("name").toString(), "New");
        EXPECT_EQ (contentOf (file), bytes ("edited bytes"));
        EXPECT_EQ (refusals, 2);
    }

    TEST_F (PoolUndoActions, DeleteMovesAGroupsFilesToTempAndBack)
    {
        writePoolFile ("one.kptc", "1");
        writePoolFile ("two.kptc", "2");
        writePoolFile ("~three.kptc", "3");
        writePoolFile ("PatchPool.db", "index");
        writePoolFile ("notes.txt", "notes");
        juce::ValueTree group ("PatchGroup");
        group.appendChild (patchNode ("one.kptc"), nullptr);
        group.appendChild (patchNode ("two.kptc"), nullptr);
        group.appendChild (patchNode ("~three.kptc"), nullptr); // a name, never a path from a home folder
        group.appendChild (patchNode ("gone.kptc"), nullptr);   // no such file: nothing to move
        group.appendChild (patchNode ("../one.kptc"), nullptr); // never a path
        group.appendChild (patchNode ("PatchPool.db"), nullptr); // only patch files, never the index
        group.appendChild (patchNode ("notes.txt"), nullptr);

        // A file of the same name already waits in Temp: it is kept, the moved one gets a new name.
        tempFolder.createDirectory();
        ASSERT_TRUE (tempFolder.getChildFile ("one.kptc").replaceWithText ("older"));

        // Seven nodes go in, but only one.kptc, two.kptc and ~three.kptc are patch files that
        // exist directly in Patches, so three moves are recorded.
        DeletePoolItemUndoAction action (group, patchesFolder, tempFolder);
        ASSERT_TRUE (action.perform());
        EXPECT_FALSE (patchesFolder.getChildFile ("one.kptc").exists());
        EXPECT_FALSE (patchesFolder.getChildFile ("two.kptc").exists());
        EXPECT_EQ (tempFolder.getChildFile ("one.kptc").loadFileAsString(), "older");
        // ASSERT, since the next line reads the first element. Moves follow the order of the
        // group, so that element belongs to one.kptc, whose name was already taken in Temp.
        ASSERT_EQ (action.getMoves().size(), 3u);
        EXPECT_NE (action.getMoves()[0].tempName, "one.kptc");
        const juce::File tildeInTemp (tempFolder.getFullPathName() + "/~three.kptc");
        EXPECT_EQ (tildeInTemp.loadFileAsString(), "3");
        for (const char* kept : { "PatchPool.db", "notes.txt" })
        {
            EXPECT_TRUE (patchesFolder.getChildFile (kept).existsAsFile()) << kept;
            EXPECT_FALSE (tempFolder.getChildFile (kept).exists()) << kept;
        }

        // The undo must go by the recorded Temp names: looking for one.kptc there would bring back
        // "older" instead of "1".
        ASSERT_TRUE (action.undo());
        EXPECT_EQ (patchesFolder.getChildFile ("one.kptc").loadFileAsString(), "1");
        EXPECT_EQ (patchesFolder.getChildFile ("two.kptc").loadFileAsString(), "2");
        EXPECT_EQ (juce::File (patchesFolder.getFullPathName() + "/~three.kptc").loadFileAsString(), "3");
        EXPECT_FALSE (tildeInTemp.exists());
        EXPECT_EQ (tempFolder.getChildFile ("one.kptc").loadFileAsString(), "older");
    }

    TEST_F (PoolUndoActions, DeleteUndoNeverOverwritesAFileMadeSince)
    {
        writePoolFile ("one.kptc", "deleted");
        DeletePoolItemUndoAction action (patchNode ("one.kptc"), patchesFolder, tempFolder);
        ASSERT_TRUE (action.perform());
        ASSERT_EQ (action.getMoves().size(), 1u);

        // Takes the place the deleted file would return to. The undo still succeeds, but leaves
        // the newer file alone and the deleted one in Temp, where its content can still be found.
        writePoolFile ("one.kptc", "new");
        ASSERT_TRUE (action.undo());
        EXPECT_EQ (patchesFolder.getChildFile ("one.kptc").loadFileAsString(), "new");
        EXPECT_EQ (tempFolder.getChildFile ("one.kptc").loadFileAsString(), "deleted");
    }

    TEST_F (PoolUndoActions, ADeletionTransactionSavesThePoolLastAndAnAdditionUndoDeletesItsFile)
    {
        std::vector<std::string> order;
        writePoolFile ("one.kptc", "1");
        auto node = patchNode ("one.kptc");

        undo.beginNewTransaction();
        // Added before the deletion on purpose. Performing it calls nothing, and an undo runs the
        // actions in reverse: the deletion first puts the file back, then this one saves, so the
        // callback finds the file. Added after the deletion, it would save while the file was
        // still away.
        undo.perform (std::make_unique<SerializePatchPoolAction> ([&] {
            order.push_back (patchesFolder.getChildFile ("one.kptc").existsAsFile() ? "save with file" : "save without file");
        }).release());
        undo.perform (std::make_unique<DeletePoolItemUndoAction> (node, patchesFolder, tempFolder).release());
        EXPECT_TRUE (order.empty());
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (order, std::vector<std::string> { "save with file" });

        // The file exists before the action is performed; performing leaves it as it is, and only
        // the undo touches the disk.
        const auto added = writePoolFile ("added.kptc", "x");
        undo.beginNewTransaction();
        undo.perform (std::make_unique<DummyFileCreateUndoAction> (added).release());
        EXPECT_TRUE (added.existsAsFile());
        ASSERT_TRUE (undo.undo());
        EXPECT_FALSE (added.exists());
    }

    TEST_F (PoolUndoActions, OnlyTheLatestUserActionCanBeUndone)
    {
        const auto first = writePoolFile ("first.kptc", "1");
        const auto second = writePoolFile ("second.kptc", "2");
        // Two transactions, one per file. Adding the second pushes the first out of the history,
        // as the manager drops its oldest steps once the stored units exceed its limit.
        for (const auto& file : { first, second })
        {
            undo.beginNewTransaction();
            undo.perform (std::make_unique<DummyFileCreateUndoAction> (file).release());
        }
        ASSERT_TRUE (undo.undo());
        EXPECT_FALSE (second.exists());
        EXPECT_FALSE (undo.canUndo());
        // Dropping a step from the history is not undoing it: the first file must survive.
        EXPECT_TRUE (first.exists());

        DummyFileCreateUndoAction action (first);
        // The manager adds up these sizes to decide when to drop old steps, so the limit checked
        // above depends on this value.
        EXPECT_EQ (action.getSizeInUnits(), undoActionUnits);
        // Null tells the manager not to merge neighbouring actions into one.
        EXPECT_EQ (action.createCoalescedAction (&action), nullptr);
    }
}
