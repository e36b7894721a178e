/*
 * Checks the clipboard's list of clips, which lives on disk as clip files in a folder plus an
 * index, Clips.db, holding the file names in row order. The tests prepare that folder through the
 * device model and a hand-written index, build a ClipboardComponent on it, and compare its rows,
 * its records and the files left behind. Building the component reads the index or starts a new
 * one, while reloadClipRows fills the records from the clip files, so tests that begin with an
 * existing index call it before reading names.
 */
#include "device/TN.h"
#include "editor/ClipboardComponent.h"
#include "support/DeviceModelFixture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    class ClipboardTest : public ::testing::Test
    {
    protected:
        juce::File writeClip (const juce::String& fileName, const std::string& name, std::vector<uint32_t> ids)
        {
            ClipRecord clip;
            clip.name = name;
            // One entry per id, so two ids give two entries. The loop has to run before ids is
            // moved from below, because its size is not dependable afterwards.
            for (size_t i = 0; i < ids.size(); ++i)
                clip.entries.emplace_back (24);
            clip.effectIds = std::move (ids);
            const auto file = folder.getChildFile (fileName);
            // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
            // returns a value.
            EXPECT_EQ (model.writeClipFile (file, clip), file);
            return file;
        }

        // Replaces the index with one item per name, in the given order. The folder must exist
        // already, because the stream does not create it. The usage of 99 is deliberately unlike
        // what the clips give, so a test can tell which source was used.
        void writeIndex (const std::vector<juce::String>& names)
        {
            juce::ValueTree root ("root");
            for (const auto& n : names)
            {
                juce::ValueTree item ("ClipboardItem");
                item.setProperty ("filename", n, nullptr);
                item.setProperty ("usage", 99, nullptr);
                root.appendChild (item, nullptr);
            }
            juce::FileOutputStream out (folder.getChildFile ("Clips.db"));
            // A JUCE file stream opens an existing file at its end, and truncate cuts at the
            // current position; without going back to 0 first, old contents would stay in front of
            // the new tree.
            out.setPosition (0);
            out.truncate();
            root.writeToStream (out);
        }

        std::vector<std::string> names (const ClipboardComponent& c)
        {
            std::vector<std::string> result;
            for (const auto& r : c.getRecords())
                result.push_back (r.name);
            return result;
        }

        testing_support::DeviceModelRig rig;
        TN& model = *rig.model;
        testing_support::TemporaryFolder temporary { "clips" };
        // Just a path at this point: nothing creates the directory here. Being one level below the
        // temporary folder, it leaves room for files that lie outside the clipboard.
        juce::File folder = temporary.getChildFile ("Clipboard");
    };
}

TEST_F (ClipboardTest, AMissingIndexStartsEmptyAndRowsKeepTheirOrderWhenReordered)
{
    ClipboardComponent clipboard (model, folder);
    EXPECT_EQ (clipboard.getNumRows(), 0);
    EXPECT_TRUE (folder.getChildFile ("Clips.db").existsAsFile());

    for (const auto* n : { "A", "B", "C", "D" })
        ASSERT_TRUE (clipboard.addClipFile (writeClip (juce::String (n) + ".kpcd", n, { 0x01000010 })));
    EXPECT_EQ (clipboard.getClickedRow(), 3) << "the new row is selected";
    EXPECT_EQ (clipboard.getSelectedUsage(), 1) << "from the file";

    // The target is a gap in the old order, not the final row: A goes in front of old row 3, which
    // is D, and so ends up in row 2.
    clipboard.moveRow (clipboard.getIndex().getChild (0), 3);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "B", "C", "A", "D" }));
    clipboard.moveRow (clipboard.getIndex().getChild (3), 0);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "D", "B", "C", "A" }));

    // A ValueTree is a reference to shared data, so this still names B's item after the row has
    // been deleted.
    const auto gone = clipboard.getIndex().getChild (1);
    clipboard.deleteRow (1, gone);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "D", "C", "A" }));
    EXPECT_FALSE (folder.getChildFile ("B.kpcd").exists());
    // Row 1 now holds C. The row number and the item have to agree, or this second call would
    // delete the wrong clip.
    clipboard.deleteRow (1, gone);
    EXPECT_EQ (clipboard.getNumRows(), 3) << "a row that no longer holds the clip is left alone";
    clipboard.moveRow (gone, 0);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "D", "C", "A" }));

    // A second component on the same folder knows just what is on disk, so this shows that the
    // moves and the deletion were saved.
    ClipboardComponent reread (model, folder);
    reread.reloadClipRows();
    EXPECT_EQ (names (reread), (std::vector<std::string> { "D", "C", "A" }));
}

