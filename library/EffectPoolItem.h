#pragma once

#include "library/TreeChildrenListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectPoolInfoComponent;

// One node of the Effect Pool's tree: the root, a category or an effect. Its sub-items follow the
// node's children; its text colour follows the node's install-state flags.
class EffectPoolItem : public juce::TreeViewItem,
                       private TreeChildrenListener
{
public:
    // What every item of one tree shares; it outlives the items.
    struct Context
    {
        juce::UndoManager* undoManager = nullptr;
        EffectPoolInfoComponent* info = nullptr; // may be null
        juce::Font font;
    };

    static constexpr int itemHeight = 26;

    EffectPoolItem (juce::ValueTree node, const Context& context);
    ~EffectPoolItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return itemHeight; }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    // One sub-item per child of the node, in order.
    void rebuildSubItems();

    const juce::ValueTree& getNode() const noexcept { return node; }
    juce::Colour getTextColour() const;
    // Where the "NEW" badge is drawn; empty when the item shows none.
    juce::Rectangle<int> getBadgeArea (int height) const;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void childrenChanged (const juce::ValueTree& parent) override;

    juce::ValueTree node;
    const Context& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPoolItem)
};
