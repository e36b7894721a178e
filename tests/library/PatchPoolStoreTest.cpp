/*
 * Tests the store that keeps patches as one file each in a folder and lists them, in groups or
 * loose, in an index file. Each test works in its own PoolRig, changes the store through
 * additions, import, migration, deletion or undo, and then compares the tree in memory, the patch
 * files in the folder and the index read back with onDisk(). These three must agree after a change
 * and after its undo. Other tests feed the store odd names, counters and files and check what it
 * makes of them.
 */
#include "PoolTestSupport.h"

#include "library/PatchNameText.h"
#include "online/SafeFileName.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include <sys/stat.h>

using namespace pool_testing;
using Ids = PatchPoolStore::Ids;

TEST (PatchPoolStore, GroupsAreNumberedAndUndoNeverLowersTheNumber)
{
    PoolRig rig;
    juce::String name;
    EXPECT_EQ (rig.add ({ makePatch ("A"), makePatch ("B") }, false, -1, {}, &name), 2);
    EXPECT_EQ (name, "New Patch Group 1");
    rig.add ({ makePatch ("C"), makePatch ("D") }, false, -1, {}, &name);
    EXPECT_EQ (name, "New Patch Group 2");

    auto root = rig.store.getRoot();
    // Collected before the undo, which takes the group and with it the file names out of the tree.
    const auto secondFiles = listedFiles (root.getChild (1));
    ASSERT_EQ (secondFiles.size(), 2);
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (childNames (root), (std::vector<std::string> { "New Patch Group 1" }));
    for (const auto& file : secondFiles)
        EXPECT_FALSE (rig.patches().getChildFile (file).exists()) << file;

    rig.add ({ makePatch ("E"), makePatch ("F") }, false, -1, {}, &name);
    EXPECT_EQ (name, "New Patch Group 3");
    // The counter holds the next number to give out. It went 1, 2, 3 with the two groups, the undo
    // left it at 3, and group 3 raised it to 4.
    EXPECT_EQ (static_cast<int> (rig.onDisk().getProperty (Ids::groupCount)), 4);
}

TEST (PatchPoolStore, OnePatchNeverMakesAGroupAndBackupsAreNamedAfterTheModel)
{
    PoolRig rig ("R Series");
    // One patch, even as a backup: a loose patch, not marked.
    EXPECT_EQ (rig.add ({ makePatch ("Solo") }, true), 1);
    auto root = rig.store.getRoot();
    ASSERT_EQ (root.getNumChildren(), 1);
    EXPECT_TRUE (root.getChild (0).hasType (Ids::patch));
    EXPECT_FALSE (root.getChild (0).hasProperty (Ids::isBackup));

    // Several: a backup group at the end, named "Backup_<model>_<date>_<hour>_<minute>".
    juce::String name;
    rig.add ({ makePatch ("A"), makePatch ("B"), makePatch ("C") }, true, -1, {}, &name);
    const auto group = root.getChild (1);
    EXPECT_TRUE (name.startsWith ("Backup_R Series_")) << name;
    // The time changes from run to run, so the length stands for it: 8 digits of date, 2 of hour
    // and 2 of minute, with leading zeros, or the length would vary.
    EXPECT_EQ (name.length(), juce::String ("Backup_R Series_20261226_17_40").length()) << name;
    EXPECT_EQ (group.getProperty (Ids::name).toString(), name);
    EXPECT_EQ (static_cast<int> (group.getProperty (Ids::isBackup)), 1);
    EXPECT_EQ (childNames (group), (std::vector<std::string> { "A", "B", "C" }));

    // None: an empty backup group.
    rig.add ({}, true);
    // An empty list asked for as a backup does give a group, while a list in which no patch can be
    // written gives none.
    EXPECT_EQ (root.getChild (2).getNumChildren(), 0);
    EXPECT_TRUE (root.getChild (2).getProperty (Ids::name).toString().startsWith ("Backup_R Series_"));

    // The index on disk holds what the tree holds.
    EXPECT_TRUE (rig.onDisk().isEquivalentTo (root));
}

