/*
 * Shows the pool as a tree view over the store's value tree and turns menu choices, dialogs and
 * drops into store calls or undoable actions. Callers pass tree nodes rather than items, because
 * items are rebuilt while nodes keep their identity; each entry point therefore checks again that
 * its node still hangs under the store's root. Device notifications only set bits and post, and
 * handleNotifications later works them off in one go. Structural changes go a similar way:
 * moveItems saves the openness, changes the nodes and posts runRebuilds, which renews the flagged
 * items and then restores the openness. The root item must exist before the tree view points to it
 * and must be detached before it goes.
 */
#include "library/PatchPoolComponent.h"

#include "device/PatchFile.h"
#include "device/TN.h"
#include "library/PatchGroupPropertiesComponent.h"
#include "library/PatchPoolColours.h"
#include "library/PatchPoolItem.h"
#include "library/PatchPropertiesComponent.h"
#include "library/PatchTableReads.h"
#include "library/WritePatchToDeviceUndoAction.h"
#include "library/WritePatchToFileUndoAction.h"
#include "library/WritePatchesToDeviceUndoAction.h"
#include "link/RegularFile.h"
#include "online/SafeFileName.h"
#include "ui/AppUndoManager.h"
#include "ui/AppUtils.h"
#include "ui/DialogLauncher.h"
#include "ui/DragOutRules.h"
#include "ui/Palette.h"
#include "ui/TNDialogComponent.h"

using Ids = PatchPoolStore::Ids;

namespace
{
    constexpr int headerBandHeight = 30;
    constexpr int progressWidth = 352, progressHeight = 124;
    constexpr int groupPropertiesWidth = 352, groupPropertiesHeight = 176;
    constexpr int patchPropertiesWidth = 352, patchPropertiesHeight = 347;

    // The patch properties dialog's content over the record read from a pool file. When the file
    // could not be read, OK is disabled: saving the empty record would replace the file.
    class PoolPatchPropertiesContent : public juce::Component
    {
    public:
        // The record is moved into the member first and the editors are then built on *patch. This
        // relies on patch being declared before properties: members are built in that order and
        // destroyed in reverse.
        PoolPatchPropertiesContent (std::shared_ptr<DevicePatch> record, bool readable, TN& model)
            : patch (std::move (record)), properties (*patch, model)
        {
            properties.getOkButton().setEnabled (readable);
            addAndMakeVisible (properties);
            setSize (patchPropertiesWidth, patchPropertiesHeight);
        }

        void resized() override { properties.setBounds (getLocalBounds()); }

    private:
        std::shared_ptr<DevicePatch> patch; // outlives the dialog's editors
        PatchPropertiesComponent properties;
    };

    // onEnd receives the dialog's modal result. It is attached after the launch because the
    // callback belongs to a window that already exists; when no window comes back, onEnd is
    // dropped without being called.
    juce::DialogWindow* launchModal (std::unique_ptr<juce::Component> content, const juce::String& title,
                                     std::function<void (int)> onEnd)
    {
        auto* window = launchDialogWindow (std::move (content), title, Palette::background, false, false);
        if (window != nullptr && onEnd != nullptr)
            juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create (std::move (onEnd)));
        return window;
    }

    // The pointers refer into the caller's vector, so that vector must stay alive and unchanged in
    // size until the pointers have been used.
    std::vector<const DevicePatch*> pointersTo (const std::vector<DevicePatch>& patches)
    {
        std::vector<const DevicePatch*> pointers;
        for (const auto& patch : patches)
            pointers.push_back (&patch);
        return pointers;
    }
}