TEST_F (ClipboardTest, AStoredNameOutsideTheFolderIsAMissingFile)
{
    folder.createDirectory();
    const auto victim = temporary.getChildFile ("victim.kpcd");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    // Seen from the Clipboard folder, the first name leads to the victim file one level up, which
    // does exist; it is refused for where it lies.
    writeIndex ({ "../victim.kpcd", "ok.kpcd" });
    writeClip ("ok.kpcd", "Ok", { 0x01000010, 1 });

    ClipboardComponent clipboard (model, folder);
    clipboard.reloadClipRows();
    // The refused name keeps its row, so the second clip stays at index 1.
    ASSERT_EQ (clipboard.getNumRows(), 2);
    EXPECT_FALSE (clipboard.fileOfRow (0).has_value());
    EXPECT_EQ (clipboard.getRecords()[1].name, "Ok");

    // Row 0 is the one pointing outside; a rename that followed the stored name would overwrite
    // the victim's text.
    clipboard.renameSelected (ClipboardComponent::nameColumn, 0, "Evil");
    clipboard.deleteRow (1, clipboard.getIndex().getChild (0));
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
}

TEST_F (ClipboardTest, AnUnreadableIndexIsSetAsideWholeAndAFreshOneStarted)
{
    folder.createDirectory();
    const auto index = folder.getChildFile ("Clips.db");
    const juce::String garbage ("\x01\x02not a value tree at all");
    ASSERT_TRUE (index.replaceWithText (garbage));

    ClipboardComponent clipboard (model, folder);
    EXPECT_EQ (clipboard.getNumRows(), 0);
    const auto aside = folder.findChildFiles (juce::File::findFiles, false, "*.unreadable");
    // Stops the test if nothing was set aside, since the next line reads the first match.
    ASSERT_EQ (aside.size(), 1);
    // The old contents must survive unchanged under the new name, so that nothing in a damaged
    // index is lost.
    EXPECT_EQ (aside[0].loadFileAsString(), garbage);
    EXPECT_TRUE (ClipboardComponent (model, folder).getNumRows() == 0) << "the fresh index reads";
}

TEST_F (ClipboardTest, RenameRewritesOnlyAClipThatReadAndTheUsageComesFromTheFile)
{
    folder.createDirectory();
    writeClip ("good.kpcd", "Good", { 0x01000010 });
    ASSERT_TRUE (folder.getChildFile ("bad.kpcd").replaceWithText ("short"));
    writeIndex ({ "good.kpcd", "bad.kpcd" });

    ClipboardComponent clipboard (model, folder);
    clipboard.reloadClipRows();
    clipboard.renameSelected (ClipboardComponent::nameColumn, 0, "Better");
    clipboard.renameSelected (ClipboardComponent::nameColumn, 1, "Worse");
    EXPECT_EQ (folder.getChildFile ("bad.kpcd").loadFileAsString(), "short");
    ClipRecord read;
    // Read back through the model and not the component, so the new name is proven to be in the
    // file itself.
    ASSERT_TRUE (model.readClipFile (folder.getChildFile ("good.kpcd"), read));
    EXPECT_EQ (read.name, "Better");

    clipboard.selectRow (0);
    EXPECT_EQ (clipboard.getClickedRow(), 0) << "the selection and the row the page reads are one";
    EXPECT_EQ (clipboard.getSelectedUsage(), 1) << "not the index's 99";
}

TEST_F (ClipboardTest, ADroppedClipIsCopiedUnderATimedNameAndNeverOverAnother)
{
    ClipboardComponent clipboard (model, folder);
    const auto outside = temporary.getChildFile ("Dist.kpcd");
    {
        ClipRecord clip;
        clip.name = "Dist";
        clip.entries.emplace_back (24);
        clip.effectIds = { 0x01000010 };
        // Written directly, because writeClip would put the file inside the clipboard folder, and
        // a drop has to come from elsewhere.
        ASSERT_EQ (model.writeClipFile (outside, clip), outside);
    }
    // A drag must consist of a single .kpcd file: two paths are refused, even equal ones, and so
    // is a path ending in .kptc.
    EXPECT_FALSE (clipboard.isInterestedInFileDrag ({ outside.getFullPathName(), outside.getFullPathName() }));
    EXPECT_FALSE (clipboard.isInterestedInFileDrag ({ temporary.getChildFile ("x.kptc").getFullPathName() }));
    ASSERT_TRUE (clipboard.isInterestedInFileDrag ({ outside.getFullPathName() }));

    clipboard.filesDropped ({ outside.getFullPathName() }, 0, 0);
    // The same file again straight away, so the two copies get nearly the same time and their
    // names must still differ.
    clipboard.filesDropped ({ outside.getFullPathName() }, 0, 0);
    ASSERT_EQ (clipboard.getNumRows(), 2);
    const auto first = clipboard.getIndex().getChild (0)["filename"].toString();
    const auto second = clipboard.getIndex().getChild (1)["filename"].toString();
    // Just the start is compared, as the rest of the name depends on when the drop happened.
    EXPECT_TRUE (first.startsWith ("Dist_")) << first;
    EXPECT_NE (first, second);
    EXPECT_TRUE (outside.existsAsFile());
}
