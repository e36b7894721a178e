#pragma once

#include "library/TreeChildrenListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PatchPoolComponent;

// One row of the Patch Pool's tree: the pool's root (hidden), a group or a patch, shown from its
// node of the index tree. A patch tells whether it fits the connected pedal and whether it needs
// effects the pedal lacks. Sub-items are built from the node while the item is open; changes of
// the node's children are rebuilt later, all at once, by the view (never while an item's own
// handler is running). What the user does on an item is carried out by the view, on the node.
class PatchPoolItem : public juce::TreeViewItem, private TreeChildrenListener
{
public:
    static inline const juce::String patchDescription { "PatchPoolItem" };
    static inline const juce::String incompatiblePatchDescription { "PatchPoolItemIncompatible" };
    static inline const juce::String groupDescription { "PatchPoolGroup" };
    static inline const juce::String patchListRowsDescription { "PatchListRows" };

    PatchPoolItem (const juce::ValueTree& tree, PatchPoolComponent& owner, juce::UndoManager& undoManager);
    ~PatchPoolItem() override;

    const juce::ValueTree& getTree() const noexcept { return tree; }
    bool isCompatible() const noexcept { return compatible; }
    bool hasMissingEffects() const noexcept { return missingEffects; }
    bool isBackup() const;
    bool isPatch() const;

    // Reads the patch's fit to the connected pedal (all fit while none is connected); for an item
    // with sub-items, theirs. True when a flag changed.
    bool updateCompatibility();
    // Sub-items again from the node's children (none while closed).
    void rebuildSubItems();
    // Set when the node's children changed; the view rebuilds such items.
    bool needsRebuild() const noexcept { return rebuildWanted; }
    void clearRebuildFlag() noexcept { rebuildWanted = false; }

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void childrenChanged (const juce::ValueTree& parent) override;

    juce::ValueTree tree;
    PatchPoolComponent& owner;
    juce::UndoManager& undo;
    bool compatible = true;
    bool missingEffects = false;
    bool rebuildWanted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPoolItem)
};