// The store gets the model name through a callback, so it can ask for the name of the moment,
// while the text language is read once, here.
PatchPoolComponent::PatchPoolComponent (TN& m, juce::UndoManager& undoManager, const juce::File& userData, const juce::File& legacy)
    : model (m),
      undo (undoManager),
      userDataFolder (userData),
      legacyFolder (legacy),
      store (userData.getChildFile ("Patches"), undoManager, [&m] { return m.getModelName(); }, m.getTextLanguage()),
      notifications ([this] { handleNotifications(); }),
      rebuilds ([this] { runRebuilds(); })
{
    // Set before loadPool and the legacy migration, so that a failure the store reports during
    // either already reaches the user.
    store.onSaveFailed = [this] { saveFailed(); };

    addAndMakeVisible (treeView);
    treeView.setDefaultOpenness (false);
    treeView.setMultiSelectEnabled (true);

    // The folder is made before loadPool, which reads the pool through the store.
    const auto patches = store.getPatchesFolder();
    if (! patches.isDirectory())
        patches.createDirectory();
    loadPool();

    treeView.setColour (juce::TreeView::backgroundColourId, Palette::panelBody);
    treeView.setColour (juce::TreeView::selectedItemBackgroundColourId, Palette::outline);
    treeView.setColour (juce::TreeView::dragAndDropIndicatorColourId, PatchPoolColours::dropIndicator);

    // Listening starts only once the root item is built. The migration comes last because it works
    // on the pool that has just been loaded.
    model.addListener (this);
    migrateLegacyFolders();
}

PatchPoolComponent::PatchPoolComponent (TN& m)
    : PatchPoolComponent (m, ::getUndoManager(), AppUtils::GetUserDataFolder(), AppUtils::GetLegacyDataFolder())
{
}

PatchPoolComponent::~PatchPoolComponent()
{
    // The order matters. Without the listener nothing new is posted, and cancelling then drops
    // what is still waiting, so neither callback can run on a half-destroyed component.
    model.removeListener (this);
    notifications.cancel();
    rebuilds.cancel();
    closeProgressDialog();
    // The tree view does not own its root item and would keep a dangling pointer if the item were
    // deleted first.
    treeView.setRootItem (nullptr);
    rootItem.reset();
    // Files of deleted patches are kept only as long as this component lives.
    const auto temp = getTempFolder();
    if (temp.isDirectory())
        temp.deleteRecursively();
}

// ---- Storage ----------------------------------------------------------------------------------

juce::File PatchPoolComponent::getPatchesFolder()
{
    return AppUtils::GetUserDataFolder().getChildFile ("Patches");
}

juce::File PatchPoolComponent::getTempFolder() const
{
    return userDataFolder.getChildFile ("Temp");
}

void PatchPoolComponent::loadPool()
{
    const auto result = store.load();
    if (result.outcome == IndexFile::LoadOutcome::setAside)
    {
        tell (juce::translate ("The Patch Pool's index could not be read; it was set aside as \"%1\" and an empty Patch Pool was started.")
                  .replace ("%1", result.setAsideAs.getFullPathName()));
    }
    else if (result.outcome == IndexFile::LoadOutcome::unreadable)
    {
        tell (juce::translate ("The Patch Pool's index \"%1\" could not be read nor set aside; "
                               "it is kept as it is and changes to the Patch Pool are not saved.")
                  .replace ("%1", store.getIndexFile().getFullPathName()));
        // Every save is refused from now on: that was just said.
        saveFailureShown = true;
    }
    // On a reload the tree view still points to the old root item, which the next assignment
    // deletes, so it is detached first. On the first load this does nothing.
    treeView.setRootItem (nullptr);
    rootItem = std::make_unique<PatchPoolItem> (store.getRoot(), *this, undo);
    treeView.setRootItem (rootItem.get());
    // Hiding the root opens it, which builds the first level.
    treeView.setRootItemVisible (false);
    rootItem->setOpen (true);
}

// A successful save arms the failure notice again: after fail, fail, success, fail through this
// method the user is told twice, not three times. A failure is only returned here; the notice
// comes through the store's onSaveFailed.
bool PatchPoolComponent::savePool()
{
    const bool saved = store.save();
    if (saved)
        saveFailureShown = false;
    return saved;
}

void PatchPoolComponent::saveFailed()
{
    if (saveFailureShown)
        return;
    saveFailureShown = true;
    tell (juce::translate ("The Patch Pool could not be saved; the last saved state is kept."));
}

void PatchPoolComponent::tell (const juce::String& text)
{
    // Posted: a notice never opens inside the constructor or the action that found the fault.
    TNDialogComponent::postNotice (text, "VORN Tonvara");
}