TEST (PatchPoolStore, PlacesPatchesBesideTheSelection)
{
    PoolRig rig;
    rig.add ({ makePatch ("G1a"), makePatch ("G1b") });
    rig.add ({ makePatch ("Loose") });
    auto root = rig.store.getRoot();
    const auto group = root.getChild (0);

    // One patch with a patch of a group selected: into that group, just before it.
    rig.add ({ makePatch ("Before") }, false, -1, { group.getChild (1) });
    EXPECT_EQ (childNames (group), (std::vector<std::string> { "G1a", "Before", "G1b" }));

    // Several with a patch of a group selected: a new group at the position of that group.
    rig.add ({ makePatch ("X"), makePatch ("Y") }, false, -1, { group.getChild (0) });
    // The new group is not nested: it takes index 0 from the group of the selected patch, which
    // moves to 1.
    EXPECT_EQ (childNames (root), (std::vector<std::string> { "New Patch Group 2", "New Patch Group 1", "Loose" }));

    // A backup with -1 goes to the end whatever is selected.
    rig.add ({ makePatch ("X"), makePatch ("Y") }, true, -1, { root.getChild (0) });
    // Three entries were there, at 0 to 2, so index 3 is the end. Two patches are needed, since a
    // single one would not be marked as a backup.
    EXPECT_TRUE (root.getChild (3).hasProperty (Ids::isBackup));
}

TEST (PatchPoolStore, PatchFilesStayInsideThePoolWhateverTheName)
{
    PoolRig rig;
    for (const char* name : { "../../x", "..", "a/b\\c", ".hidden", "" })
    {
        const auto file = PatchPoolStore::writePatchFile (makePatch (name), rig.patches(), true, {});
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_EQ (file.getParentDirectory(), rig.patches()) << name;
        EXPECT_TRUE (isSafeFileName (file.getFileName().toStdString())) << file.getFileName();
    }

    // Without a time stamp, a name in use gets a counter; a prefix comes first.
    const auto first = PatchPoolStore::writePatchFile (makePatch ("Same"), rig.patches(), false, {});
    const auto second = PatchPoolStore::writePatchFile (makePatch ("Same"), rig.patches(), false, {});
    EXPECT_EQ (first.getFileName(), "Same.kptc");
    EXPECT_EQ (second.getFileName(), "Same2.kptc");
    EXPECT_EQ (PatchPoolStore::writePatchFile (makePatch ("P"), rig.patches(), false, "3 - ").getFileName(), "3 - P.kptc");

    // A stored name that is not a safe file name counts as a missing file.
    juce::ValueTree hostile (Ids::patch);
    for (const char* stored : { "../Patches.kptc", "/etc/passwd", "..", "sub/x.kptc" })
    {
        hostile.setProperty (Ids::filename, stored, nullptr);
        EXPECT_FALSE (rig.store.fileOf (hostile).has_value()) << stored;
    }
    hostile.setProperty (Ids::filename, "ok-1.kptc", nullptr);
    // The file was never written: fileOf() judges the name and says where the file would be, not
    // that it exists.
    EXPECT_EQ (rig.store.fileOf (hostile), rig.patches().getChildFile ("ok-1.kptc"));
}

TEST (PatchPoolStore, PatchFilesKeepTheNameTheirExtensionAndTheirFolder)
{
    PoolRig rig;
    // "~" is a patch-name character; the toolkit's getChildFile reads "~..." as a home folder path.
    const struct { const char* name; const char* stem; } cases[] = {
        { "~Lead", "~Lead" }, { "~", "~" }, { "~/x", "~_x" }, { "~root", "~root" }, { ".", "Patch" }, { "..", "Patch" }, { "a/b", "a_b" },
    };
    // A slash becomes an underscore, and the names "." and ".." give way to "Patch"; the tilde
    // stays.
    for (const auto& c : cases)
    {
        // A folder of its own for each case, because "." and ".." both give "Patch" and the second
        // would start with a counter. It does not exist yet, so writePatchFile() has to create it.
        const auto folder = rig.folder.getChildFile ("out").getNonexistentChildFile ("case", {}, false);
        const auto first = PatchPoolStore::writePatchFile (makePatch (c.name), folder, false, {});
        const auto second = PatchPoolStore::writePatchFile (makePatch (c.name), folder, false, {});
        // Compared as path text; getChildFile would misread the names with a tilde.
        EXPECT_EQ (first.getFullPathName(), folder.getFullPathName() + "/" + c.stem + ".kptc") << c.name;
        EXPECT_EQ (second.getFullPathName(), folder.getFullPathName() + "/" + c.stem + "2.kptc") << c.name;

        const auto added = rig.add ({ makePatch (c.name) });
        ASSERT_EQ (added, 1) << c.name;
        const auto node = rig.store.getRoot().getChild (rig.store.getRoot().getNumChildren() - 1);
        const auto stored = node.getProperty (Ids::filename).toString();
        EXPECT_TRUE (stored.startsWith (juce::String (c.stem) + "-") && stored.endsWith (".kptc")) << stored;
        const auto file = rig.store.fileOf (node);
        ASSERT_TRUE (file.has_value()) << stored;
        // The name stored in the index has to lead back to the file just written, tilde included.
        EXPECT_TRUE (file->existsAsFile()) << stored;
        EXPECT_EQ (file->getParentDirectory(), rig.patches()) << stored;
    }
}

