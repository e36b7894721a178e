#pragma once

#include "library/NewsNavItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The News page's navigation panel: the "Updates" heading over the news tree, whose entries open
// their pages in the web view.
class NewsNavComponent : public juce::Component
{
public:
    explicit NewsNavComponent (NewsNavItem::OpenAddress openAddress);
    ~NewsNavComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Message thread: shows the tree (shared, not copied), replacing the one shown before.
    void setNewsTree (const juce::ValueTree& newsTree);

    juce::TreeView& getTreeView() noexcept { return tree; }
    NewsNavItem* getRootItem() noexcept { return rootItem.get(); }

private:
    juce::TreeView tree;
    std::unique_ptr<NewsNavItem> rootItem;
    const NewsNavItem::OpenAddress openAddress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsNavComponent)
};