// Returns how many patches went in. With 5 given and 3 added the notice reads "3 of 5". The
// placeholders are filled after translating, because the translation is looked up by the literal
// text with its %1 and %2.
int PatchPoolComponent::addTelling (const std::vector<const DevicePatch*>& patches, int index, bool isBackup, juce::String& groupName)
{
    const auto added = store.addPatches (patches, index, isBackup, groupName, getSelectedTrees());
    const auto given = static_cast<int> (patches.size());
    if (added < given)
        tell (juce::translate (isBackup ? "The backup failed: %1 of %2 patches were saved."
                                        : "Saving to the Patch Pool failed: %1 of %2 patches were saved.")
                  .replace ("%1", juce::String (added))
                  .replace ("%2", juce::String (given)));
    return added;
}

void PatchPoolComponent::patchFileNotWritten()
{
    tell (juce::translate ("The patch file could not be written; the patch and the Patch Pool are unchanged."));
}

// A null patch gives an empty File, which callers can compare with juce::File().
juce::File PatchPoolComponent::writePatchFile (DevicePatch* patch, const juce::File& folder, bool addTime, const juce::String& prefix)
{
    return patch != nullptr ? PatchPoolStore::writePatchFile (*patch, folder, addTime, prefix) : juce::File();
}

bool PatchPoolComponent::createPatchTree (const juce::File& file, juce::ValueTree& node)
{
    return store.createPatchTree (file, node);
}

bool PatchPoolComponent::addPatch (DevicePatch* patch, juce::ValueTree parent, int index)
{
    return patch != nullptr && store.addPatch (*patch, parent, index);
}

void PatchPoolComponent::addPatches (std::vector<DevicePatch*> patches, int index, bool isBackup, juce::String& groupName)
{
    addTelling (std::vector<const DevicePatch*> (patches.begin(), patches.end()), index, isBackup, groupName);
}

// addTelling takes the name by non-const reference, so a local copy is handed over and whatever it
// holds afterwards stays here.
void PatchPoolComponent::addPatches (const std::vector<DevicePatch>& patches, int index, bool backup, const juce::String& groupName)
{
    auto name = groupName;
    addTelling (pointersTo (patches), index, backup, name);
}

void PatchPoolComponent::importFiles (const juce::StringArray& paths, const juce::String& groupName, bool isBackup)
{
    store.importFiles (paths, groupName, isBackup, getSelectedTrees());
}

void PatchPoolComponent::migrateLegacyFolders()
{
    store.migrateLegacyFolders (legacyFolder);
}

void PatchPoolComponent::removeEmptyGroups (PatchPoolItem*)
{
    store.removeEmptyGroups();
}

// ---- Selection -------------------------------------------------------------------------------

juce::Array<juce::ValueTree> PatchPoolComponent::getSelectedTrees()
{
    // This is the plain selection in tree order: a group and a patch inside it both appear when
    // both are selected. Use getSelectedPatches where each patch may count only once.
    juce::Array<juce::ValueTree> trees;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (i)))
            trees.add (item->getTree());
    return trees;
}

// Groups are recognised by having children, not by their type. If group G holds A and B, and both
// G and A are selected, G contributes A and B, and A is then passed over because its parent is
// selected, which leaves A, B.
juce::Array<juce::ValueTree> PatchPoolComponent::getSelectedPatches()
{
    juce::Array<juce::ValueTree> patches;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (i));
        if (item == nullptr)
            continue;
        const auto& tree = item->getTree();
        if (tree.getNumChildren() > 0)
        {
            for (const auto& child : tree)
                patches.add (child);
        }
        else
        {
            auto* parent = item->getParentItem();
            if (parent == nullptr || ! parent->isSelected())
                patches.add (tree);
        }
    }
    return patches;
}

int PatchPoolComponent::getNumSelectedPatches()
{
    return getSelectedPatches().size();
}

// Several selected backups, or a backup together with anything else, count as no: a restore starts
// at the first slot, so only one group can be meant.
bool PatchPoolComponent::isBackupGroupSelected()
{
    if (treeView.getNumSelectedItems() != 1)
        return false;
    auto* item = dynamic_cast<PatchPoolItem*> (treeView.getSelectedItem (0));
    return item != nullptr && item->getTree().getNumChildren() > 0 && item->isBackup();
}

// ---- Actions ---------------------------------------------------------------------------------

