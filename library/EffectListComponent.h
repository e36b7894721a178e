#pragma once

#include "device/DeviceState.h"
#include "device/TonvaraDeviceDelegate.h"
#include "library/EffectListRow.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class EffectPoolComponent;
class TN;

// The table of the effect modules installed on the pedal: category, name with picture, processor
// load, description, use count and favourite star. Its row menu marks favourites, installs a
// removed module again, removes a module and opens its properties; an Effect Pool drag dropped on
// it installs the pool's selection. Everything that acts on a module acts on the effect id taken
// when the row was clicked or the menu opened, looked up again when it acts.
class EffectListComponent : public juce::TableListBox,
                            public juce::TableListBoxModel,
                            public juce::DragAndDropTarget,
                            public TonvaraDeviceDelegate
{
public:
    static constexpr int rowHeight = 56;
    static constexpr int headerHeight = 35;

    explicit EffectListComponent (TN& model, EffectPoolComponent* pool);
    ~EffectListComponent() override;

    // Component
    void paintOverChildren (juce::Graphics&) override;

    // TableListBoxModel
    int getNumRows() override;
    void selectedRowsChanged (int) override {}
    void listWasScrolled() override {}
    void sortOrderChanged (int columnId, bool forwards) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;

    // ListBoxModel
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    // DragAndDropTarget: drags of the Effect Pool's items.
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // TonvaraDeviceDelegate, any thread: posted to the message thread.
    void deviceStateChanged() override;
    void deviceContentsChanged() override;

    // Reads the installed effects again and shows them in the header's sort order.
    void rebuildRows();
    // The row menu, shown asynchronously; its choice goes to the callback of the row's effect id.
    void showPopupMenu (int row);
    juce::PopupMenu createPopupMenu (int row) const;
    std::function<void (int)> menuCallbackFor (uint32_t effectId);
    // Acts on the module with the effect id; nothing when it is no longer listed or installed.
    void menuItemChosen (int result, uint32_t effectId);
    // Opens the properties dialog of the row last clicked; nothing when there is none.
    void showEffectProperties();
    void showEffectProperties (uint32_t effectId);

    // The delete question's message.
    static juce::String deleteQuestion (const juce::String& name, uint32_t useCount, bool english);

    const std::vector<EffectListRow>& getRows() const noexcept { return rows; }
    int getCurrentRow() const noexcept { return currentRow; }
    bool isDropHovering() const noexcept { return dropHover; }

    // Message thread: what the posted notifications do (tests call them to run at once).
    bool flushNotifications();

private:
    void applyDeviceState();
    void applyContentsChange();
    // Points the current row and the selection at the module last clicked, wherever it now is.
    void followClickedEffect();
    const EffectListRow* rowAt (int row) const;
    void askToDelete (uint32_t effectId);
    void toggleFavourite (uint32_t effectId);
    void reinstall (uint32_t effectId);

    TN& device;
    EffectPoolComponent* pool;
    const juce::Font boldFont, powerFont, smallFont;
    int currentRow = -1;
    std::optional<uint32_t> clickedEffectId; // the module of currentRow
    std::vector<EffectListRow> rows;
    bool dropHover = false;
    DeviceState shownState = DeviceState::Offline;
    uint32_t capacity = 0; // the pedal's processor capacity when the rows were built
    PostedUpdate stateUpdate { [this] { applyDeviceState(); } };
    PostedUpdate contentsUpdate { [this] { applyContentsChange(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectListComponent)
};
