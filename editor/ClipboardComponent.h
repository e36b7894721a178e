#pragma once

#include "device/ClipRecord.h"
#include "device/TonvaraDeviceDelegate.h"
#include "editor/ClipDragSource.h"
#include "editor/ClipboardLabelCellComponent.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class TN;

// The clipboard of effect-chain clips below the editor's patch list: one row per ".kpcd" file of the
// clipboard folder, in the order that "Clips.db" keeps (a value tree "root" of "ClipboardItem"
// children with "filename" and "usage"). Rows are renamed, deleted, reordered, dragged onto the
// effect strip ("ClipboardItem") and taken in from the desktop.
//
// The rows shown and the files agree: a change whose index or clip file could not be written is
// undone on screen and reported. Copies dragged out to the desktop live in the folder's "Temp",
// which is emptied when the clipboard is built and when it goes (at start and at exit), never while
// a drop may still read from it.
class ClipboardComponent : public juce::TableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public TonvaraDeviceDelegate,
                           public ClipDragSource
{
public:
    enum ColumnIds { numberColumn = 1, nameColumn = 2, iconsColumn = 3 };
    static constexpr int headerHeight = 35;
    static constexpr int rowHeightPixels = 67;
    static inline const juce::String dragDescription { "ClipboardItem" };
    static inline const juce::String indexFileName { "Clips.db" };

    // Tells the user what could not be done (null: a message box).
    using FailureShower = std::function<void (const juce::String& text)>;

    explicit ClipboardComponent (TN& model, juce::File folder = getClipboardFolder(), FailureShower showFailure = {});
    ~ClipboardComponent() override;

    // The "Clipboard" folder of the user data folder.
    static juce::File getClipboardFolder();
    const juce::File& getFolder() const noexcept { return folder; }

    // The index tree of a "Clips.db" file's bytes: a "root" tree in the toolkit's stream form, read
    // within bounds; nothing for anything else.
    static std::optional<juce::ValueTree> readIndex (const void* data, size_t size);
    // Reads "Clips.db"; a missing one is started empty, an unreadable one is set aside (renamed, kept
    // whole) and a fresh one started; one that cannot be set aside is never written over. The rows
    // are read by reloadClipRows.
    void loadClipboard();
    // Writes "Clips.db" through a temporary sibling; false when it could not be written.
    bool saveClipboard();
    // Reads every row's clip file again (a stored name that is not a safe ".kpcd" name inside the
    // folder counts as a missing file).
    void reloadClipRows();
    // Appends the clip file (inside the clipboard folder) as the last row and selects it; false,
    // adding nothing, for a file that is not there or when the index could not be saved (reported).
    bool addClipFile (const juce::File& file);
    // Whether the row's file read as a clip; a row that did not shows no name and no effects.
    bool isRowReadable (int row) const;

    // The folder of the copies dragged out to the desktop.
    juce::File getDragOutFolder() const { return folder.getChildFile ("Temp"); }
    // A copy of the selected row's clip file in the drag-out folder, named after the clip; nothing
    // when there is no such file or it could not be copied.
    std::optional<juce::File> copySelectedForDragOut() const;

    juce::String getSelectedFilename() const;
    std::string getSelectedName() const;
    int getSelectedUsage() const override;
    bool selectedClipFitsDevice() const override;
    double getSelectedLoad() const override;
    void setCurrentLoad (float load) { currentLoad = load; }

    int getClickedRow() const noexcept { return clickedRow; }
    const std::vector<ClipRecord>& getRecords() const noexcept { return records; }
    const juce::ValueTree& getIndex() const noexcept { return clipIndex; }
    int getInsertionIndex() const noexcept { return insertionIndex; }
    ClipboardLabelCellComponent& getNameEditor() { return *nameEditor; }

    // The row's delete, rename and reorder, acting only while the row holds the clip it held when
    // the gesture began (`item`, its index child). A rename writes the clip file first and shows the
    // new name only when that succeeded.
    void deleteRow (int menuResult, const juce::ValueTree& item);
    void renameSelected (int columnId, int row, const juce::String& text);
    void moveRow (const juce::ValueTree& item, int insertion);

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool isSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool isSelected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>&) override;
    void selectedRowsChanged (int lastRow) override;
    void listWasScrolled() override {}

    void paintOverChildren (juce::Graphics&) override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int x, int y) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    // TonvaraDeviceDelegate
    void deviceStateChanged() override;
    void deviceContentsChanged() override;

    // Runs a posted reload now (tests).
    bool flushNotifications() { return rowsUpdate.flush(); }
    // The file a row names, when it is a safe ".kpcd" name inside the folder.
    std::optional<juce::File> fileOfRow (int row) const;

private:
    void addIndexItem (const juce::String& fileName, int usage);
    juce::Image makeIconStrip (const ClipRecord&) const;
    void showDeleteMenu (int row);
    void selectClip (int row);
    void resetDragState();
    // Saves the index; when that fails, `undo` puts the index back as it was and the user is told.
    bool saveOrUndo (const std::function<void()>& undo);
    void removeDragOutFolder() const;

    TN& model;
    const juce::File folder;
    std::vector<juce::Image> icons;
    std::vector<ClipRecord> records;
    std::vector<bool> readable; // the row's file read as a clip
    int clickedRow = -1;
    juce::ValueTree clipIndex { "root" };
    bool dragOver = false;
    bool fileDragOver = false;
    int insertionIndex = -1;
    juce::ValueTree draggedItem; // the row being reordered, as it was when the drag began
    float currentLoad = 0.0f;
    std::unique_ptr<ClipboardLabelCellComponent> nameEditor;
    bool saveBlocked = false; // the index on disk could not be read nor set aside: never written over
    FailureShower showFailure;
    PostedUpdate rowsUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipboardComponent)
};
