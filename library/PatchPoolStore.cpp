/*
 * Keeps the pool's tree and the patch files in step. Patches are written to files first, then get
 * nodes that refer to them by name, and deletion goes the other way: nodes out, index saved, files
 * moved. The tree's listener schedules a save for changes made elsewhere, such as an undo, while
 * the operations here save directly, which also cancels the scheduled one. Adding from memory,
 * importing and migrating all end in addPatchesReporting, which opens the undo transaction and
 * decides between a single patch and a group.
 */
#include "library/PatchPoolStore.h"

#include "device/PatchFile.h"
#include "library/DeletePoolItemUndoAction.h"
#include "library/DummyFileCreateUndoAction.h"
#include "library/PatchNameText.h"
#include "library/SerializePatchPoolAction.h"
#include "link/RegularFile.h"
#include "online/SafeFileName.h"

#include <algorithm>
#include <limits>

namespace
{
    // The number that a stored "GroupCount" gives the next automatic group: a stored integer
    // limited to 1..the largest int, 1 for anything else.
    int groupNumberOf (const juce::var& stored)
    {
        // A missing property or a stored text gives 1. The limit is applied in 64 bits before the
        // cast, so 0 gives 1 and 3000000000 gives 2147483647 instead of wrapping round.
        if (! stored.isInt() && ! stored.isInt64())
            return 1;
        return static_cast<int> (juce::jlimit<juce::int64> (1, std::numeric_limits<int>::max(), static_cast<juce::int64> (stored)));
    }
}

PatchPoolStore::PatchPoolStore (const juce::File& folder, juce::UndoManager& undoManager,
                                std::function<std::string()> model, PatchTextLanguage textLanguage)
    : patchesFolder (folder), undo (undoManager), modelName (std::move (model)), language (textLanguage)
{
    // An empty root is in place from the start, so getRoot gives a valid tree even before load is
    // called.
    install (juce::ValueTree (Ids::poolRoot));
}

// A save that fails here still calls onSaveFailed, so whatever that callback uses must outlive the
// store.
PatchPoolStore::~PatchPoolStore()
{
    root.removeListener (this);
    // A change not yet written goes to disk now.
    if (isUpdatePending())
    {
        cancelPendingUpdate();
        save();
    }
}

void PatchPoolStore::install (juce::ValueTree newRoot)
{
    // The listener goes back on only after the defaults are filled in, and they are set without
    // the undo manager: installing a tree neither schedules a save nor leaves an undo step.
    root.removeListener (this);
    root = std::move (newRoot);
    if (! root.hasProperty (Ids::name))
        root.setProperty (Ids::name, "root", nullptr);
    root.setProperty (Ids::groupCount, groupNumberOf (root.getProperty (Ids::groupCount)), nullptr);
    root.addListener (this);
}

IndexFile::LoadResult PatchPoolStore::load()
{
    // A scheduled save belongs to the tree about to be replaced and is dropped. Call
    // flushPendingSave first if those changes must reach the disk.
    cancelPendingUpdate();
    auto result = IndexFile::load (getIndexFile(), Ids::poolRoot);
    // While this is set, save fails without touching the file; only another load can lift it.
    saveBlocked = result.outcome == IndexFile::LoadOutcome::unreadable;
    install (result.outcome == IndexFile::LoadOutcome::loaded ? std::move (result.tree) : juce::ValueTree (Ids::poolRoot));
    // The loaded tree was moved into the store, so the result gets a handle to the root again. It
    // shares its data with the pool and is not a copy.
    result.tree = root;
    return result;
}

bool PatchPoolStore::save()
{
    // This write covers what a scheduled one would have written.
    cancelPendingUpdate();
    // The tests run in order: a blocked store does not even create the folder, and a missing
    // folder is created before the index is written.
    const bool ok = ! saveBlocked && (patchesFolder.isDirectory() || patchesFolder.createDirectory())
                 && IndexFile::save (getIndexFile(), root);
    saveFailed = ! ok;
    if (! ok && onSaveFailed != nullptr)
        onSaveFailed();
    return ok;
}

void PatchPoolStore::flushPendingSave()
{
    handleUpdateNowIfNeeded();
}

void PatchPoolStore::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A rename (from a dialog, or its undo) is saved at once; other property changes with the next save.
    if (property == Ids::name)
        save();
    else
        triggerAsyncUpdate();
}

bool PatchPoolStore::hasPatchExtension (const juce::String& path)
{
    // Only the text is examined, without disk access, so a bare file name from the index works as
    // well as a full path.
    return juce::File::createFileWithoutCheckingPath (path).getFileExtension().equalsIgnoreCase (PatchFile::extension);
}

