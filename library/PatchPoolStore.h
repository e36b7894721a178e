#pragma once

#include "device/DevicePatch.h"
#include "library/IndexFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The Patch Pool's storage: the index tree ("PoolRoot", "PatchGroup" and "Patch" nodes) kept in
// "PatchPool.db" of the patches folder, and the ".kptc" files it names. Every change of the tree goes
// through the undo manager, one transaction per user action; every change is saved (at once at the
// end of an operation or on a rename, otherwise as soon as the message loop runs: so an undo from
// anywhere saves the index too). Message thread only.
class PatchPoolStore : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    struct Ids
    {
        static inline const juce::Identifier poolRoot { "PoolRoot" }, patchGroup { "PatchGroup" }, patch { "Patch" },
            name { "name" }, filename { "filename" }, groupCount { "GroupCount" }, isBackup { "isBackup" }, device { "device" };
    };
    static constexpr const char* indexFileName = "PatchPool.db";

    // modelName: the connected model's name, for backup groups.
    PatchPoolStore (const juce::File& patchesFolder, juce::UndoManager& undoManager,
                    std::function<std::string()> modelName, PatchTextLanguage language);
    ~PatchPoolStore() override;

    // Reads the index, or starts a new one when there is none or it does not load (an unreadable
    // file is set aside first, never overwritten). Nothing is written back. Tells what it found and
    // where a set-aside file went; its tree is the pool's root.
    IndexFile::LoadResult load();
    // Writes the whole index (temporary sibling, then rename). False when that failed: the old index
    // stays, lastSaveFailed tells it and onSaveFailed is called.
    bool save();
    bool lastSaveFailed() const noexcept { return saveFailed; }
    // Runs a save that a change of the tree has scheduled, now (tests).
    void flushPendingSave();

    std::function<void()> onSaveFailed;

    juce::ValueTree getRoot() const { return root; }
    const juce::File& getPatchesFolder() const noexcept { return patchesFolder; }
    juce::File getIndexFile() const { return patchesFolder.getChildFile (indexFileName); }
    juce::UndoManager& getUndoManager() const noexcept { return undo; }
    PatchTextLanguage getLanguage() const noexcept { return language; }

    // Writes the patch's image as a file in the folder named prefix + name [+ "-" + milliseconds] +
    // ".kptc" (the name made safe, then unique). An invalid file when nothing was written.
    static juce::File writePatchFile (const DevicePatch& patch, const juce::File& folder, bool addTime, const juce::String& prefix);
    // Fills a "Patch" node (name, filename) from a patch file; false, leaving the node, when the file
    // does not load.
    bool createPatchTree (const juce::File& file, juce::ValueTree& node) const;
    // One patch into the pool inside the caller's transaction: its file, an undo record that deletes
    // the file, and its node. False, adding nothing, when no file could be written.
    bool addPatch (const DevicePatch& patch, juce::ValueTree parent, int index);
    // How patches go in: one alone and any other number into a new group, or always into a group.
    enum class Grouping
    {
        byCount,
        always
    };

    // One user action's worth of patches, as one transaction: one patch goes in alone, any other
    // number into a new group (a backup group, or "New Patch Group n"); groupName receives the name
    // chosen when it was empty. Patches of which none could be written make no group (and use no
    // number). `selected`: the trees selected in the view, in selection order. Then saves. Returns
    // how many patches went in.
    int addPatches (const std::vector<const DevicePatch*>& patches, int index, bool isBackup, juce::String& groupName,
                    const juce::Array<juce::ValueTree>& selected = {});
    // Patch files from disk: sorted naturally, ".kptc" only (any case), regular files that load;
    // then addPatches at the end of the root. Returns the paths that went in.
    juce::StringArray importFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup,
                                   const juce::Array<juce::ValueTree>& selected = {}, Grouping grouping = Grouping::byCount);
    // Takes over the Patch Pool of an older version ("Patch"/"Pool" and "Patch"/"Backup" in the
    // legacy folder): each folder becomes a group of its name (a backup group from "Backup"), even
    // with one patch; deletes only the files it imported (and folders left empty), then clears the
    // undo history, so that an undo cannot delete what was taken over.
    void migrateLegacyFolders (const juce::File& legacyFolder);
    // Removes the groups without patches under the root (with undo).
    void removeEmptyGroups();
    // Deletes the nodes as one transaction: they leave the tree, the groups left empty go, the index
    // is saved, and only then are their files moved into the temporary folder (so the index never
    // lists a moved file). Undoing moves the files back, restores the tree and saves last.
    void deleteNodes (const juce::Array<juce::ValueTree>& nodes, const juce::File& tempFolder);

    // The file of a "Patch" node; nothing when its stored name names no patch file.
    std::optional<juce::File> fileOf (const juce::ValueTree& patchNode) const;
    // The patch file that a stored "filename" names in the folder: a safe name with the ".kptc"
    // extension (any case), never the index; nothing otherwise.
    static std::optional<juce::File> patchFileIn (const juce::File& folder, const juce::String& storedName);

    // Patch files read for adding: sorted naturally, ".kptc" (any case) regular files that load.
    struct LoadedPatch
    {
        juce::String path;
        DevicePatch patch;
    };
    std::vector<LoadedPatch> readPatchFiles (const juce::StringArray& paths) const;
    static bool hasPatchExtension (const juce::String& path);

private:
    // addPatches, telling for each patch whether it went in.
    std::vector<bool> addPatchesReporting (const std::vector<const DevicePatch*>& patches, int index, bool isBackup,
                                           juce::String& groupName, const juce::Array<juce::ValueTree>& selected,
                                           Grouping grouping);
    void install (juce::ValueTree newRoot);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { save(); }

    const juce::File patchesFolder;
    juce::UndoManager& undo;
    const std::function<std::string()> modelName;
    const PatchTextLanguage language;
    juce::ValueTree root;
    bool saveBlocked = false; // the index on disk could not be read nor set aside
    bool saveFailed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PatchPoolStore)
};
