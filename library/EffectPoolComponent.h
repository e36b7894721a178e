#pragma once

#include "device/TonvaraDeviceDelegate.h"
#include "library/EffectPoolInfoComponent.h"
#include "library/EffectPoolItem.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class TN;

// The Effect Pool: the tree of the modules the server offers for the connected model, grouped by
// category and marked new, removed or incompatible, with the info pane below it. Its selection
// goes to the pedal by the pane's button or by a drag onto the installed-effects table.
class EffectPoolComponent : public juce::Component,
                            public juce::DragAndDropContainer,
                            public TonvaraDeviceDelegate
{
public:
    explicit EffectPoolComponent (TN& device);
    ~EffectPoolComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // TonvaraDeviceDelegate, any thread: posted to the message thread.
    void deviceStateChanged() override;
    void deviceContentsChanged() override;

    // The tree of the connected model's server record; empty when the server lists no such model.
    void buildTree();
    // The nodes' install-state flags from the model's records (nodes without a record keep theirs).
    void updateEffectStates (juce::ValueTree node);
    // Copies of the selected items' nodes, in display order.
    juce::Array<juce::ValueTree> getSelectedTrees() const;
    // Removes the selected nodes from the shown tree (the delete key), through the pool's own undo.
    void removeSelectedItems();
    // Installs the selected effects; categories, effects the model no longer lists and modules the
    // pedal cannot take are left out.
    void loadSelectedToDevice();
    bool isEffectSelected (uint32_t effectId) const;

    juce::TreeView& getTree() noexcept { return tree; }
    EffectPoolItem* getRootItem() const noexcept { return rootItem.get(); }
    EffectPoolInfoComponent& getInfo() noexcept { return info; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Message thread: what the posted notifications do (tests call them to run at once).
    bool flushNotifications();

private:
    void applyDeviceState();
    void applyContentsChange();

    TN& device;
    EffectPoolItem::Context itemContext;
    juce::TreeView tree;
    std::unique_ptr<EffectPoolItem> rootItem;
    EffectPoolInfoComponent info;
    juce::UndoManager undoManager { 30000, 30 };
    juce::TableHeaderComponent heading; // draws the heading; never shown
    PostedUpdate stateUpdate { [this] { applyDeviceState(); } };
    PostedUpdate contentsUpdate { [this] { applyContentsChange(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolComponent)
};