TEST (PatchPoolStore, OnlyPatchFilesThatAreNotTheIndexAreFilesOfEntries)
{
    PoolRig rig;
    rig.add ({ makePatch ("A") });
    juce::ValueTree entry (Ids::patch);
    // What counts is the end of the name: "x.kptc.db" contains the patch extension but does not
    // end in it.
    for (const char* stored : { "PatchPool.db", "notes.txt", "x.kptc.db", "PatchPool.db.unreadable-1", "x.kpcd" })
    {
        entry.setProperty (Ids::filename, stored, nullptr);
        EXPECT_FALSE (rig.store.fileOf (entry).has_value()) << stored;
    }
    // Upper and lower case of the extension make no difference, and a leading tilde does not send
    // the file elsewhere.
    for (const char* stored : { "x.kptc", "X.KPTC", "~x.kptc" })
    {
        entry.setProperty (Ids::filename, stored, nullptr);
        EXPECT_EQ (rig.store.fileOf (entry), std::optional<juce::File> (juce::File (rig.patches().getFullPathName() + "/" + stored)));
    }

    // Deleting a stored entry that names the index leaves the index where it is.
    juce::ValueTree hostile (Ids::patch);
    hostile.setProperty (Ids::name, "Index", nullptr);
    hostile.setProperty (Ids::filename, PatchPoolStore::indexFileName, nullptr);
    rig.store.getRoot().appendChild (hostile, nullptr);
    ASSERT_TRUE (rig.store.save());
    rig.store.deleteNodes ({ hostile }, rig.temp());
    EXPECT_TRUE (rig.store.getIndexFile().existsAsFile());
    EXPECT_FALSE (rig.temp().getChildFile (PatchPoolStore::indexFileName).exists());
    // The entry itself is deleted and the index saved without it; the other patch stays listed.
    EXPECT_EQ (childNames (rig.onDisk()), (std::vector<std::string> { "A" }));
}

TEST (PatchPoolStore, AnyStoredGroupCounterGivesNumbersWithoutOverflow)
{
    // The largest number a group can get; from there on the counter stands still instead of
    // overflowing.
    constexpr int most = std::numeric_limits<int>::max();
    const struct { juce::var stored; int first, second; } cases[] = {
        { most, most, most }, { most - 1, most - 1, most }, { 0, 1, 2 }, { -5, 1, 2 }, { std::numeric_limits<int>::min(), 1, 2 },
        { juce::var (juce::int64 (7)), 7, 8 }, { juce::var (juce::int64 (1) << 40), most, most },
        { juce::var (-(juce::int64 (1) << 40)), 1, 2 }, { "9", 1, 2 }, { 2.5, 1, 2 },
    };
    // Each row holds the stored counter and the numbers of the next two groups. Values below 1
    // start at 1, and so do text and fractions: "9" gives 1, not 9. Whole 64-bit values count when
    // they fit; 2 to the power of 40 is cut to the largest int, so both groups get the same
    // number.
    for (const auto& c : cases)
    {
        PoolRig rig;
        juce::ValueTree stored (Ids::poolRoot);
        stored.setProperty (Ids::name, "root", nullptr);
        stored.setProperty (Ids::groupCount, c.stored, nullptr);
        // The counter goes through a file and load(), the way a stored one reaches the store.
        ASSERT_TRUE (IndexFile::save (rig.store.getIndexFile(), stored));
        ASSERT_EQ (rig.store.load().outcome, IndexFile::LoadOutcome::loaded);

        juce::String first, second;
        rig.add ({ makePatch ("A"), makePatch ("B") }, false, -1, {}, &first);
        rig.add ({ makePatch ("C"), makePatch ("D") }, false, -1, {}, &second);
        const auto trace = c.stored.toString().toStdString();
        EXPECT_EQ (first, "New Patch Group " + juce::String (c.first)) << trace;
        EXPECT_EQ (second, "New Patch Group " + juce::String (c.second)) << trace;
        const auto counter = rig.onDisk().getProperty (Ids::groupCount);
        EXPECT_TRUE (counter.isInt()) << trace;
        // The number after the second group: a stored 7 gives groups 7 and 8 and leaves 9. At the
        // largest int there is no next number, so it stays.
        EXPECT_EQ (static_cast<int> (counter), c.second == most ? most : c.second + 1) << trace;
    }
}