void PatchPoolComponent::deleteSelected()
{
    store.deleteNodes (getSelectedPatches(), getTempFolder());
}

void PatchPoolComponent::writeSelectedToDevice (int firstSlot)
{
    const auto nodes = getSelectedPatches();
    if (firstSlot < 0)
        return;
    // Cuts the selection to the slots left. With 200 slots, firstSlot 197 and 5 nodes, min (5, 3)
    // leaves 3. A firstSlot past the end makes the difference negative, which the outer jmax turns
    // into 0, so nothing is written.
    const auto count = juce::jmax (0, juce::jmin (nodes.size(), PatchTableReads::patchCount (model) - firstSlot));
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
        if (nodes[i].getNumChildren() == 0)
            files.push_back (store.fileOf (nodes[i]).value_or (juce::File()));
    // An empty write would only push the previous user action out of the undo history.
    if (files.empty())
        return;
    undo.beginNewTransaction();
    // The undo manager takes ownership of the action, hence release().
    undo.perform (std::make_unique<WritePatchesToDeviceUndoAction> (std::move (files), static_cast<unsigned> (firstSlot), model).release());
}

void PatchPoolComponent::restoreSelectedBackup()
{
    if (! isBackupGroupSelected())
        return;
    const auto group = getSelectedTrees().getFirst();

    // A backup always goes back from slot 0, so a group larger than the pedal's patch table loses
    // its tail: 210 patches for 200 slots give 200.
    const auto count = juce::jmin (group.getNumChildren(), PatchTableReads::patchCount (model));
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
        if (group.getChild (i).getNumChildren() == 0)
            files.push_back (store.fileOf (group.getChild (i)).value_or (juce::File()));
    if (files.empty())
        return;

    undo.beginNewTransaction();
    restoringBackup = true;
    closeProgressDialog();
    // closeProgressDialog, called to drop a dialog left from an earlier restore, also clears this
    // flag. Without setting it again handleNotifications would not close the new dialog.
    restoringBackup = true;
    auto message = std::make_unique<TNDialogComponent> (juce::translate ("Restoring backup..."), false, false);
    message->setSize (progressWidth, progressHeight);
    // Opened before the write is started, so that even an end reported at once finds the dialog to
    // close.
    progressDialog = launchDialogWindow (std::move (message), "VORN Tonvara", Palette::background, false, false);

    // The dialog closes when the write ends, however it ends (and on the list's change, or when
    // the pedal goes).
    juce::WeakReference<PatchPoolComponent> self (this);
    // The result is ignored, since the dialog must go after a failure too. The callback hops to
    // the message thread and checks the weak reference only there, because the component may be
    // gone by the time the write ends.
    undo.perform (std::make_unique<WritePatchesToDeviceUndoAction> (std::move (files), 0u, model, [self] (bool)
    {
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->post (writeEnded);
        });
    }).release());
}

// Does no more than clear the flag when no dialog is open. The safe pointer is already null if the
// window has been deleted by other means; otherwise the window is told to end its modal state and
// is forgotten at once.
void PatchPoolComponent::closeProgressDialog()
{
    restoringBackup = false;
    if (auto* dialog = progressDialog.getComponent())
        dialog->exitModalState (0);
    progressDialog = nullptr;
}

// Does not begin a transaction; the caller does, as itemMenuChosen shows. A negative slot becomes
// 0, while a slot at or past the patch count is refused rather than clamped, so the last patch is
// not overwritten by mistake.
void PatchPoolComponent::copyToDevice (const juce::ValueTree& node, int slot)
{
    if (! node.isAChildOf (store.getRoot()) || node.getNumChildren() > 0)
        return;
    slot = juce::jmax (0, slot);
    if (slot >= PatchTableReads::patchCount (model))
        return;
    const auto file = store.fileOf (node);
    // Covers three refusals: no file, a file that does not load, and a patch the pedal does not
    // accept. While no pedal is connected readFit answers {true, false}, so this test does not
    // stand in for a check of the connection.
    const auto fit = readFit (node);
    if (! file || ! fit || ! fit->first)
        return;
    if (auto* item = findItem (node))
        item->updateCompatibility();
    undo.perform (std::make_unique<WritePatchToDeviceUndoAction> (*file, slot, model).release());
}

