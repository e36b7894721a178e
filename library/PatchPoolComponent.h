#pragma once

#include "device/DevicePatch.h"
#include "device/TonvaraDeviceDelegate.h"
#include "library/PatchPoolLink.h"
#include "library/PatchPoolStore.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class TN;
class PatchPoolItem;

// The Patch Pool pane of the Patch page: a "Patch Pool" header over the tree of the pool's groups
// and patches. The user selects, opens, renames and deletes items, moves them by drag and drop,
// drops pedal patches and patch files in, drags patches out as files, copies a patch into the
// pedal place chosen in the patch list and restores a backup group. It owns the pool's storage
// (PatchPoolStore); every change is one undo transaction and is saved. Message thread only; the
// device model's notifications are posted to it.
class PatchPoolComponent : public juce::Component,
                           public juce::DragAndDropContainer,
                           public TonvaraDeviceDelegate,
                           public juce::ChangeBroadcaster,
                           public PatchPoolLink
{
public:
    // userDataFolder holds "Patches" and "Temp"; legacyFolder the older version's pool.
    PatchPoolComponent (TN& model, juce::UndoManager& undoManager, const juce::File& userDataFolder,
                        const juce::File& legacyFolder);
    // The product's: the process-wide undo manager and the user's folders.
    explicit PatchPoolComponent (TN& model);
    ~PatchPoolComponent() override;

    // ---- Storage -------------------------------------------------------------------------------
    // "Patches" of the user data folder.
    static juce::File getPatchesFolder();
    juce::File getTempFolder() const; // "Temp" of the user data folder: deleted pool patches
    // Tells the user (once) when the index on disk could not be read.
    void loadPool();
    bool savePool();
    static juce::File writePatchFile (DevicePatch* patch, const juce::File& folder, bool addTime, const juce::String& prefix);
    bool createPatchTree (const juce::File& file, juce::ValueTree& node);
    bool addPatch (DevicePatch* patch, juce::ValueTree parent, int index);
    void addPatches (std::vector<DevicePatch*> patches, int index, bool isBackup, juce::String& groupName);
    void importFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup);
    void migrateLegacyFolders();
    void removeEmptyGroups (PatchPoolItem* root);
    PatchPoolStore& getStore() noexcept { return store; }

    // ---- PatchPoolLink (the patch list) ----------------------------------------------------------
    void addPatches (const std::vector<DevicePatch>& patches, int index, bool backup, const juce::String& groupName) override;
    void writeSelectedToDevice (int firstSlot) override;
    int getNumSelectedPatches() override;

    // ---- Selection and actions -------------------------------------------------------------------
    juce::Array<juce::ValueTree> getSelectedTrees();
    // A selected group stands for its patches; a patch whose group is selected too counts once.
    juce::Array<juce::ValueTree> getSelectedPatches();
    bool isBackupGroupSelected();
    void deleteSelected();
    void restoreSelectedBackup();
    bool isRestoringBackup() const noexcept { return restoringBackup; }
    juce::DialogWindow* getProgressDialog() const { return progressDialog.getComponent(); }

    // What the items' menus, dialogs and drops do, on the node they were opened or dropped on,
    // checked again: a node that has left the pool is passed over.
    void showItemMenu (const juce::ValueTree& node);
    void itemMenuChosen (int result, const juce::ValueTree& node);
    void showProperties (const juce::ValueTree& node);
    void copyToDevice (const juce::ValueTree& node, int slot);
    void dropPoolItems (const juce::ValueTree& target, int insertIndex);
    void dropPatchListRows (juce::Component* source, const juce::ValueTree& target, int insertIndex);
    void dropFiles (const juce::StringArray& files, const juce::ValueTree& target, int insertIndex);
    // Whether a drag of pool items came from this view.
    bool isOwnDrag (const juce::DragAndDropTarget::SourceDetails&) const;

    // Moves the trees under newParent at index (with undo); the tree view's openness is kept.
    void moveItems (const juce::Array<juce::ValueTree>& trees, juce::ValueTree newParent, int index);
    // One patch file's fit: {compatible, missingEffects}; {true, false} while no pedal is
    // connected; nothing when the pedal is connected and the file does not load.
    std::optional<std::pair<bool, bool>> readFit (const juce::ValueTree& patchNode);
    // How many patch files readFit has read (tests: rebuilds are coalesced).
    int getFitReadCount() const noexcept { return fitReads; }

    // Rebuilds of items whose node's children changed, coalesced into one pass.
    void scheduleRebuild();
    // Runs posted notifications and pending rebuilds now (tests).
    bool flushPending();

    juce::TreeView& getTreeView() noexcept { return treeView; }
    PatchPoolItem* getRootItem() const noexcept { return rootItem.get(); }
    TN& getModel() const noexcept { return model; }
    juce::UndoManager& getUndoManager() const noexcept { return undo; }

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

    void deviceStateChanged() override;
    void deviceContentsChanged() override;
    void patchListChanged() override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files,
                                               bool& canMoveFiles) override;

private:
    enum Pending : uint32_t
    {
        fitChange = 1,
        listChange = 2,
        writeEnded = 4
    };
    void post (Pending what);
    void handleNotifications();
    void runRebuilds();
    void closeProgressDialog();
    void saveFailed();
    // A notice to the user, opened from the message loop.
    void tell (const juce::String& text);
    // addPatches of the store beside the selection; tells the user when not every patch went in.
    int addTelling (const std::vector<const DevicePatch*>& patches, int index, bool isBackup, juce::String& groupName);
    void patchFileNotWritten();
    PatchPoolItem* findItem (const juce::ValueTree& node) const;

    TN& model;
    juce::UndoManager& undo;
    const juce::File userDataFolder, legacyFolder;
    PatchPoolStore store;
    juce::TreeView treeView;
    std::unique_ptr<PatchPoolItem> rootItem;
    bool restoringBackup = false;
    juce::Component::SafePointer<juce::DialogWindow> progressDialog;
    std::unique_ptr<juce::XmlElement> opennessToRestore;
    bool saveFailureShown = false;
    int fitReads = 0;

    std::atomic<uint32_t> pending { 0 };
    PostedUpdate notifications;
    PostedUpdate rebuilds;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PatchPoolComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPoolComponent)
};