TEST (PatchPoolStore, APatchWithoutAnImageAddsNeitherFileNorNodeNorUndo)
{
    PoolRig rig;
    DevicePatch empty;
    empty.name = "Empty";
    EXPECT_EQ (PatchPoolStore::writePatchFile (empty, rig.patches(), true, {}), juce::File());

    rig.undo.clearUndoHistory();
    EXPECT_EQ (rig.add ({ empty }), 0);
    EXPECT_EQ (rig.store.getRoot().getNumChildren(), 0);
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_EQ (rig.patches().getNumberOfChildFiles (juce::File::findFiles, "*.kptc"), 0);
}

TEST (PatchPoolStore, PatchesOfWhichNoneCouldBeWrittenMakeNoGroupAndUseNoNumber)
{
    for (const bool backup : { false, true })
    {
        PoolRig rig;
        DevicePatch unwritable; // no image: no file can be made of it
        auto root = rig.store.getRoot();
        // Two patches would normally make a group; with neither written there is none, not even an
        // empty one.
        EXPECT_EQ (rig.add ({ unwritable, unwritable }, backup), 0) << backup;
        EXPECT_EQ (root.getNumChildren(), 0) << backup;

        // Some written: a group of those, and the count says how many.
        juce::String name;
        // One failure does not stop the rest: the third patch is added after the second has
        // failed.
        EXPECT_EQ (rig.add ({ makePatch ("A"), unwritable, makePatch ("B") }, backup, -1, {}, &name), 2) << backup;
        ASSERT_EQ (root.getNumChildren(), 1) << backup;
        EXPECT_EQ (childNames (root.getChild (0)), (std::vector<std::string> { "A", "B" })) << backup;
        // A backup is named after the date, so for it both sides are false. For a plain group the
        // name must be number 1, which the addition above would have used up had it counted.
        EXPECT_EQ (name == "New Patch Group 1", ! backup) << "the failed addition used no number: " << name;
        EXPECT_TRUE (rig.onDisk().isEquivalentTo (root)) << backup;
    }
}