std::optional<std::pair<bool, bool>> PatchPoolComponent::readFit (const juce::ValueTree& patchNode)
{
    if (model.getState() != DeviceState::Connected)
        return std::make_pair (true, false);
    const auto file = store.fileOf (patchNode);
    DevicePatch patch;
    // Counted before the load is tried, so failed reads count as well; calls without a connected
    // pedal have already returned and do not.
    ++fitReads;
    if (! file || ! loadPatchFile (*file, patch, store.getLanguage()))
        return std::nullopt;
    const bool missing = model.collectRequiredEffects (patch);
    return std::make_pair (model.isPatchCompatible (patch), missing);
}

// ---- Menu and dialogs --------------------------------------------------------------------------

void PatchPoolComponent::showItemMenu (const juce::ValueTree& node)
{
    const bool connected = model.getState() == DeviceState::Connected;
    const bool backup = node.hasProperty (Ids::isBackup) && static_cast<int> (node.getProperty (Ids::isBackup)) == 1;
    const auto selected = static_cast<int32_t> (model.selectedPatchNumber.load());
    // A backup needs only a connected pedal, since it brings its own slots. Any other node must be
    // a patch, with a slot chosen in the patch list, and must fit. A file that does not load
    // leaves the entry enabled, and copyToDevice then passes it over.
    bool copyable = connected && backup;
    if (connected && ! backup && selected >= 0 && ! node.hasType (Ids::patchGroup))
    {
        const auto fit = readFit (node);
        copyable = ! fit || fit->first;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&treeView.getLookAndFeel());
    menu.addItem (1, juce::translate ("Copy to Device"), copyable);
    menu.addItem (2, juce::translate ("Delete"));
    menu.addItem (3, juce::translate ("Undo"), undo.canUndo());
    menu.addItem (4, juce::translate ("Properties..."));

    // The menu returns at once and answers later. The node is captured as a handle to the shared
    // tree data, so it outlives a rebuild of the items, and the safe pointer covers the component
    // being deleted meanwhile. Result 0 means the menu was dismissed; the others are the ids given
    // above.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&treeView).withMousePosition(),
                        [self = juce::Component::SafePointer<PatchPoolComponent> (this), node] (int result)
                        {
                            if (self != nullptr && result != 0)
                                self->itemMenuChosen (result, node);
                        });
}

void PatchPoolComponent::itemMenuChosen (int result, const juce::ValueTree& node)
{
    // Acting on the node needs it still in the pool; "Delete" and "Undo" act on the selection and
    // the history.
    if ((result == 1 || result == 4) && ! node.isAChildOf (store.getRoot()))
        return;
    const bool backup = node.hasProperty (Ids::isBackup) && static_cast<int> (node.getProperty (Ids::isBackup)) == 1;
    switch (result)
    {
        case 1:
            // The pedal may have gone while the menu was open, so its state is asked again here,
            // and the chosen slot is read afresh below.
            if (model.getState() != DeviceState::Connected)
                return;
            if (backup)
            {
                restoreSelectedBackup();
            }
            else
            {
                const auto slot = static_cast<int32_t> (model.selectedPatchNumber.load());
                if (slot < 0)
                    return;
                // Begun here because copyToDevice leaves it to its caller; otherwise the copy
                // would join the previous user action and be undone with it.
                undo.beginNewTransaction();
                copyToDevice (node, slot);
            }
            break;
        case 2:
            deleteSelected();
            break;
        case 3:
            undo.undo();
            // The undo changes the tree through the undo manager, so the index is saved explicitly
            // afterwards.
            savePool();
            break;
        case 4:
            showProperties (node);
            break;
        default:
            break;
    }
}