juce::File PatchPoolStore::writePatchFile (const DevicePatch& patch, const juce::File& folder, bool addTime, const juce::String& prefix)
{
    // A patch without image data writes nothing, and the folder is not created for it either.
    if (patch.image == nullptr || patch.image->isEmpty())
        return {};
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    // With an empty prefix, the name "Lead" and the time added, the base becomes
    // "Lead-1700000000000", provided that the safe form leaves the name as it is.
    auto base = makeSafeFileName ((prefix + PatchNameText::toText (patch.name)).toStdString(), "Patch");
    if (addTime)
    {
        // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy in "-" + text.
        base += '-';
        base += std::to_string (juce::Time::currentTimeMillis());
    }
    // The time alone does not make a name unique: two patches of the same name written within one
    // millisecond share the base.
    const auto file = nonexistentChildFile (folder, juce::String::fromUTF8 (base.c_str()), PatchFile::extension);
    if (file == juce::File() || ! savePatchFile (file, patch))
        return {};
    return file;
}

bool PatchPoolStore::createPatchTree (const juce::File& file, juce::ValueTree& node) const
{
    DevicePatch patch;
    if (! loadPatchFile (file, patch, language))
        return false;
    node.setProperty (Ids::name, PatchNameText::toText (patch.name), nullptr);
    // Only the bare name is stored, so the index does not depend on where the patches folder lies;
    // fileOf joins the two again.
    node.setProperty (Ids::filename, file.getFileName(), nullptr);
    return true;
}

bool PatchPoolStore::addPatch (const DevicePatch& patch, juce::ValueTree parent, int index)
{
    if (! parent.isValid())
        return false;
    const auto file = writePatchFile (patch, patchesFolder, true, {});
    if (file == juce::File())
        return false;

    // Recorded before the node is added: undo runs backwards, so the node leaves the tree before
    // its file is deleted.
    undo.perform (new DummyFileCreateUndoAction (file));
    juce::ValueTree node (Ids::patch);
    // The node is filled by reading the new file back, so its name is the one that the file gives
    // when loaded.
    if (! createPatchTree (file, node))
        return false;
    parent.addChild (node, index, &undo);
    return true;
}

int PatchPoolStore::addPatches (const std::vector<const DevicePatch*>& patches, int index, bool isBackup,
                                juce::String& groupName, const juce::Array<juce::ValueTree>& selected)
{
    const auto added = addPatchesReporting (patches, index, isBackup, groupName, selected, Grouping::byCount);
    // Results of true, false, true count as 2.
    return static_cast<int> (std::count (added.begin(), added.end(), true));
}

std::vector<bool> PatchPoolStore::addPatchesReporting (const std::vector<const DevicePatch*>& patches, int index, bool isBackup,
                                                       juce::String& groupName, const juce::Array<juce::ValueTree>& selected,
                                                       Grouping grouping)
{
    // Everything up to the return belongs to this transaction, so one undo takes back the whole
    // action, however many patches it added.
    undo.beginNewTransaction();
    std::vector<bool> added;

    // The first selected tree that is still in this pool.
    juce::ValueTree firstSelected;
    // A selected tree that has since left the pool is ignored, as if nothing were selected.
    if (! selected.isEmpty() && selected.getFirst().isAChildOf (root))
        firstSelected = selected.getFirst();

    if (patches.size() == 1 && grouping == Grouping::byCount)
    {
        auto parent = root;
        if (firstSelected.isValid())
        {
            parent = firstSelected.getParent();
            // The new patch takes the place of the selected item: with the selected one at 2 in
            // its group, the new one goes to 2 and the selected one moves to 3. Without a
            // selection, -1 appends to the root.
            if (index == -1)
                index = parent.indexOf (firstSelected);
        }
        added.push_back (patches.front() != nullptr && addPatch (*patches.front(), parent, index));
    }
    else
    {
        // The group is filled and named while it is outside the pool, so the store's listener
        // first hears of it when it is added whole. A null patch counts as not added but keeps its
        // place in the result, which importFiles relies on. An empty list still makes an empty
        // group.
        juce::ValueTree group (Ids::patchGroup);
        for (const auto* patch : patches)
            added.push_back (patch != nullptr && addPatch (*patch, group, -1));
        // Patches of which none went in make no group and use no number (the tree is as it was).
        if (! patches.empty() && std::find (added.begin(), added.end(), true) == added.end())
            return added;

        if (isBackup)
        {
            // The chosen name goes back through the reference, so a caller that passes the same
            // string again puts the next patches under the same name.
            if (groupName.isEmpty())
                groupName = "Backup_" + juce::String::fromUTF8 (modelName != nullptr ? modelName().c_str() : "---") + "_"
                          + juce::Time::getCurrentTime().formatted ("%Y%m%d_%H_%M");
            group.setProperty (Ids::name, groupName, nullptr);
            // PatchPoolItem::isBackup tests for exactly this value.
            group.setProperty (Ids::isBackup, 1, nullptr);
        }
        else
        {
            if (groupName.isEmpty())
            {
                // The number only grows (undo never lowers it), up to the largest int, which then stays.
                const int n = groupNumberOf (root.getProperty (Ids::groupCount));
                // With a stored count of 4, the group is called "New Patch Group 4" and 5 is
                // stored.
                root.setProperty (Ids::groupCount, n < std::numeric_limits<int>::max() ? n + 1 : n, nullptr);
                groupName = "New Patch Group " + juce::String (n);
            }
            group.setProperty (Ids::name, groupName, nullptr);
        }

        if (index == -1 && firstSelected.isValid() && ! isBackup)
        {
            // A group goes directly under the root, so a selected patch inside a group stands for
            // that group: if its group is at 3, the new one is inserted at 3, before it. Backup
            // groups ignore the selection.
            const auto inRoot = firstSelected.getParent() == root ? firstSelected : firstSelected.getParent();
            index = root.indexOf (inRoot);
        }
        root.addChild (group, index, &undo);
    }

    save();
    return added;
}