TEST (PatchPoolStore, ImportsPatchFilesInNaturalOrder)
{
    PoolRig rig;
    const auto in = rig.folder.getChildFile ("in");
    // Sorting as plain text would put Patch10 before Patch2; natural order compares 10 and 2 as
    // numbers. The .KPTC file shows that case does not matter, and Patch1.txt is written as a real
    // patch but refused for its extension.
    const juce::StringArray paths {
        writePatchAt (in.getChildFile ("Patch10.kptc"), "Patch10").getFullPathName(),
        writePatchAt (in.getChildFile ("Patch2.KPTC"), "Patch2").getFullPathName(),
        writePatchAt (in.getChildFile ("Patch1.txt"), "NotAPatch").getFullPathName(),
        in.getChildFile ("Broken.kptc").getFullPathName(),
        in.getChildFile ("Fifo.kptc").getFullPathName(),
        in.getChildFile ("Missing.kptc").getFullPathName(),
    };
    ASSERT_TRUE (in.getChildFile ("Broken.kptc").replaceWithText ("not a patch"));
    // A FIFO named like a patch file is passed over, not opened (that would wait for a writer).
    ASSERT_EQ (::mkfifo (in.getChildFile ("Fifo.kptc").getFullPathName().toRawUTF8(), 0600), 0);

    const auto imported = rig.store.importFiles (paths, "Imported", false);
    EXPECT_EQ (imported.size(), 2);
    auto root = rig.store.getRoot();
    ASSERT_EQ (root.getNumChildren(), 1);
    EXPECT_EQ (root.getChild (0).getProperty (Ids::name).toString(), "Imported");
    EXPECT_EQ (childNames (root.getChild (0)), (std::vector<std::string> { "Patch2", "Patch10" }));
    // A given name uses no number.
    EXPECT_EQ (static_cast<int> (root.getProperty (Ids::groupCount)), 1);

    // Nothing that loads: nothing added, no group.
    EXPECT_TRUE (rig.store.importFiles ({ in.getChildFile ("Broken.kptc").getFullPathName() }, {}, false).isEmpty());
    EXPECT_EQ (root.getNumChildren(), 1);
}

TEST (PatchPoolStore, TakesOverTheLegacyPoolAndDeletesOnlyWhatItImported)
{
    PoolRig rig;
    const auto legacy = rig.folder.getChildFile ("legacy");
    const auto pool = legacy.getChildFile ("Patch/Pool");
    const auto backups = legacy.getChildFile ("Patch/Backup");
    // In the pool folder, files lying loose become loose patches and a subfolder becomes a group;
    // hidden files, deeper folders and other files are passed over.
    writePatchAt (pool.getChildFile ("Loose.kptc"), "Loose");
    writePatchAt (pool.getChildFile (".Hidden.kptc"), "Hidden");
    writePatchAt (pool.getChildFile ("Live.2019/b.kptc"), "B");
    writePatchAt (pool.getChildFile ("Live.2019/a.kptc"), "A");
    writePatchAt (pool.getChildFile ("Live.2019/.c.kptc"), "C");
    writePatchAt (pool.getChildFile ("Live.2019/Deeper/d.kptc"), "D");
    ASSERT_TRUE (pool.getChildFile ("Live.2019/notes.txt").replaceWithText ("kept"));
    // In the backup folder, subfolders become backup groups, and a patch file lying beside them is
    // not imported.
    writePatchAt (backups.getChildFile ("Backup_1/x.kptc"), "X");
    writePatchAt (backups.getChildFile ("Backup_1/y.kptc"), "Y");
    writePatchAt (backups.getChildFile ("Stray.kptc"), "Stray");
    // Folders of one patch stay groups, a backup one marked.
    writePatchAt (pool.getChildFile ("Solo.2020/only.kptc"), "Only");
    writePatchAt (backups.getChildFile ("B1/one.kptc"), "One");

    rig.store.migrateLegacyFolders (legacy);

    auto root = rig.store.getRoot();
    // The pool's entries come first, then the backups, each part sorted by name. A folder name
    // loses what follows its dot, so Live.2019 becomes Live.
    EXPECT_EQ (childNames (root), (std::vector<std::string> { "Live", "Loose", "Solo", "B1", "Backup_1" }));
    EXPECT_EQ (childNames (root.getChild (0)), (std::vector<std::string> { "A", "B" }));
    EXPECT_FALSE (root.getChild (0).hasProperty (Ids::isBackup));
    EXPECT_TRUE (root.getChild (1).hasType (Ids::patch));
    EXPECT_TRUE (root.getChild (2).hasType (Ids::patchGroup));
    EXPECT_EQ (childNames (root.getChild (2)), (std::vector<std::string> { "Only" }));
    EXPECT_FALSE (root.getChild (2).hasProperty (Ids::isBackup));
    for (const int backup : { 3, 4 })
    {
        EXPECT_TRUE (root.getChild (backup).hasType (Ids::patchGroup)) << backup;
        EXPECT_EQ (static_cast<int> (root.getChild (backup).getProperty (Ids::isBackup)), 1) << backup;
    }
    EXPECT_EQ (childNames (root.getChild (3)), (std::vector<std::string> { "One" }));
    EXPECT_EQ (childNames (root.getChild (4)), (std::vector<std::string> { "X", "Y" }));
    EXPECT_EQ (static_cast<int> (root.getProperty (Ids::groupCount)), 1) << "named groups use no number";

    // Imported files are gone; what was not imported stays.
    for (const char* gone : { "Pool/Loose.kptc", "Pool/Live.2019/a.kptc", "Pool/Live.2019/b.kptc", "Pool/Solo.2020",
                              "Backup/Backup_1", "Backup/B1" })
        EXPECT_FALSE (legacy.getChildFile ("Patch").getChildFile (gone).exists()) << gone;
    // Live.2019 outlives the import because some of these are still in it, while the folders that
    // the import emptied are removed.
    for (const char* kept : { "Pool/.Hidden.kptc", "Pool/Live.2019/.c.kptc", "Pool/Live.2019/Deeper/d.kptc",
                              "Pool/Live.2019/notes.txt", "Backup/Stray.kptc" })
        EXPECT_TRUE (legacy.getChildFile ("Patch").getChildFile (kept).existsAsFile()) << kept;

    // An undo right after the start cannot delete the migrated files.
    EXPECT_FALSE (rig.undo.canUndo());
    for (const auto& file : listedFiles (root))
        EXPECT_TRUE (rig.patches().getChildFile (file).existsAsFile()) << file;
    EXPECT_TRUE (rig.onDisk().isEquivalentTo (root));

    // A second start finds only what was left and imports nothing more.
    rig.store.migrateLegacyFolders (legacy);
    // The leftovers are of the kinds passed over the first time, so no sixth entry appears.
    EXPECT_EQ (root.getNumChildren(), 5);
}

