/*
 * Connects one value tree node to one row of the tree view. Opening a row creates items for the
 * node's children and closing it deletes them again, so closed branches cost nothing until first
 * opened. Changes travel the other way through the listener: a property change repaints the row, a
 * change of children rebuilds the sub-items. Selection is reported to the info pane in the shared
 * context.
 */
#include "library/EffectPoolItem.h"

#include "library/EffectPageColours.h"
#include "library/EffectPoolInfoComponent.h"
#include "library/EffectPoolTree.h"

namespace
{
    // The same for every item: it tells a drop target that the drag comes from the pool, not which
    // nodes are dragged.
    const juce::String dragDescription { "EffectPoolItem" };
    const juce::String badgeText { "NEW" };
}

EffectPoolItem::EffectPoolItem (juce::ValueTree shownNode, const Context& itemContext)
    : node (std::move (shownNode)), context (itemContext)
{
    // Listeners belong to the particular ValueTree object, not to the shared data, so it must be
    // the member that registers.
    node.addListener (this);
}

EffectPoolItem::~EffectPoolItem()
{
    node.removeListener (this);
}

bool EffectPoolItem::mightContainSubItems()
{
    // Asks the node, not the sub-items, because a closed category has none yet and must still
    // offer to open.
    return node.getNumChildren() > 0;
}

juce::String EffectPoolItem::getUniqueName() const
{
    return node[EffectPoolTree::nameProperty].toString();
}

void EffectPoolItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        // An item that already has its sub-items keeps them (and their selection).
        if (getNumSubItems() == 0)
            rebuildSubItems();
        return;
    }
    clearSubItems();
    // The deleted sub-items may have included the one shown in the pane.
    if (context.info != nullptr)
        context.info->refresh();
}

void EffectPoolItem::rebuildSubItems()
{
    clearSubItems();
    for (const auto& child : node)
        addSubItem (std::make_unique<EffectPoolItem> (child, context).release()); // the tree item owns it
}

juce::Colour EffectPoolItem::getTextColour() const
{
    // setStateFlags leaves at most one of the three flags on a node; no flag counts as installed.
    if (node.hasProperty (EffectPoolTree::incompatibleFlag))
        return EffectPageColours::poolIncompatible;
    if (node.hasProperty (EffectPoolTree::newFlag))
        return EffectPageColours::poolNew;
    if (node.hasProperty (EffectPoolTree::deletedFlag))
        return EffectPageColours::poolDeleted;
    return EffectPageColours::poolInstalled;
}

juce::Rectangle<int> EffectPoolItem::getBadgeArea (int height) const
{
    if (node.getNumChildren() == 0 || ! EffectPoolTree::hasNewChild (node))
        return {};
    // The name is drawn from x = 4, so a name 60 wide ends at 64 and the badge starts at 72.
    const auto x = static_cast<int> (context.font.getStringWidthFloat (getUniqueName()) + 12.0f);
    return { x, 0, 40, height };
}

void EffectPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (context.font);
    g.setColour (getTextColour());
    g.drawText (getUniqueName(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);

    const auto badge = getBadgeArea (height);
    if (! badge.isEmpty())
    {
        g.setColour (EffectPageColours::poolBadge);
        g.drawText (badgeText, badge, juce::Justification::centredLeft, true);
    }
}

void EffectPoolItem::itemSelectionChanged (bool)
{
    if (context.info == nullptr)
        return;
    context.info->setEffect (node.getNumChildren() == 0 ? EffectPoolTree::effectIdOf (node) : std::nullopt);
}

juce::var EffectPoolItem::getDragSourceDescription()
{
    return dragDescription;
}

void EffectPoolItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Changes in nodes further down are reported here too, so a category repaints its badge when
    // an effect's flag changes.
    repaintItem();
}

void EffectPoolItem::childrenChanged (const juce::ValueTree& parent)
{
    // Changes deeper in the tree arrive here as well and are left to the item of that parent.
    if (parent != node)
        return;
    const bool wasOpen = isOpen();
    rebuildSubItems();
    treeHasChanged();
    setOpen (wasOpen);
}
