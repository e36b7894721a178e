/*
 * Draws one row of the pool's tree and hands clicks and drops to the owner together with the row's
 * node. Node changes come back through the listener: a property change repaints, while a change of
 * the children sets a flag and asks the owner to schedule a rebuild. Sub-items are built only for
 * an open row, so a compatibility update runs down through open rows and reaches only the patches
 * that have a row.
 */
#include "library/PatchPoolItem.h"

#include "library/LibraryImages.h"
#include "library/MiddleElidedText.h"
#include "library/PatchPoolColours.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolStore.h"
#include "ui/AppFonts.h"

using Ids = PatchPoolStore::Ids;

PatchPoolItem::PatchPoolItem (const juce::ValueTree& t, PatchPoolComponent& o, juce::UndoManager& undoManager)
    : tree (t), owner (o), undo (undoManager)
{
    // A ValueTree listener belongs to the handle it was added to, so it goes on the member, which
    // the destructor uses to remove it.
    tree.addListener (this);
}

PatchPoolItem::~PatchPoolItem()
{
    tree.removeListener (this);
}

bool PatchPoolItem::isBackup() const
{
    return tree.hasProperty (Ids::isBackup) && static_cast<int> (tree.getProperty (Ids::isBackup)) == 1;
}

bool PatchPoolItem::isPatch() const
{
    return tree.hasType (Ids::patch);
}

bool PatchPoolItem::updateCompatibility()
{
    if (getNumSubItems() > 0)
    {
        bool changed = false;
        // The recursive call stands before the || so that each sub-item is updated even after an
        // earlier one reported a change.
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PatchPoolItem*> (getSubItem (i)))
                changed = item->updateCompatibility() || changed;
        return changed;
    }

    // Reached by an item without sub-items; a closed or empty group has no filename and so reports
    // no change.
    if (! tree.hasProperty (Ids::filename))
        return false;
    const auto before = std::make_pair (compatible, missingEffects);
    // A file that does not load keeps its flags.
    if (const auto fit = owner.readFit (tree))
        std::tie (compatible, missingEffects) = *fit;
    return before != std::make_pair (compatible, missingEffects);
}

void PatchPoolItem::rebuildSubItems()
{
    clearSubItems();
    if (isOpen())
        for (const auto& child : tree)
            addSubItem (std::make_unique<PatchPoolItem> (child, owner, undo).release());
    // New sub-items start as compatible with no missing effects, so their flags are read here,
    // once they exist.
    updateCompatibility();
}

bool PatchPoolItem::mightContainSubItems()
{
    return tree.getNumChildren() > 0;
}

juce::String PatchPoolItem::getUniqueName() const
{
    return tree.getProperty (Ids::name).toString();
}

void PatchPoolItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        // Sub-items that are already there are kept; closing drops them, so the next opening
        // builds them from the node's current children.
        if (getNumSubItems() == 0)
            rebuildSubItems();
    }
    else
    {
        clearSubItems();
    }
}

int PatchPoolItem::getItemHeight() const
{
    return 26;
}

void PatchPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont (juce::Font::bold, 18.0f);
    // A name too long for the row keeps its end (a backup group's date).
    const auto text = elideMiddle (tree.getProperty (Ids::name).toString(), font, static_cast<float> (width - 4));
    g.setFont (font);
    g.setColour (compatible ? PatchPoolColours::itemText : PatchPoolColours::incompatibleItemText);
    g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);

    if (missingEffects)
    {
        const auto sign = LibraryImages::warningSign();
        // The sign starts 12 pixels past the text's width but no further right than 20 pixels
        // before the row's edge. In a row of 200, a text of 100 puts it at 112 and a text of 190
        // at 180.
        const auto x = juce::jmin (width - 20, font.getStringWidth (text) + 12);
        g.drawImage (sign, juce::Rectangle<float> (static_cast<float> (x), 5.0f, sign.getWidth() * 0.5f, sign.getHeight() * 0.5f));
    }
}

void PatchPoolItem::itemClicked (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        owner.showItemMenu (tree);
}

void PatchPoolItem::itemDoubleClicked (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        owner.showProperties (tree);
}

void PatchPoolItem::itemSelectionChanged (bool)
{
    owner.sendChangeMessage();
}

juce::var PatchPoolItem::getDragSourceDescription()
{
    // Missing effects do not change the description: such a patch still drags as an ordinary one
    // while it is compatible.
    if (isPatch())
        return compatible ? patchDescription : incompatiblePatchDescription;
    return groupDescription;
}

bool PatchPoolItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file with another extension refuses the whole drag. Only the names are looked at here.
    for (const auto& file : files)
        if (! PatchPoolStore::hasPatchExtension (file))
            return false;
    return true;
}

void PatchPoolItem::filesDropped (const juce::StringArray& files, int insertIndex)
{
    // The view may rebuild this item: nothing here touches it afterwards.
    owner.dropFiles (files, tree, insertIndex);
}

bool PatchPoolItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (isPatch())
        return false;
    const auto description = details.description.toString();
    if (description == patchListRowsDescription)
        return true;
    // Rows from the patch list are taken even by an empty or closed group; pool items need a
    // target that has sub-items at the moment.
    if (getNumSubItems() == 0 || ! owner.isOwnDrag (details))
        return false;
    // A group cannot be dropped into another group, which keeps groups directly under the root.
    if (description == groupDescription)
        return ! tree.hasType (Ids::patchGroup);
    return description == patchDescription || description == incompatiblePatchDescription;
}

void PatchPoolItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    // The view may rebuild this item: nothing here touches it afterwards.
    const auto target = tree;
    // The local handle refers to the same node and keeps it alive even if this item is deleted
    // during the call.
    if (details.description.toString() == patchListRowsDescription)
        owner.dropPatchListRows (details.sourceComponent.get(), target, insertIndex);
    else
        owner.dropPoolItems (target, insertIndex);
}

void PatchPoolItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaintItem();
}

void PatchPoolItem::childrenChanged (const juce::ValueTree& parent)
{
    // A tree's listeners also hear of changes further down; only a change of this node's own
    // children concerns this item.
    if (parent != tree)
        return;
    rebuildWanted = true;
    owner.scheduleRebuild();
}