TEST (PatchPoolStore, DeletingMovesFilesAsideAndUndoBringsThemBackAndSaves)
{
    PoolRig rig;
    rig.add ({ makePatch ("A"), makePatch ("B") });
    rig.add ({ makePatch ("Loose") });
    auto root = rig.store.getRoot();
    const auto group = root.getChild (0);
    const auto files = listedFiles (root);

    // Names the two patches and not their group. The files are moved into the temp folder, where
    // an undo can fetch them.
    rig.store.deleteNodes ({ group.getChild (0), group.getChild (1) }, rig.temp());
    // The group left empty went too; the index on disk lists no moved file.
    EXPECT_EQ (childNames (root), (std::vector<std::string> { "Loose" }));
    EXPECT_TRUE (rig.onDisk().isEquivalentTo (root));
    EXPECT_FALSE (rig.patches().getChildFile (files[0]).exists());
    EXPECT_TRUE (rig.temp().getChildFile (files[0]).existsAsFile());

    // One undo: group, patches and files back, the pool saved.
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (childNames (root), (std::vector<std::string> { "New Patch Group 1", "Loose" }));
    EXPECT_EQ (childNames (root.getChild (0)), (std::vector<std::string> { "A", "B" }));
    for (const auto& file : files)
        EXPECT_TRUE (rig.patches().getChildFile (file).existsAsFile()) << file;
    EXPECT_TRUE (rig.onDisk().isEquivalentTo (root));
}

TEST (PatchPoolStore, EveryChangeAndEveryUndoIsSaved)
{
    PoolRig rig;
    rig.add ({ makePatch ("A"), makePatch ("B") });
    auto root = rig.store.getRoot();

    // A rename is saved at once, and so is its undo.
    rig.undo.beginNewTransaction();
    // A transaction of its own, or the undo below would take back the addition as well.
    root.getChild (0).setProperty (Ids::name, "Renamed", &rig.undo);
    EXPECT_EQ (rig.onDisk().getChild (0).getProperty (Ids::name).toString(), "Renamed");
    rig.undo.undo();
    EXPECT_EQ (rig.onDisk().getChild (0).getProperty (Ids::name).toString(), "New Patch Group 1");

    // An undo from elsewhere (the main window's command) is saved as soon as the loop runs.
    rig.add ({ makePatch ("C"), makePatch ("D") });
    // This goes straight to the undo manager and not through the store, which leaves the save
    // pending; the flush stands in for the message loop.
    rig.undo.undo();
    rig.store.flushPendingSave();
    EXPECT_TRUE (rig.onDisk().isEquivalentTo (root));
    for (const auto& file : listedFiles (rig.onDisk()))
        EXPECT_TRUE (rig.patches().getChildFile (file).existsAsFile()) << file;

    // A move by the tree alone.
    rig.add ({ makePatch ("E") });
    rig.undo.beginNewTransaction();
    // Child 1 is E, as the undo has removed the second group. The handle keeps the node alive
    // while it is in no tree.
    auto loose = root.getChild (1);
    root.removeChild (loose, &rig.undo);
    // Removed first, since a node can have one parent at a time. The flush comes after both steps,
    // so the index must list the patch in its new place.
    root.getChild (0).addChild (loose, 0, &rig.undo);
    rig.store.flushPendingSave();
    EXPECT_TRUE (rig.onDisk().isEquivalentTo (root));
}

