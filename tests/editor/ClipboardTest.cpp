#include "device/TN.h"
#include "editor/ClipboardComponent.h"
#include "support/DeviceModelFixture.h"
#include "support/FileSizeLimit.h"
#include "support/LongPath.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    class ClipboardTest : public ::testing::Test
    {
    protected:
        juce::File writeClip (const juce::String& fileName, const std::string& name, std::vector<uint32_t> ids)
        {
            return writeClipAt (folder.getChildFile (fileName), name, std::move (ids));
        }

        juce::File writeClipAt (const juce::File& file, const std::string& name, std::vector<uint32_t> ids)
        {
            ClipRecord clip;
            clip.name = name;
            for (size_t i = 0; i < ids.size(); ++i)
                clip.entries.emplace_back (24);
            clip.effectIds = std::move (ids);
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

        // A clipboard on the folder whose failures are noted, not shown.
        std::unique_ptr<ClipboardComponent> open()
        {
            return std::make_unique<ClipboardComponent> (model, folder, [this] (const juce::String& text) { failures.add (text); });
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
        juce::File folder = temporary.getChildFile ("Clipboard");
        juce::StringArray failures;
    };
}

TEST_F (ClipboardTest, AMissingIndexStartsEmptyAndRowsKeepTheirOrderWhenReordered)
{
    auto clipboardOwner = open();
    auto& clipboard = *clipboardOwner;
    EXPECT_EQ (clipboard.getNumRows(), 0);
    EXPECT_TRUE (folder.getChildFile ("Clips.db").existsAsFile());

    for (const auto* n : { "A", "B", "C", "D" })
        ASSERT_TRUE (clipboard.addClipFile (writeClip (juce::String (n) + ".kpcd", n, { 0x01000010 })));
    EXPECT_EQ (clipboard.getClickedRow(), 3) << "the new row is selected";
    EXPECT_EQ (clipboard.getSelectedUsage(), 1) << "from the file";

    clipboard.moveRow (clipboard.getIndex().getChild (0), 3);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "B", "C", "A", "D" }));
    clipboard.moveRow (clipboard.getIndex().getChild (3), 0);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "D", "B", "C", "A" }));

    const auto gone = clipboard.getIndex().getChild (1);
    clipboard.deleteRow (1, gone);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "D", "C", "A" }));
    EXPECT_FALSE (folder.getChildFile ("B.kpcd").exists());
    clipboard.deleteRow (1, gone);
    EXPECT_EQ (clipboard.getNumRows(), 3) << "a row that no longer holds the clip is left alone";
    clipboard.moveRow (gone, 0);
    EXPECT_EQ (names (clipboard), (std::vector<std::string> { "D", "C", "A" }));

    auto reread = open();
    reread->reloadClipRows();
    EXPECT_EQ (names (*reread), (std::vector<std::string> { "D", "C", "A" }));
    EXPECT_TRUE (failures.isEmpty());
}

TEST_F (ClipboardTest, AStoredNameOutsideTheFolderIsAMissingFile)
{
    folder.createDirectory();
    const auto victim = temporary.getChildFile ("victim.kpcd");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    writeIndex ({ "../victim.kpcd", "ok.kpcd" });
    writeClip ("ok.kpcd", "Ok", { 0x01000010, 1 });

    auto clipboard = open();
    clipboard->reloadClipRows();
    ASSERT_EQ (clipboard->getNumRows(), 2);
    EXPECT_FALSE (clipboard->fileOfRow (0).has_value());
    EXPECT_EQ (clipboard->getRecords()[1].name, "Ok");

    clipboard->renameSelected (ClipboardComponent::nameColumn, 0, "Evil");
    EXPECT_EQ (clipboard->getRecords()[0].name, "") << "no file, no new name";
    EXPECT_EQ (failures.size(), 1);
    clipboard->deleteRow (1, clipboard->getIndex().getChild (0));
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
}

