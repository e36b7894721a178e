/*
 * Mirrors one ValueTree node as a tree item and reports the node's address through a callback on a
 * selection change. Child items are made when an item opens and dropped when it closes, so
 * questions about children go to the node where the items may not exist yet. Each item listens to
 * its node and rebuilds when the node's own children change.
 */
#include "library/NewsNavItem.h"

#include "library/NewsPageColours.h"
#include "ui/AppFonts.h"

namespace
{
    const juce::Identifier nameProperty { "name" }, urlProperty { "url" };
}

NewsNavItem::NewsNavItem (juce::ValueTree treeNode, OpenAddress open) : node (std::move (treeNode)), openAddress (std::move (open))
{
    node.addListener (this);
}

NewsNavItem::~NewsNavItem()
{
    node.removeListener (this);
}

bool NewsNavItem::mightContainSubItems()
{
    // Asks the node, because the sub-items do not exist before the item has opened.
    return node.getNumChildren() > 0;
}

juce::String NewsNavItem::getUniqueName() const
{
    return node[nameProperty].toString();
}

void NewsNavItem::rebuildSubItems()
{
    clearSubItems();
    for (const auto& child : node)
        addSubItem (std::make_unique<NewsNavItem> (child, openAddress).release()); // the tree item owns it
}

void NewsNavItem::itemOpennessChanged (bool isNowOpen)
{
    // An item that opens builds its entries once; one that closes lets them go. An item opened
    // again while it still has its entries keeps them.
    if (isNowOpen)
    {
        if (getNumSubItems() == 0)
            rebuildSubItems();
    }
    else
    {
        clearSubItems();
    }
}

int NewsNavItem::getItemHeight() const
{
    return getNumSubItems() > 0 ? 40 : 20;
}

void NewsNavItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto heading = node.getNumChildren() > 0;
    g.setFont (getAppFont (juce::Font::bold, heading ? 18.0f : 14.0f));
    g.setColour (heading ? NewsPageColours::heading : NewsPageColours::link);
    g.drawText (node[nameProperty].toString(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void NewsNavItem::itemSelectionChanged (bool)
{
    if (node.hasProperty (urlProperty) && openAddress)
        openAddress (node[urlProperty].toString());
}

void NewsNavItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // paintItem reads the name from the node each time, so a repaint is enough.
    repaintItem();
}

void NewsNavItem::childrenChanged (const juce::ValueTree& parent)
{
    // A ValueTree listener also hears of changes deeper in its tree. Without this test an item
    // would rebuild for changes that belong to its descendants.
    if (parent != node)
        return;
    rebuildSubItems();
    treeHasChanged();
    // If the item was closed, this calls itemOpennessChanged, which finds the items just built and
    // keeps them.
    setOpen (true);
}