TEST (PatchPoolStore, AFailedSaveKeepsTheOldIndexAndSaysSo)
{
    PoolRig rig;
    rig.add ({ makePatch ("A"), makePatch ("B") });
    // A tree read from disk, independent of the live one, so the next addition does not change it.
    const auto before = rig.onDisk();

    int told = 0;
    rig.store.onSaveFailed = [&] { ++told; };
    // The folder is made read-only; as root, a directory in the temporary file's way stands in.
    const auto folderPath = rig.patches().getFullPathName().toRawUTF8();
    ::chmod (folderPath, 0500);
    // Permission bits do not stop root, so a read-only folder would let the save succeed.
    const bool rootUser = ::geteuid() == 0;
    juce::File blocker;
    if (rootUser)
    {
        ::chmod (folderPath, 0700);
        // Replace the index by a folder of the same name after reading it: renaming over it fails.
        ASSERT_TRUE (rig.store.getIndexFile().deleteFile());
        ASSERT_TRUE (rig.store.getIndexFile().createDirectory());
    }
    rig.add ({ makePatch ("C"), makePatch ("D") });
    ::chmod (folderPath, 0700);

    EXPECT_TRUE (rig.store.lastSaveFailed());
    // At least once and not exactly once, as one addition may try to save more than once.
    EXPECT_GE (told, 1);
    if (rootUser)
    {
        EXPECT_TRUE (rig.store.getIndexFile().isDirectory());
        ASSERT_TRUE (rig.store.getIndexFile().deleteRecursively());
    }
    else
    {
        // A failed save leaves the old index whole: it still lists the group of A and B and
        // nothing of C and D.
        EXPECT_TRUE (rig.onDisk().isEquivalentTo (before));
    }
    EXPECT_TRUE (rig.store.save());
    EXPECT_FALSE (rig.store.lastSaveFailed());
}

TEST (PatchPoolStore, AnUnreadableIndexIsSetAsideAndAFreshPoolStarted)
{
    PoolRig rig;
    // A deeply nested index (the toolkit's reader overflows the stack on it).
    std::string deep;
    // The zero characters are added one by one because a string literal would end at the first of
    // them. Each round adds 14 bytes, so the file has 2,800,000.
    for (int i = 0; i < 200000; ++i)
        deep += std::string ("PatchGroup") + '\0' + '\0' + "\x01\x01";
    ASSERT_TRUE (rig.store.getIndexFile().replaceWithData (deep.data(), deep.size()));

    const auto loaded = rig.store.load();
    EXPECT_EQ (loaded.outcome, IndexFile::LoadOutcome::setAside);
    EXPECT_EQ (rig.store.getRoot().getNumChildren(), 0);
    rig.add ({ makePatch ("A"), makePatch ("B") });
    EXPECT_EQ (rig.onDisk().getNumChildren(), 1);

    const auto aside = rig.patches().findChildFiles (juce::File::findFiles, false, "PatchPool.db.unreadable-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (loaded.setAsideAs, aside[0]) << "the load tells where the file went";
    EXPECT_EQ (aside[0].getSize(), static_cast<juce::int64> (deep.size()));
    // Numbering starts over at 1, and the one group added since leaves 2 as the next number.
    EXPECT_EQ (rig.store.getRoot().getProperty (Ids::groupCount), juce::var (2));
}
