/*
 * Draws a heading above a tree view and fills the tree from a ValueTree, handing the address
 * callback on to its items. The panel owns the root item and the tree view merely points to it, so
 * the view must let go of an item before that item is deleted.
 */
#include "library/NewsNavComponent.h"

#include "library/NewsPageColours.h"
#include "ui/AppFonts.h"

NewsNavComponent::NewsNavComponent (NewsNavItem::OpenAddress open) : openAddress (std::move (open))
{
    tree.setRootItemVisible (false);
    tree.setOpenCloseButtonsVisible (false);
    tree.setIndentSize (0);
    tree.setMultiSelectEnabled (false);
    tree.setDefaultOpenness (true);
    addAndMakeVisible (tree);
}

NewsNavComponent::~NewsNavComponent()
{
    // rootItem is declared after tree and so is destroyed first; without this the view would still
    // point to it.
    tree.setRootItem (nullptr);
}

void NewsNavComponent::paint (juce::Graphics& g)
{
    g.fillAll (NewsPageColours::panel);
    g.setFont (getAppFont (juce::Font::bold, 16.0f));
    g.setColour (NewsPageColours::title);
    g.drawText (juce::translate ("Updates"), 0, 8, getWidth() - 16, 24, juce::Justification::centred, true);
}

void NewsNavComponent::resized()
{
    tree.setBounds (32, 32, getWidth() - 40, getHeight() - 32);
}

void NewsNavComponent::setNewsTree (const juce::ValueTree& newsTree)
{
    // The assignment below deletes the old root item, so the view is detached first.
    tree.setRootItem (nullptr);
    rootItem = std::make_unique<NewsNavItem> (newsTree, openAddress);
    tree.setRootItem (rootItem.get());
}