void PatchPoolComponent::showProperties (const juce::ValueTree& node)
{
    if (! node.isAChildOf (store.getRoot()))
        return;
    juce::WeakReference<PatchPoolComponent> self (this);

    if (node.getNumChildren() > 0)
    {
        // Copying a ValueTree copies the handle, not the data, so the dialog still works on the
        // node in the pool. Its edits go through the undo manager, which leaves only a repaint for
        // the end of the dialog.
        auto group = node;
        auto content = std::make_unique<PatchGroupPropertiesComponent> (group, undo);
        content->setSize (groupPropertiesWidth, groupPropertiesHeight);
        launchModal (std::move (content), juce::translate ("Patch Group Properties"), [self, node] (int result)
        {
            if (self != nullptr && result != 0)
                self->treeView.repaint();
        });
        return;
    }

    const auto file = store.fileOf (node);
    // Shared between the dialog's editors and the end callback, so the edited record is still
    // there when the callback runs, whether or not the dialog's content has been deleted by then.
    auto record = std::make_shared<DevicePatch>();
    const bool readable = file.has_value() && loadPatchFile (*file, *record, store.getLanguage());
    auto content = std::make_unique<PoolPatchPropertiesContent> (record, readable, model);
    launchModal (std::move (content), juce::translate ("Patch Properties"), [self, node, file, record, readable] (int result)
    {
        // Only result 1 saves. The node is checked again because the patch can have left the pool
        // while the dialog was open.
        if (self == nullptr || result != 1 || ! readable || ! node.isAChildOf (self->store.getRoot()))
            return;
        // The texts are written into the image of a copy. If they cannot be written, the user is
        // told and no action is performed, so the file and the undo history stay untouched.
        auto patch = *record;
        if (! patch.writeTextsToImage (self->store.getLanguage()))
        {
            self->patchFileNotWritten();
            return;
        }
        // The action renames the node with its file, so that a refused write or undo leaves both as
        // they were (and says so).
        self->undo.beginNewTransaction();
        self->undo.perform (std::make_unique<WritePatchToFileUndoAction> (*file, patch, node, [self]
        {
            if (self != nullptr)
                self->patchFileNotWritten();
        }).release());
        self->treeView.repaint();
    });
}

// ---- Drag and drop ------------------------------------------------------------------------------

bool PatchPoolComponent::isOwnDrag (const juce::DragAndDropTarget::SourceDetails& details) const
{
    auto* source = details.sourceComponent.get();
    return source != nullptr && (source == &treeView || treeView.isParentOf (source));
}

// The transaction is opened before the move, and empty groups are removed after it, because moving
// the last patch out is what empties a group. Saving comes last so that the index shows the final
// tree.
void PatchPoolComponent::dropPoolItems (const juce::ValueTree& target, int insertIndex)
{
    const auto root = store.getRoot();
    if (target != root && ! target.isAChildOf (root))
        return;
    undo.beginNewTransaction();
    moveItems (getSelectedTrees(), target, insertIndex);
    store.removeEmptyGroups();
    savePool();
}

// Goes backwards and inserts each tree at the same index, which keeps their order. With children
// A, B, C, D and A, B dropped at 4: B sits before 4, so the index becomes 3 and gives A, C, D, B;
// then A makes it 2 and gives C, D, A, B.
void PatchPoolComponent::moveItems (const juce::Array<juce::ValueTree>& trees, juce::ValueTree newParent, int index)
{
    if (trees.isEmpty())
        return;
    // Restored once the items are rebuilt.
    opennessToRestore = treeView.getOpennessState (true);
    for (int i = trees.size(); --i >= 0;)
    {
        auto tree = trees.getReference (i);
        auto parent = tree.getParent();
        // Passes over a tree without a parent, one dropped on itself and one dropped into its own
        // descendants, which would make it its own ancestor.
        if (! parent.isValid() || tree == newParent || newParent.isAChildOf (tree))
            continue;
        // Taking out an earlier sibling shifts the later ones down by one, so the target index
        // moves with them.
        if (parent == newParent && parent.indexOf (tree) < index)
            --index;
        parent.removeChild (tree, &undo);
        newParent.addChild (tree, index, &undo);
    }
    scheduleRebuild();
}

// Takes the rows selected in the list at the moment of the drop. They are copied out of the model
// first, so the pool is filled from records that the model no longer touches.
void PatchPoolComponent::dropPatchListRows (juce::Component* source, const juce::ValueTree& target, int insertIndex)
{
    auto* list = dynamic_cast<juce::TableListBox*> (source);
    if (list == nullptr || (target != store.getRoot() && ! target.isAChildOf (store.getRoot())))
        return;
    std::vector<int> rows;
    const auto selection = list->getSelectedRows();
    for (int i = 0; i < selection.size(); ++i)
        rows.push_back (selection[i]);
    const auto patches = PatchTableReads::copyPatches (model, rows);
    if (patches.empty())
        return;
    // A drop on a group does not go into that group: the index becomes the group's own place in
    // the root, so the new patches land in front of it.
    if (target.hasType (Ids::patchGroup))
        insertIndex = store.getRoot().indexOf (target);
    juce::String name;
    addTelling (pointersTo (patches), insertIndex, false, name);
}