std::vector<PatchPoolStore::LoadedPatch> PatchPoolStore::readPatchFiles (const juce::StringArray& paths) const
{
    auto sorted = paths;
    // Natural order puts "Patch 2" before "Patch 10", and the patches enter the pool in that
    // order.
    sorted.sortNatural();
    std::vector<LoadedPatch> loaded;
    for (const auto& path : sorted)
    {
        // Relative paths are skipped because juce::File expects an absolute one.
        if (! hasPatchExtension (path) || ! juce::File::isAbsolutePath (path))
            continue;
        LoadedPatch entry { path, {} };
        if (loadPatchFile (juce::File (path), entry.patch, language))
            loaded.push_back (std::move (entry));
    }
    return loaded;
}

juce::StringArray PatchPoolStore::importFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup,
                                               const juce::Array<juce::ValueTree>& selected, Grouping grouping)
{
    const auto loaded = readPatchFiles (paths);
    if (loaded.empty())
        return {};

    // These pointers refer into loaded, which must stay unchanged until the patches have been
    // added.
    std::vector<const DevicePatch*> records;
    for (const auto& entry : loaded)
        records.push_back (&entry.patch);
    // A copy, because addPatchesReporting writes the chosen name into an empty one.
    auto name = groupName;
    const auto added = addPatchesReporting (records, root.getNumChildren(), isBackup, name, selected, grouping);

    juce::StringArray imported;
    // Both lists have the same length and order, so entry i tells about file i.
    for (size_t i = 0; i < loaded.size(); ++i)
        if (added[i])
            imported.add (loaded[i].path);
    return imported;
}

namespace
{
    bool isHidden (const juce::File& file) { return file.getFileName().startsWithChar ('.'); }

    // The entries of a folder, not recursively, in name order; files only when asked.
    juce::Array<juce::File> entriesOf (const juce::File& folder, int what)
    {
        // The entries are sorted because a folder search promises no order.
        auto entries = folder.findChildFiles (what, false, "*", juce::File::FollowSymlinks::no);
        entries.sort();
        return entries;
    }

    juce::StringArray visibleFilePaths (const juce::File& folder)
    {
        juce::StringArray paths;
        for (const auto& file : entriesOf (folder, juce::File::findFiles))
            if (! isHidden (file))
                paths.add (file.getFullPathName());
        return paths;
    }

    // Deletes the imported files, then every folder below (and including) the folder that is left
    // empty; what was not imported stays.
    void deleteImported (const juce::StringArray& imported)
    {
        for (const auto& path : imported)
            juce::File (path).deleteFile();
    }

    void removeEmptyFolders (const juce::File& folder)
    {
        // Subfolders go first, so a folder that held nothing but empty folders is itself empty by
        // the time it is tested. Symbolic links are not entered, so nothing behind them is
        // removed.
        for (const auto& sub : entriesOf (folder, juce::File::findDirectories))
            if (! sub.isSymbolicLink())
                removeEmptyFolders (sub);
        // Hidden files and links count as content here, so a folder with only a dot file in it
        // stays.
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            folder.deleteFile();
    }
}

