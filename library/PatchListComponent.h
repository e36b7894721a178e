#pragma once

#include "device/DeviceState.h"
#include "device/DevicePatch.h"
#include "device/TonvaraDeviceDelegate.h"
#include "library/PedalBinding.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TN;
class PatchPoolLink;
class EditableLabelCellComponent;

// The table of the pedal's patches: number, name and comment per patch. On the Patch page the user
// selects a patch (the pedal switches to it), renames it and edits its comment in place, opens its
// properties, reorders rows by drag and drop, writes Patch Pool patches and ".kptc" files onto the
// pedal and copies pedal patches into the pool. On the editor page (editorMode) a selected row
// becomes the patch being edited, after asking to save unsaved edits. Every change goes through the
// device model or an undo action; everything that waits for the pedal runs as a device job.
class PatchListComponent : public juce::TableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public TonvaraDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    enum ColumnIds { numberColumn = 1, nameColumn = 2, commentColumn = 3 };

    static constexpr int headerHeight = 35;
    static constexpr int rowHeightPixels = 56;
    // Keys in editor mode closer together than this are ignored.
    static constexpr uint32_t keyRepeatGapMs = 2001;

    static inline const juce::String rowsDragDescription { "PatchListRows" };
    static inline const juce::String poolItemDragDescription { "PatchPoolItem" };
    static inline const juce::String poolGroupDragDescription { "PatchPoolGroup" };

    struct PatchRow
    {
        std::string name;    // the patch name's bytes
        std::string comment; // UTF-8
        bool needsEffects = false;
        juce::String number; // as shown
    };

    explicit PatchListComponent (bool editorMode, TN& model);
    ~PatchListComponent() override;

    // The Patch Pool of the page (null: none; menu items 1 and 2 and pool drops then do nothing).
    void setPatchPool (PatchPoolLink* pool) { patchPool = pool; }

    // Asks with the "Save Changes" dialog whether to save the unsaved edits of the patch being
    // edited; `answer` hears, on the message thread, true once the user chose OK and the pedal has
    // taken the save, false when the user declined or the save failed (the user is told of that).
    // Returns at once.
    void saveChanges (std::function<void (bool)> answer);
    // Selects the row of the patch being edited (editor mode).
    void selectEditingPatchRow (bool reselect);
    // Editor mode: no current row and no selection.
    void clearSelection();
    // Rebuilds the rows from the device model's patch table.
    void refreshRows();

    const std::vector<PatchRow>& getRows() const noexcept { return rows; }
    int getCurrentRow() const noexcept { return currentRow; }
    int getLastSelectedRow() const noexcept { return selectedRow; }
    int getInsertionIndex() const noexcept { return insertionIndex; }
    bool isDragOver() const noexcept { return dragOver; }
    int getDragCount() const noexcept { return dragCount; }
    bool isImporting() const noexcept { return importing; }
    bool isEditorMode() const noexcept { return editorMode; }

    // The millisecond counter that the key throttle reads (tests replace it).
    void setMillisecondClock (std::function<uint32_t()> clock);
    // Runs the work of notifications that arrived and were posted (tests).
    bool flushNotifications();

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    void listWasScrolled() override;

    // Component
    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // TonvaraDeviceDelegate: each posts its work to the message thread.
    void deviceStateChanged() override;
    void deviceContentsChanged() override;
    void editingPatchChanged() override;
    void patchListChanged() override;
    void editorLeft() override;

    // The context menu of a row, and what its items do.
    void showPopupMenu (int row);
    void menuItemChosen (int result, int row);
    // The "Patch Properties" dialog of the current row.
    void showPatchProperties();
    // A committed edit of a name (column 2) or comment (column 3) cell.
    void cellTextEdited (int columnId, int row, const juce::String& text);

protected:
    juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

private:
    enum Pending : uint32_t
    {
        stateChange = 1,
        contentsChange = 2,
        editingChange = 4,
        listChange = 8,
        editorExit = 16
    };

    enum class SaveAnswer { saved, declined, failed };
    // As saveChanges, telling a declined save from a failed one.
    void askToSave (std::function<void (SaveAnswer)> answer);
    // The patch being edited's row becomes the selected and current one, without the question.
    void selectEditingRowQuietly();

    void post (Pending what);
    void handleNotifications();
    void handleStateChange();
    void handlePatchListChange();
    void handleEditorLeft();

    void fitColumnsToView();
    bool acceptsDrops() const;
    void beginDrag (int x, int y, int count);
    void moveDrag (int x, int y);
    void resetDrag();
    void finishDrop();
    void reorderRows (int insertionIndex);
    // A cell component is handed to another cell while it is being edited.
    void commitMovedEdit (EditableLabelCellComponent&);
    void changeNameComment (int row, const juce::String& name, const juce::String& comment, bool nameOnly);
    void closeImportDialog (bool succeeded);

    TN& model;
    const bool editorMode;
    PatchPoolLink* patchPool = nullptr;
    std::atomic<uint32_t> lastKeyTime { 0 };
    std::function<uint32_t()> millisecondClock;
    int selectedRow = -1;
    int currentRow = -1;
    std::vector<PatchRow> rows;
    int patchesPerBank = 0;
    DeviceState shownState = DeviceState::Offline;
    bool dragOver = false;
    int dragCount = 0;
    int insertionIndex = -1;
    std::optional<PedalBinding> dragBinding; // the pedal and connection a drag began on
    bool importing = false;
    juce::Component::SafePointer<juce::DialogWindow> importDialog;

    std::atomic<uint32_t> pending { 0 };
    PostedUpdate notificationUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchListComponent)
};