void PatchPoolComponent::dropFiles (const juce::StringArray& files, const juce::ValueTree& target, int insertIndex)
{
    if (target != store.getRoot() && ! target.isAChildOf (store.getRoot()))
        return;
    const auto loaded = store.readPatchFiles (files);
    if (loaded.empty())
    {
        // Nothing to add: no group, no number used.
        if (! files.isEmpty())
            tell (juce::translate ("The files could not be read as patches."));
        return;
    }
    if (target.hasType (Ids::patchGroup))
        insertIndex = store.getRoot().indexOf (target);
    // Points into loaded, which must therefore live until addTelling returns. Only files that
    // loaded are listed, so the counts in a failure notice refer to those.
    std::vector<const DevicePatch*> records;
    for (const auto& entry : loaded)
        records.push_back (&entry.patch);
    juce::String name;
    addTelling (records, insertIndex, false, name);
}

bool PatchPoolComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    // Only a pointer outside the window makes it a drag of files; inside, the rows must still
    // reach the targets in it.
    if (DragOutRules::isPointerInsideOwnWindow (*this))
        return false;

    // This folder lies inside the patches folder and is not the one getTempFolder names, so
    // emptying it for each drag leaves the deleted patches alone.
    const auto temp = store.getPatchesFolder().getChildFile ("Temp");
    if (temp.isDirectory())
        temp.deleteRecursively();
    if (! temp.createDirectory())
        return false;

    // The trees decide whether a single file or a folder goes out; the patches are what the folder
    // is filled with.
    const auto trees = getSelectedTrees();
    const auto patches = getSelectedPatches();

    // Only a pool file that is there (and safely named) is copied.
    const auto copyOut = [this] (const juce::ValueTree& node, const juce::File& folder, const juce::String& prefix)
    {
        const auto source = store.fileOf (node);
        if (! source || ! isRegularFile (*source))
            return juce::File();
        const auto target = nonexistentChildFile (folder, prefix + node.getProperty (Ids::name).toString(), PatchFile::extension, "Patch");
        return target != juce::File() && source->copyFileTo (target) ? target : juce::File();
    };

    if (trees.size() == 1 && trees.getFirst().getNumChildren() == 0)
    {
        const auto copy = copyOut (trees.getFirst(), temp, {});
        if (copy == juce::File())
            return false;
        files.add (copy.getFullPathName());
    }
    else
    {
        // A single group gives the folder its own name; a mixed selection gets a name with the
        // current time. The name is only a wish: safeChildFile turns it into the actual child of
        // temp.
        const auto folderName = trees.size() == 1 && trees.getFirst().getNumChildren() > 0
                                  ? trees.getFirst().getProperty (Ids::name).toString()
                                  : "New Patch Group " + juce::Time::getCurrentTime().formatted ("%Y%m%d %H-%M-%S");
        const auto folder = safeChildFile (temp, folderName, "New Patch Group");
        if (! folder.createDirectory())
            return false;
        int copied = 0;
        // The number keeps the pool's order when the files are sorted by name. It comes from the
        // position, not from the copies made, so if the second of three has no file the result is
        // "1 - " and "3 - ".
        for (int k = 0; k < patches.size(); ++k)
            if (copyOut (patches[k], folder, juce::String (k + 1) + " - ") != juce::File())
                ++copied;
        if (copied == 0)
        {
            folder.deleteRecursively();
            return false;
        }
        files.add (folder.getFullPathName());
    }
    // What is handed out are copies, so the receiving program may move them without taking
    // anything from the pool.
    canMoveFiles = true;
    return true;
}

// ---- Look and keys ---------------------------------------------------------------------------

void PatchPoolComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::panelBody);
    g.setColour (Palette::panelHeading);
    g.fillRect (0, 0, getWidth(), headerBandHeight);
    // A throwaway header, needed only because the look and feel's drawing call takes one; it lets
    // the title look like a table's column heading.
    juce::TableHeaderComponent header;
    getLookAndFeel().drawTableHeaderColumn (g, header, juce::translate ("Patch Pool"), 1, getWidth(), 35, false, false, 0);
}

void PatchPoolComponent::resized()
{
    // Leaves 8 pixels on the left and 48 on top and reaches the right and bottom edges: 400 x 500
    // gives a tree of 392 x 452.
    treeView.setBounds (8, 48, getWidth() - 8, getHeight() - 48);
}

bool PatchPoolComponent::keyPressed (const juce::KeyPress& key)
{
    // Reports the Delete key as handled without deleting anything, so it does not travel on to the
    // parent components.
    if (key == juce::KeyPress::deleteKey)
        return true;
    return juce::Component::keyPressed (key);
}

void PatchPoolComponent::focusOfChildComponentChanged (FocusChangeType)
{
    sendChangeMessage();
}

// ---- Notifications and rebuilds ---------------------------------------------------------------

void PatchPoolComponent::deviceStateChanged() { post (fitChange); }
void PatchPoolComponent::deviceContentsChanged() { post (fitChange); }
void PatchPoolComponent::patchListChanged() { post (listChange); }

// The bit must be set before posting, or the handler could run and find nothing to do. Several
// causes merge into one value: fitChange and writeEnded together give 5.
void PatchPoolComponent::post (Pending what)
{
    pending.fetch_or (what);
    notifications.post();
}

void PatchPoolComponent::handleNotifications()
{
    // Reads and clears in one atomic step. A bit set just after this stays for the next run, which
    // its own post brings about.
    const auto what = pending.exchange (0);
    const auto state = model.getState();
    // A changed patch list or an ended write closes the progress dialog in any case. A fitChange
    // does so only when the pedal is no longer connected, since it also arrives for changes in a
    // connected pedal.
    if ((what & (listChange | writeEnded)) != 0 || ((what & fitChange) != 0 && state != DeviceState::Connected))
        if (restoringBackup)
            closeProgressDialog();
    if ((what & fitChange) != 0 && rootItem != nullptr && rootItem->updateCompatibility())
        treeView.repaint();
}

void PatchPoolComponent::scheduleRebuild()
{
    rebuilds.post();
}

void PatchPoolComponent::runRebuilds()
{
    // Works from the top down, so that items created by a parent's rebuild are visited in the same
    // pass. The flag is cleared before rebuilding, so a change reported during the rebuild is not
    // wiped out.
    std::function<void (PatchPoolItem&)> visit = [&visit] (PatchPoolItem& item)
    {
        if (item.needsRebuild())
        {
            item.clearRebuildFlag();
            item.rebuildSubItems();
            item.treeHasChanged();
        }
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* sub = dynamic_cast<PatchPoolItem*> (item.getSubItem (i)))
                visit (*sub);
    };
    if (rootItem != nullptr)
        visit (*rootItem);
    // Restored only after the pass, because the saved state can be applied only to items that
    // exist again. Moving it out first means it is used once.
    if (opennessToRestore != nullptr)
    {
        const auto state = std::move (opennessToRestore);
        treeView.restoreOpennessState (*state, true);
    }
}

bool PatchPoolComponent::flushPending()
{
    const bool ran = notifications.flush();
    // rebuilds.flush() stands on the left so that it runs even when ran is true; the other way
    // round the short circuit would skip it.
    return rebuilds.flush() || ran;
}

// Compares nodes by identity, not by content, so two patches with equal properties are kept apart.
// Searches only items that have been built, so a node in the pool can still give null.
PatchPoolItem* PatchPoolComponent::findItem (const juce::ValueTree& node) const
{
    std::function<PatchPoolItem* (PatchPoolItem&)> search = [&] (PatchPoolItem& item) -> PatchPoolItem*
    {
        if (item.getTree() == node)
            return &item;
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* sub = dynamic_cast<PatchPoolItem*> (item.getSubItem (i)))
                if (auto* found = search (*sub))
                    return found;
        return nullptr;
    };
    return rootItem != nullptr ? search (*rootItem) : nullptr;
}