TEST_F (ClipboardTest, AnUnreadableIndexIsSetAsideWholeAndAFreshOneStarted)
{
    folder.createDirectory();
    const auto index = folder.getChildFile ("Clips.db");
    const juce::String garbage ("\x01\x02not a value tree at all");
    ASSERT_TRUE (index.replaceWithText (garbage));

    auto clipboard = open();
    EXPECT_EQ (clipboard->getNumRows(), 0);
    const auto aside = folder.findChildFiles (juce::File::findFiles, false, "Clips.db.unreadable-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), garbage);
    // Told once, with where the old index went.
    ASSERT_EQ (failures.size(), 1);
    EXPECT_TRUE (failures[0].contains (aside[0].getFullPathName())) << failures[0];
    EXPECT_EQ (open()->getNumRows(), 0) << "the fresh index reads";
    EXPECT_EQ (failures.size(), 1);
}

TEST_F (ClipboardTest, AnIndexThatCanNeitherBeReadNorSetAsideIsNeverWrittenOver)
{
    // Room for "Clips.db" and its temporary sibling, not for the set-aside name.
    const juce::String asideName = "Clips.db.unreadable-" + juce::String (juce::Time::currentTimeMillis());
    const auto deep = testing_support::folderFittingNamesUpTo (temporary.getFile(), asideName.length() - 1);
    const auto index = deep.getChildFile ("Clips.db");
    ASSERT_TRUE (index.replaceWithText ("not an index"));
    const auto clip = writeClipAt (deep.getChildFile ("A.kpcd"), "A", { 0x01000010 });

    ClipboardComponent clipboard (model, deep, [this] (const juce::String& text) { failures.add (text); });
    EXPECT_EQ (failures.size(), 1) << failures.joinIntoString ("\n");
    EXPECT_FALSE (clipboard.addClipFile (clip));
    EXPECT_EQ (clipboard.getNumRows(), 0);
    EXPECT_EQ (index.loadFileAsString(), "not an index");
}

TEST_F (ClipboardTest, RenameRewritesOnlyAClipThatReadAndTheUsageComesFromTheFile)
{
    folder.createDirectory();
    writeClip ("good.kpcd", "Good", { 0x01000010 });
    ASSERT_TRUE (folder.getChildFile ("bad.kpcd").replaceWithText ("short"));
    writeIndex ({ "good.kpcd", "bad.kpcd" });

    auto clipboardOwner = open();
    auto& clipboard = *clipboardOwner;
    clipboard.reloadClipRows();
    clipboard.renameSelected (ClipboardComponent::nameColumn, 0, "Better");
    clipboard.renameSelected (ClipboardComponent::nameColumn, 1, "Worse");
    EXPECT_EQ (folder.getChildFile ("bad.kpcd").loadFileAsString(), "short");
    EXPECT_EQ (clipboard.getRecords()[1].name, "");
    EXPECT_EQ (failures, juce::StringArray ("The clip could not be renamed: its file could not be read."));
    ClipRecord read;
    ASSERT_TRUE (model.readClipFile (folder.getChildFile ("good.kpcd"), read));
    EXPECT_EQ (read.name, "Better");

    clipboard.selectRow (0);
    EXPECT_EQ (clipboard.getClickedRow(), 0) << "the selection and the row the page reads are one";
    EXPECT_EQ (clipboard.getSelectedUsage(), 1) << "not the index's 99";
}

TEST_F (ClipboardTest, ADroppedClipIsCopiedUnderATimedNameAndNeverOverAnother)
{
    auto clipboardOwner = open();
    auto& clipboard = *clipboardOwner;
    const auto outside = temporary.getChildFile ("Dist.kpcd");
    {
        ClipRecord clip;
        clip.name = "Dist";
        clip.entries.emplace_back (24);
        clip.effectIds = { 0x01000010 };
        ASSERT_EQ (model.writeClipFile (outside, clip), outside);
    }
    EXPECT_FALSE (clipboard.isInterestedInFileDrag ({ outside.getFullPathName(), outside.getFullPathName() }));
    EXPECT_FALSE (clipboard.isInterestedInFileDrag ({ temporary.getChildFile ("x.kptc").getFullPathName() }));
    ASSERT_TRUE (clipboard.isInterestedInFileDrag ({ outside.getFullPathName() }));

    clipboard.filesDropped ({ outside.getFullPathName() }, 0, 0);
    clipboard.filesDropped ({ outside.getFullPathName() }, 0, 0);
    ASSERT_EQ (clipboard.getNumRows(), 2);
    const auto first = clipboard.getIndex().getChild (0)["filename"].toString();
    const auto second = clipboard.getIndex().getChild (1)["filename"].toString();
    EXPECT_TRUE (first.startsWith ("Dist_")) << first;
    EXPECT_NE (first, second);
    EXPECT_TRUE (outside.existsAsFile());
}

TEST_F (ClipboardTest, ClipFilesNamedWithALeadingTildeStayInTheirFolders)
{
    // The toolkit's getChildFile reads such a name as a path from a home folder.
    auto clipboard = open();
    const juce::File outside (temporary.getFile().getFullPathName() + "/~Dist.kpcd");
    {
        ClipRecord clip;
        clip.name = "~Dist";
        clip.entries.emplace_back (24);
        clip.effectIds = { 0x01000010 };
        ASSERT_EQ (model.writeClipFile (outside, clip), outside);
    }
    clipboard->filesDropped ({ outside.getFullPathName() }, 0, 0);
    ASSERT_EQ (clipboard->getNumRows(), 1);
    const auto stored = clipboard->getIndex().getChild (0)["filename"].toString();
    EXPECT_TRUE (stored.startsWith ("~Dist_")) << stored;
    EXPECT_TRUE (juce::File (folder.getFullPathName() + "/" + stored).existsAsFile()) << stored;
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("|");

    // Dragged out, a copy is named after the clip.
    ASSERT_TRUE (clipboard->addClipFile (writeClip ("solo.kpcd", "~Solo", { 0x01000010 })));
    const auto copy = clipboard->copySelectedForDragOut();
    ASSERT_TRUE (copy.has_value());
    EXPECT_EQ (copy->getFullPathName(), clipboard->getDragOutFolder().getFullPathName() + "/~Solo.kpcd");
    EXPECT_TRUE (copy->existsAsFile());
}

TEST_F (ClipboardTest, AMalformedClipFileShowsAsUnreadableAndIsNeverRewritten)
{
    folder.createDirectory();
    writeClip ("good.kpcd", "Good", { 0x01000010, 1 });
    // Header of a clip with the given E, T and N, then T entry bytes and N ids.
    const auto malformed = [this] (const juce::String& fileName, uint8_t e, uint32_t t, uint8_t n)
    {
        juce::MemoryOutputStream out;
        out.writeInt (3);
        out.writeInt64 (5);
        out.write ("Bad\0\0\0\0\0\0\0", 10);
        out.writeByte (static_cast<char> (e));
        out.writeInt (0);
        out.writeInt (static_cast<int> (t));
        for (uint32_t i = 0; i < t; ++i)
            out.writeByte (0x11);
        out.writeByte (static_cast<char> (n));
        for (int i = 0; i < n; ++i)
            out.writeInt (0x01000010);
        const auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        return file;
    };
    const juce::File files[] = { malformed ("ids-only.kpcd", 0, 0, 1), malformed ("uneven.kpcd", 2, 48, 1),
                                 malformed ("short-entries.kpcd", 2, 32, 2) };
    writeIndex ({ "good.kpcd", "ids-only.kpcd", "uneven.kpcd", "short-entries.kpcd" });

    auto clipboard = open();
    clipboard->reloadClipRows();
    ASSERT_EQ (clipboard->getNumRows(), 4);
    EXPECT_TRUE (clipboard->isRowReadable (0));
    for (int row = 1; row < 4; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_FALSE (clipboard->isRowReadable (row));
        EXPECT_EQ (clipboard->getRecords()[size_t (row)].name, "");
        EXPECT_TRUE (clipboard->getRecords()[size_t (row)].effectIds.empty());
        juce::MemoryBlock before;
        ASSERT_TRUE (files[row - 1].loadFileAsData (before));
        clipboard->renameSelected (ClipboardComponent::nameColumn, row, "Renamed");
        juce::MemoryBlock after;
        ASSERT_TRUE (files[row - 1].loadFileAsData (after));
        EXPECT_EQ (after, before);
    }
    EXPECT_EQ (failures.size(), 3);

    // Added as a new row, it is unreadable from the start.
    ASSERT_TRUE (clipboard->addClipFile (files[0]));
    EXPECT_FALSE (clipboard->isRowReadable (4));
    EXPECT_EQ (clipboard->getSelectedUsage(), 0);
}

TEST_F (ClipboardTest, DraggedOutCopiesStayWhileTheClipboardLivesAndGoAtStartAndExit)
{
    const auto temp = folder.getChildFile ("Temp");
    ASSERT_TRUE (temp.createDirectory());
    ASSERT_TRUE (temp.getChildFile ("Left.kpcd").replaceWithText ("from the last run"));

    {
        auto clipboard = open();
        EXPECT_EQ (clipboard->getDragOutFolder(), temp);
        EXPECT_FALSE (temp.exists()) << "emptied at start";
        EXPECT_FALSE (clipboard->copySelectedForDragOut().has_value()) << "no row selected";

        ASSERT_TRUE (clipboard->addClipFile (writeClip ("Dist_1.kpcd", "Dist", { 0x01000010 })));
        const auto first = clipboard->copySelectedForDragOut();
        const auto second = clipboard->copySelectedForDragOut();
        ASSERT_TRUE (first.has_value() && second.has_value());
        EXPECT_EQ (first->getParentDirectory(), temp);
        EXPECT_EQ (first->getFileName(), "Dist.kpcd");
        EXPECT_NE (*first, *second);
        EXPECT_TRUE (first->existsAsFile() && second->existsAsFile()) << "a drop may still read the first";
        EXPECT_TRUE (folder.getChildFile ("Dist_1.kpcd").existsAsFile());
    }
    EXPECT_FALSE (temp.exists()) << "emptied at exit";
    EXPECT_TRUE (folder.getChildFile ("Dist_1.kpcd").existsAsFile());
}

TEST_F (ClipboardTest, AFailedWriteChangesNothingShownAndSaysWhatFailed)
{
    auto clipboard = open();
    for (const auto* n : { "A", "B" })
        ASSERT_TRUE (clipboard->addClipFile (writeClip (juce::String (n) + ".kpcd", n, { 0x01000010 })));
    clipboard->reloadClipRows();
    const auto index = folder.getChildFile ("Clips.db");
    juce::MemoryBlock saved;
    ASSERT_TRUE (index.loadFileAsData (saved));
    const auto extra = writeClip ("C.kpcd", "C", { 0x01000010 });

    {
        const testing_support::FileSizeLimit full;
        EXPECT_FALSE (clipboard->addClipFile (extra));
        clipboard->moveRow (clipboard->getIndex().getChild (0), 2);
        clipboard->deleteRow (1, clipboard->getIndex().getChild (1));
        clipboard->renameSelected (ClipboardComponent::nameColumn, 0, "Renamed");
    }
    EXPECT_EQ (clipboard->getNumRows(), 2);
    EXPECT_EQ (names (*clipboard), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ (clipboard->getIndex().getChild (0)["filename"].toString(), "A.kpcd");
    EXPECT_TRUE (folder.getChildFile ("B.kpcd").existsAsFile()) << "the row stays, so does its file";
    juce::MemoryBlock now;
    ASSERT_TRUE (index.loadFileAsData (now));
    EXPECT_EQ (now, saved);
    ClipRecord a;
    ASSERT_TRUE (model.readClipFile (folder.getChildFile ("A.kpcd"), a));
    EXPECT_EQ (a.name, "A") << "name and file agree";

    const juce::String indexFailure ("The clipboard could not be saved; the last saved state is kept.");
    EXPECT_EQ (failures, juce::StringArray (indexFailure, indexFailure, indexFailure,
                                            juce::String ("The clip could not be renamed: its file could not be written.")));

    // With room again, the same changes go through.
    clipboard->renameSelected (ClipboardComponent::nameColumn, 0, "Renamed");
    EXPECT_EQ (clipboard->getRecords()[0].name, "Renamed");
    EXPECT_TRUE (clipboard->addClipFile (extra));
    EXPECT_EQ (clipboard->getNumRows(), 3);
}

TEST_F (ClipboardTest, TheTemporariesOfAKilledSaveGoAtStart)
{
    folder.createDirectory();
    writeIndex ({});
    const auto leftover = folder.getChildFile (".Clips_temp5e1d.db");
    const auto other = folder.getChildFile (".Clips_notes.db");
    ASSERT_TRUE (leftover.replaceWithText ("half an index"));
    ASSERT_TRUE (other.replaceWithText ("kept"));

    auto clipboard = open();
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (failures.isEmpty());
}