void PatchPoolStore::migrateLegacyFolders (const juce::File& legacyFolder)
{
    const auto patchFolder = legacyFolder.getChildFile ("Patch");
    const auto pool = patchFolder.getChildFile ("Pool");
    const auto backups = patchFolder.getChildFile ("Backup");
    if (! pool.isDirectory() && ! backups.isDirectory())
        return;

    juce::StringArray imported;
    if (pool.isDirectory())
    {
        for (const auto& entry : entriesOf (pool, juce::File::findFilesAndDirectories))
        {
            if (isHidden (entry))
                continue;
            if (entry.isDirectory())
            {
                // Only the files directly in the folder are taken; deeper folders are not read,
                // and their files stay where they are.
                const auto paths = visibleFilePaths (entry);
                if (! paths.isEmpty())
                    imported.addArray (importFiles (paths, entry.getFileNameWithoutExtension(), false, {}, Grouping::always));
            }
            else
            {
                // A loose file goes in alone under the root, without a group. Each import is a
                // transaction and a save of its own.
                imported.addArray (importFiles (juce::StringArray (entry.getFullPathName()), {}, false));
            }
        }
    }
    if (backups.isDirectory())
    {
        // Only folders are listed here, so loose files beside the backup folders are neither
        // imported nor deleted.
        for (const auto& entry : entriesOf (backups, juce::File::findDirectories))
        {
            const auto paths = visibleFilePaths (entry);
            if (! paths.isEmpty())
                imported.addArray (importFiles (paths, entry.getFileNameWithoutExtension(), true, {}, Grouping::always));
        }
    }

    // Files go only after all imports have run, and only those whose paths importFiles returned.
    deleteImported (imported);
    for (const auto& folder : { pool, backups })
        if (folder.isDirectory())
            removeEmptyFolders (folder);

    // Undoing the import would delete the pool's copies of files that are gone from the legacy folder.
    undo.clearUndoHistory();
}

void PatchPoolStore::removeEmptyGroups()
{
    // The index advances only when nothing was removed, because the next child moves into the free
    // place: with two empty groups at the front, both are removed at index 0. The removals join
    // the caller's transaction.
    for (int i = 0; i < root.getNumChildren();)
    {
        const auto child = root.getChild (i);
        if (child.getNumChildren() == 0 && child.hasType (Ids::patchGroup))
            root.removeChild (i, &undo);
        else
            ++i;
    }
}

void PatchPoolStore::deleteNodes (const juce::Array<juce::ValueTree>& nodes, const juce::File& tempFolder)
{
    undo.beginNewTransaction();
    // Undone last: saves the index once the tree and the files are back. The history may outlive
    // this store.
    undo.perform (new SerializePatchPoolAction ([store = juce::WeakReference<PatchPoolStore> (this)]
    {
        if (store != nullptr)
            store->save();
    }));

    juce::Array<juce::ValueTree> removed;
    for (int i = nodes.size(); --i >= 0;)
    {
        auto node = nodes.getReference (i);
        auto parent = node.getParent();
        // A patch listed together with its group may already have left the pool with it. It is
        // then no longer below the root and is skipped, so the same node is not removed twice.
        if (parent.isValid() && node.isAChildOf (root))
        {
            parent.removeChild (node, &undo);
            removed.add (node);
        }
    }
    removeEmptyGroups();
    save();

    // A removed group still carries the patch nodes that were in it when it left, so its action
    // receives them along with the group.
    for (const auto& node : removed)
        undo.perform (new DeletePoolItemUndoAction (node, patchesFolder, tempFolder));
}

std::optional<juce::File> PatchPoolStore::fileOf (const juce::ValueTree& patchNode) const
{
    // A group has no filename and so gives nothing.
    if (! patchNode.hasProperty (Ids::filename))
        return std::nullopt;
    return patchFileIn (patchesFolder, patchNode.getProperty (Ids::filename).toString());
}

std::optional<juce::File> PatchPoolStore::patchFileIn (const juce::File& folder, const juce::String& storedName)
{
    // The stored name is checked as text before a path is made from it. The comparison with the
    // index name ignores case, so a different spelling of it is refused as well.
    if (! hasPatchExtension (storedName) || storedName.equalsIgnoreCase (indexFileName))
        return std::nullopt;
    return storedChildFile (folder, storedName);
}
