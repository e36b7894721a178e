#pragma once

#include "library/TreeChildrenListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One node of the news tree in the News page's navigation panel: a section heading (a node with
// children) builds its items as it opens; an entry with an address opens it when selected. It
// follows the changes of its node.
class NewsNavItem : public juce::TreeViewItem, private TreeChildrenListener
{
public:
    using OpenAddress = std::function<void (const juce::String&)>;

    NewsNavItem (juce::ValueTree node, OpenAddress openAddress);
    ~NewsNavItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    void rebuildSubItems();
    const juce::ValueTree& getNode() const noexcept { return node; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void childrenChanged (const juce::ValueTree& parent) override;

    juce::ValueTree node;
    const OpenAddress openAddress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsNavItem)
};
