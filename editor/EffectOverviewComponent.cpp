/*
 * Draws a chain of effects as a row of icons on a cable and turns mouse work on it into listener
 * calls: reordering by drag, picking an item or an insertion gap, selecting a range, and dropping
 * a clip. Items are found by slot number but drawn and moved by index, and widths, gaps and hit
 * tests all derive from xOffset and fitScale, which recentre() sets. Mouse events feed setHover(),
 * whose hoverSlot then drives the range, the markers and the clicks. Calls made on release or drop
 * are posted, so they run after the mouse handler has returned and check again that their indices
 * still fit.
 */
#include "editor/EffectOverviewComponent.h"

#include "editor/ClipDragSource.h"
#include "editor/EditorColours.h"
#include "editor/EditorImages.h"
#include "ui/AppFonts.h"

#include <cmath>

namespace
{
    constexpr int cableHeight = 6;
    // Items are painted with the origin moved down by this much, so cable pieces inside an item
    // use lineY - 2 to meet the cable outside it. A change here must be carried into those
    // offsets.
    constexpr int itemTop = 2;
    constexpr double iconScale = 1.5;
    // Split as 6 pixels on each side of the icon, which paint() fills with short cable pieces.
    constexpr int iconMargin = 12;
    constexpr double maxClipLoad = 100.0;

    EditorImages::Id cursorOfMode (int mode)
    {
        using Id = EditorImages::Id;
        switch (mode)
        {
            case EffectOverviewComponent::InsertPoint: return Id::cursorInsert;
            case EffectOverviewComponent::PickEffect:  return Id::cursorPick;
            case EffectOverviewComponent::SelectRange: return Id::cursorRange;
            default:                                   return Id::cursorNormal;
        }
    }
}

EffectOverviewComponent::DragOverlayComp::DragOverlayComp (juce::Image picture) : image (std::move (picture))
{
    // The overlay lies under the mouse for the whole drag, so it must let the events through to
    // the strip.
    setInterceptsMouseClicks (false, false);
}

void EffectOverviewComponent::DragOverlayComp::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImageTransformed (image, juce::AffineTransform());
}

EffectOverviewComponent::EffectOverviewComponent (std::function<int()> slotCount)
    : effectSlotCount (std::move (slotCount))
{
    setMode (Normal);
}

EffectOverviewComponent::~EffectOverviewComponent()
{
    // A change notice may still be pending, and it would call the listeners through a strip that
    // is being destroyed. Calls sent with post() need no such step, because they hold a
    // SafePointer.
    cancelPendingUpdate();
}

// ---- Items and geometry ---------------------------------------------------------------------

int EffectOverviewComponent::indexOfSlot (int slotNumber) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getUnchecked (i)->slotNumber == slotNumber)
            return i;
    return -1;
}

// Width before any shrinking. The inactive flag wins over the icon, so an inactive item has the
// same width whatever picture it was given. A 60 pixel icon gives 60 + 12 = 72.
int EffectOverviewComponent::naturalWidth (int index) const
{
    const auto* item = items[index];
    if (item == nullptr)
        return 0;
    if ((item->flags & ItemInactive) != 0)
        return inactiveWidth;
    return item->icon.isValid() ? item->icon.getWidth() + iconMargin : emptyIconWidth;
}

int EffectOverviewComponent::itemWidth (int index) const
{
    const int natural = naturalWidth (index);
    // Rounds down, so the shrunken items together never exceed the room they were fitted to: 72 at
    // a scale of 0.8 is 57.
    return fitScale < 1.0 ? int (natural * fitScale) : natural;
}

int EffectOverviewComponent::itemLeft (int index) const
{
    int x = xOffset;
    for (int i = 0; i < index && i < items.size(); ++i)
        x += itemWidth (i);
    return x;
}

int EffectOverviewComponent::totalWidth() const
{
    int total = 0;
    for (int i = 0; i < items.size(); ++i)
        total += itemWidth (i);
    return total;
}

// A gap is named by the slot number of the item to its left, 0 stands for the gap before the first
// item, and -1 means that no gap is within reach. With xOffset 100 and two items 60 wide, the gaps
// lie at 100, 160 and 220. Where two gaps are both within reach, the left one wins.
int EffectOverviewComponent::gapAt (int x) const
{
    if (std::abs (x - xOffset) < gapReach)
        return 0;
    int right = xOffset;
    for (int i = 0; i < items.size(); ++i)
    {
        right += itemWidth (i);
        if (std::abs (x - right) < gapReach)
            return items.getUnchecked (i)->slotNumber;
    }
    return -1;
}

// Counts device slots, not items: a wide item takes two. With skipBypass, items flagged ItemBypass
// are left out, which is how the clip drop test counts.
int EffectOverviewComponent::slotsInUse (bool skipBypass) const
{
    int total = 0;
    for (const auto* item : items)
        if (! (skipBypass && (item->flags & ItemBypass) != 0))
            total += (item->flags & ItemWide) != 0 ? 2 : 1;
    return total;
}

bool EffectOverviewComponent::isInactive (int index) const
{
    const auto* item = items[index];
    return item != nullptr && (item->flags & ItemInactive) != 0;
}

// Slots taken by the items first to last, both included. Indices outside the chain are clipped, so
// callers may pass a first of -1 or a last past the end.
int EffectOverviewComponent::slotsBetween (int first, int last) const
{
    int total = 0;
    for (int i = juce::jmax (0, first); i <= last && i < items.size(); ++i)
        total += (items.getUnchecked (i)->flags & ItemWide) != 0 ? 2 : 1;
    return total;
}

bool EffectOverviewComponent::anyInactive (int first, int last) const
{
    for (int i = juce::jmax (0, first); i <= last && i < items.size(); ++i)
        if (isInactive (i))
            return true;
    return false;
}

void EffectOverviewComponent::recentre()
{
    // A chain wider than the strip is drawn narrower, so that every item and both end gaps show.
    int natural = 0;
    for (int i = 0; i < items.size(); ++i)
        natural += naturalWidth (i);
    const int room = getWidth() - 2 * fitMargin;
    // A natural width of 1000 in a room of 800 gives 0.8. A strip without a size has no positive
    // room and keeps 1.0, which also avoids a scale of zero or below.
    fitScale = room > 0 && natural > room ? double (room) / double (natural) : 1.0;
    // Must follow the new fitScale, since totalWidth() is computed with it.
    xOffset = (getWidth() - totalWidth()) / 2;
}

void EffectOverviewComponent::resized()
{
    // Items added before the strip had its size are fitted and centred once it has one.
    recentre();
    repaint();
}

// Several changes in a row lead to one effectOverviewChanged, because triggerAsyncUpdate() merges
// requests that are still pending.
void EffectOverviewComponent::itemsWereChanged()
{
    repaint();
    itemsChanged = true;
    triggerAsyncUpdate();
}

void EffectOverviewComponent::addEffect (int slotNumber, const juce::Image& image, bool wide, bool inactive,
                                         bool external, bool bypass, int index)
{
    auto item = std::make_unique<Item>();
    item->slotNumber = slotNumber;
    item->flags = ItemValid | (wide ? ItemWide : 0u) | (inactive ? ItemInactive : 0u) | (external ? ItemExternal : 0u)
                | (bypass ? ItemBypass : 0u);
    // An image 40 pixels wide becomes a 60 pixel icon. An invalid image, or one that scales to
    // nothing, leaves the icon empty, and the item is then painted as a plain piece of cable.
    const int w = int (image.getWidth() * iconScale), h = int (image.getHeight() * iconScale);
    if (image.isValid() && w > 0 && h > 0)
        item->icon = image.rescaled (w, h, juce::Graphics::mediumResamplingQuality);

    // An index that is negative or not below the item count appends. Ownership of the item passes
    // to the list in both branches.
    if (index >= 0 && index < items.size())
        items.insert (index, item.release());
    else
        items.add (item.release());
    recentre();
    itemsWereChanged();
}

void EffectOverviewComponent::clear()
{
    // Clearing an empty strip tells the listeners nothing.
    if (items.isEmpty())
        return;
    items.clear();
    xOffset = getWidth() / 2;
    itemsWereChanged();
}

void EffectOverviewComponent::moveEffect (int slotNumber, int newIndex)
{
    const int i = indexOfSlot (slotNumber);
    if (i < 0 || newIndex == i)
        return;
    const int last = items.size() - 1;
    // A negative index means the last place, and one past the end is clamped to it. An unknown
    // slot or an unchanged place returns without a notice, so reorderDraggedItem() can call this
    // repeatedly without causing needless updates.
    const int target = newIndex < 0 ? last : juce::jmin (newIndex, last);
    if (target == i)
        return;
    items.move (i, target);
    recentre();
    itemsWereChanged();
}

void EffectOverviewComponent::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

// Walks backwards and clamps the index after each call, so a listener may shorten the list from
// inside its callback: if the list is emptied, i becomes 0 and the loop ends. The list is read
// again after each call, so a callback made from here must not delete the strip.
template <typename Call>
void EffectOverviewComponent::callListeners (Call&& call)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        call (*listeners.getUnchecked (i));
        i = juce::jmin (i, listeners.size());
    }
}

void EffectOverviewComponent::post (std::function<void (EffectOverviewComponent&)> call)
{
    juce::MessageManager::callAsync ([strip = SafePointer<EffectOverviewComponent> (this), call = std::move (call)]
    {
        if (strip != nullptr)
            call (*strip);
    });
}

void EffectOverviewComponent::itemClicked (int slotNumber, const juce::ModifierKeys&)
{
    callListeners ([slotNumber] (Listener& l) { l.effectClicked (slotNumber); });
}

void EffectOverviewComponent::handleAsyncUpdate()
{
    const bool changed = itemsChanged;
    // Cleared before the calls, so that a change made by a listener sets it again and leads to a
    // further notice.
    itemsChanged = false;
    if (changed)
        callListeners ([this] (Listener& l) { l.effectOverviewChanged (this); });
}

// ---- Mode and cursor ------------------------------------------------------------------------

void EffectOverviewComponent::setMode (int newMode)
{
    mode = newMode;
    modeCursorImage = cursorOfMode (mode);
    // InsertPoint is refused when the chain already fills the device: the mode falls back to
    // Normal and only the cursor shows why. Without a slot count function the capacity is 0, so
    // the mode is then refused even for an empty chain.
    if (mode == InsertPoint && slotsInUse() >= (effectSlotCount != nullptr ? effectSlotCount() : 0))
    {
        mode = Normal;
        modeCursorImage = EditorImages::Id::cursorSlotsFull;
    }
    modeCursor = EditorImages::cursorFrom (modeCursorImage);
    // Every mode change drops the range, including setting SelectRange again.
    rangeEdge = 0;
    rangeFirst = -1;
    rangeCount = 0;
    setMouseCursor (modeCursor);
    repaint();
}

juce::MouseCursor EffectOverviewComponent::cursorAt (int x) const
{
    if (mode == SelectRange && rangeFirst >= 0 && x >= 0 && x < getWidth())
    {
        const int gap = gapAt (x);
        // Compares a gap's slot number with item indices, so it relies on items being numbered 1,
        // 2, 3 from the left. A range of items 2 and 3 by index then has its edges at gap 2 and at
        // gap 2 + 2 = 4. mouseDown() relies on the same numbering.
        if (gap != -1 && (gap == rangeFirst || gap == rangeFirst + rangeCount))
            return juce::MouseCursor::LeftRightResizeCursor;
    }
    return modeCursor;
}

juce::MouseCursor EffectOverviewComponent::getMouseCursor()
{
    // While a button is held the mode's cursor stays, so it doesn't flicker as a drag crosses
    // gaps.
    if (! isMouseButtonDown())
        return cursorAt (getMouseXYRelative().x);
    return modeCursor;
}

// ---- Hover and range ------------------------------------------------------------------------

int EffectOverviewComponent::gapHoverAt (juce::Point<int> position)
{
    // Passing true counts child components as part of the strip, so the drag overlay doesn't hide
    // it.
    if (reallyContains (position, true) && position.x >= 0 && position.x < getWidth())
        return gapAt (position.x);
    return -1;
}

// The meaning of the result depends on the mode. In InsertPoint it names a gap, with 0 before the
// first item and -1 for none near; in the other modes it is the slot number of an item, or 0 for
// none.
int EffectOverviewComponent::hoverValueAt (juce::Point<int> position)
{
    const bool inside = reallyContains (position, true);
    if (mode == InsertPoint)
        return inside ? gapHoverAt (position) : 0;

    if (! inside || position.x < 0)
        return 0;
    int right = xOffset;
    for (int i = 0; i < items.size(); ++i)
    {
        right += itemWidth (i);
        if (right > position.x)
            return items.getUnchecked (i)->slotNumber;
    }
    return 0;
}

void EffectOverviewComponent::setHover (int value, bool buttonDown)
{
    // The range is updated only when the hover passes to another value, so mouse moves within one
    // item do nothing.
    if (value == hoverSlot)
        return;
    // updateRange() needs the item just left to know how far a range was dragged.
    const int previous = hoverSlot;
    hoverSlot = value;
    if (mode == SelectRange && buttonDown)
        updateRange (previous);
    repaint();
}

void EffectOverviewComponent::updateHover (const juce::MouseEvent& e)
{
    setHover (hoverValueAt (e.getPosition()), e.mods.isAnyMouseButtonDown());
}

void EffectOverviewComponent::resetHover()
{
    setHover (0, juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
}

// rangeEdge, set on the press, picks the action: 0 places or shifts the range, 1 moves its left
// edge, 2 its right edge. A step that would exceed maxRangeSlots, leave the chain or break the
// checks on inactive items is ignored, and the range stays as it was.
void EffectOverviewComponent::updateRange (int previousSlot)
{
    const int h = indexOfSlot (hoverSlot);
    const int n = items.size();

    if (rangeEdge == 0)
    {
        bool shift = false;
        // With no range yet, or one of a single item, the selection jumps to the hovered item. A
        // longer range is shifted instead and keeps its length.
        if (rangeFirst == -1 || rangeCount == 1)
        {
            if (h >= 0 && h < n && ! isInactive (h))
                rangeFirst = h;
            else if (h >= 0)
                shift = true;
        }
        else if (h >= 0)
        {
            shift = true;
        }

        if (shift && rangeCount > 0)
        {
            const int p = indexOfSlot (previousSlot);
            // Shifts by as many items as the hover moved. A range starting at 2 with 3 items,
            // dragged from item 3 to item 4, starts at 4 - 3 + 2 = 3, and is accepted only if the
            // chain has at least 6 items.
            const int f = juce::jmax (0, h - p + rangeFirst);
            if (f + rangeCount <= n)
            {
                const int last = juce::jmin (f + rangeCount - 1, n - 1);
                if (f < n && slotsBetween (juce::jmin (f, last), last) <= maxRangeSlots && f + rangeCount > 0
                    && ! isInactive (f) && ! isInactive (f + rangeCount - 1))
                    rangeFirst = f;
            }
        }
    }
    else if (rangeEdge == 1)
    {
        if (rangeFirst < 0 || h < 0)
            return;
        // The right end stays fixed while the left edge moves. With first 2 and count 3 the end is
        // 5, so hovering item 1 gives first 1 and count 4. Hovering the item at the end index
        // itself gives an empty range.
        const int end = rangeFirst + rangeCount;
        const int last = juce::jmin (end - 1, n - 1);
        if (end <= n && h <= end && slotsBetween (juce::jmin (h, last), last) <= maxRangeSlots && ! anyInactive (h, end - 1))
        {
            rangeCount = end - h;
            rangeFirst = h;
        }
    }
    else
    {
        if (rangeFirst < 0 || h < 0)
            return;
        // The left edge stays fixed here. With first 2, hovering item 4 gives a count of 3, and
        // hovering item 1 gives 0, an empty range that can be dragged open again.
        if (h < n && h >= rangeFirst - 1 && slotsBetween (juce::jmin (rangeFirst, h), h) <= maxRangeSlots
            && ! anyInactive (rangeFirst, h))
            rangeCount = h - rangeFirst + 1;
    }

    if (rangeFirst >= 0 && rangeCount != 0)
    {
        const int left = itemLeft (rangeFirst);
        const int lastIndex = rangeFirst + rangeCount - 1;
        rangeBounds = { left, 0, itemLeft (lastIndex) + itemWidth (lastIndex) - left, getHeight() };
    }
}

void EffectOverviewComponent::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e);
}

void EffectOverviewComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateHover (e);
}

void EffectOverviewComponent::mouseExit (const juce::MouseEvent&)
{
    resetHover();
}

// ---- Mouse press, drag and release ------------------------------------------------------------

void EffectOverviewComponent::mouseDown (const juce::MouseEvent& e)
{
    if (mode == SelectRange)
    {
        const int gap = e.x >= 0 && e.x < getWidth() ? gapAt (e.x) : -1;
        rangeEdge = gap == -1 ? 0 : (gap == rangeFirst ? 1 : 2);
    }
    repaint();
    draggedSlot = 0;
    // Remembers where inside the item it was grabbed, so that the overlay keeps that point under
    // the mouse.
    if (hoverSlot != 0)
        if (const int i = indexOfSlot (hoverSlot); i >= 0)
            pressOffset = e.x - itemLeft (i);
}

void EffectOverviewComponent::startItemDrag (const juce::MouseEvent& e)
{
    if (draggedSlot != 0)
        return;
    // Uses the place of the press, not the present one: the mouse may have moved onto a neighbour
    // before the drag was recognised.
    const int x = e.getMouseDownX();
    if (x < 0)
        return;

    int index = -1;
    for (int i = 0; i < items.size(); ++i)
        if (itemLeft (i) + itemWidth (i) > x)
        {
            index = i;
            break;
        }
    if (index < 0 || (items.getUnchecked (index)->flags & ItemValid) == 0)
        return;

    dragStartIndex = index;
    const juce::Rectangle<int> area (itemLeft (index), 0, itemWidth (index), getHeight());
    // Taken before draggedSlot is set and the overlay is added, since paint() leaves the dragged
    // item out once both are in place.
    auto picture = createComponentSnapshot (area, false, 1.0f).createCopy();
    picture.multiplyAllAlphas (0.8f);
    dragOverlay = std::make_unique<DragOverlayComp> (std::move (picture));
    dragOverlay->setAlwaysOnTop (true);
    addAndMakeVisible (*dragOverlay);
    dragOverlay->setBounds (area);
    draggedSlot = items.getUnchecked (index)->slotNumber;
    callListeners ([this, index] (Listener& l) { l.effectDragStarted (this, index); });
}

// Moves the dragged item past a neighbour once the overlay lies nearer to that neighbour's far
// edge than to its own. With items at 0..60 and 60..120, dragging the second to 20..80 compares 20
// with 40 and swaps them. Equal distances move nothing. Each round measures the new layout, so a
// fast drag can pass several items, and the round limit ensures that it ends.
void EffectOverviewComponent::reorderDraggedItem()
{
    for (int round = 0; round < items.size(); ++round)
    {
        const int i = indexOfSlot (draggedSlot);
        if (i < 0)
            return;
        const int overlayLeft = dragOverlay->getX();
        const int overlayRight = dragOverlay->getRight();
        const auto right = [this] (int k) { return itemLeft (k) + itemWidth (k); };
        const auto valid = [this] (int k) { return (items.getUnchecked (k)->flags & ItemValid) != 0; };

        int t = i;
        if (i > 0 && valid (i - 1) && std::abs (overlayLeft - itemLeft (i - 1)) < std::abs (overlayRight - right (i)))
            t = i - 1;
        if (t < items.size() - 1 && valid (t + 1) && std::abs (overlayLeft - itemLeft (t)) > std::abs (overlayRight - right (t + 1)))
            t = t + 1;
        if (t == i)
            return;
        moveEffect (draggedSlot, t);
    }
}

void EffectOverviewComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (mode == SelectRange)
    {
        updateHover (e);
        return;
    }
    if (mode != Normal)
        return;

    if (draggedSlot == 0)
    {
        if (! e.mouseWasDraggedSinceMouseDown())
            return;
        dragOverlay.reset();
        startItemDrag (e);
        if (draggedSlot == 0)
            return;
    }

    // Dragging far enough above or below the strip abandons the move: the item returns to its
    // starting index, and listeners get effectMoved with two equal indices.
    if (e.y < -abandonDistance || e.y >= getHeight() + abandonDistance)
    {
        moveEffect (draggedSlot, dragStartIndex);
        draggedSlot = 0;
        repaint();
        const int from = dragStartIndex;
        callListeners ([this, from] (Listener& l) { l.effectMoved (this, from, from); });
        return;
    }

    dragOverlay->setVisible (true);
    // The inner jmax keeps the upper limit from going negative if the overlay is wider than the
    // strip.
    const int x = juce::jlimit (0, juce::jmax (0, getWidth() - dragOverlay->getWidth()), e.x - pressOffset);
    dragOverlay->setBounds (x, 0, dragOverlay->getWidth(), getHeight());
    reorderDraggedItem();
}

void EffectOverviewComponent::mouseUp (const juce::MouseEvent& e)
{
    // Applies the release position first, so the final index includes any movement since the last
    // drag event.
    mouseDrag (e);
    repaint();

    if (draggedSlot != 0)
    {
        const int index = indexOfSlot (draggedSlot);
        moveEffect (draggedSlot, index);
        draggedSlot = 0;
        repaint();
        // A strip emptied during the drag has no item left to move.
        if (index >= 0)
        {
            const int from = dragStartIndex;
            post ([from, index] (EffectOverviewComponent& strip)
            {
                const int n = strip.getNumItems();
                // The chain may have been rebuilt between the release and this call, so both
                // indices are checked against the present count.
                if (from >= 0 && from < n && index < n)
                    strip.callListeners ([&strip, from, index] (Listener& l) { l.effectMoved (&strip, from, index); });
            });
        }
    }

    updateHover (e);
    // Only a press without a drag counts as a click. The -1 is InsertPoint with no gap in reach.
    if (hoverSlot != -1 && ! e.mouseWasDraggedSinceMouseDown())
    {
        if (mode == SelectRange)
        {
            if (rangeFirst >= 0 && rangeCount != 0 && rangeBounds.contains (e.getPosition()))
            {
                post ([] (EffectOverviewComponent& strip)
                {
                    strip.callListeners ([&strip] (Listener& l)
                    {
                        // Read afresh for each listener, because an earlier one may have changed
                        // the mode and so dropped the range. The end is exclusive: first 2 with
                        // count 3 gives 2 and 5.
                        const int first = strip.rangeFirst, end = strip.rangeFirst + strip.rangeCount;
                        if (first >= 0 && first < end && end <= strip.getNumItems())
                            l.clipRangeSelected (first, end);
                    });
                });
            }
            else
            {
                // A click outside the range cuts it to one item, which lets updateRange() place it
                // on the clicked item.
                rangeCount = 1;
                updateRange (hoverSlot);
            }
        }

        const int slot = hoverSlot;
        const int clickedMode = mode;
        const auto mods = e.mods;
        // Posted after the range call, so a listener that leaves SelectRange there also stops this
        // click from being told.
        post ([slot, clickedMode, mods] (EffectOverviewComponent& strip)
        {
            // In InsertPoint a gap (0 before the first item); in the other modes an item, or 0 for a
            // click beside every item. Told only while the mode and the item are still those clicked.
            const bool known = slot == 0 || strip.indexOfSlot (slot) >= 0;
            if (known && strip.getMode() == clickedMode)
                strip.itemClicked (slot, mods);
        });
    }

    dragOverlay.reset();
}

// ---- Clip drops -----------------------------------------------------------------------------

bool EffectOverviewComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (details.description.toString() != clipDragDescription)
        return false;
    const auto* source = dynamic_cast<const ClipDragSource*> (details.sourceComponent.get());
    if (source == nullptr)
        return false;
    const int capacity = effectSlotCount != nullptr ? effectSlotCount() : 0;
    // A load that is not a number counts as 0.
    const double reported = source->getSelectedLoad();
    const double load = std::isfinite (reported) ? reported : 0.0;
    // Both limits are inclusive. With a capacity of 10 and 6 slots counted, a clip using 4 is
    // accepted and one using 5 is not.
    return slotsInUse (true) + source->getSelectedUsage() <= capacity && load <= maxClipLoad
        && source->selectedClipFitsDevice();
}

void EffectOverviewComponent::itemDragEnter (const SourceDetails& details)
{
    dragOver = true;
    // Passing false for the button keeps a clip drag from altering a selected range.
    setHover (gapHoverAt (details.localPosition), false);
    repaint();
}

void EffectOverviewComponent::itemDragMove (const SourceDetails& details)
{
    setHover (gapHoverAt (details.localPosition), false);
}

void EffectOverviewComponent::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    resetHover();
    repaint();
}

void EffectOverviewComponent::itemDropped (const SourceDetails&)
{
    // Taken before resetHover() clears the hover. The gap before the first item has no item to its
    // left and gives -1, which passes the check below.
    const int afterIndex = indexOfSlot (hoverSlot);
    post ([afterIndex] (EffectOverviewComponent& strip)
    {
        if (afterIndex < strip.getNumItems())
            strip.callListeners ([afterIndex] (Listener& l) { l.clipDropped (afterIndex); });
    });
    dragOver = false;
    resetHover();
    repaint();
}

// ---- Painting -------------------------------------------------------------------------------

void EffectOverviewComponent::paint (juce::Graphics& g)
{
    const int height = getHeight();
    const int lineY = int ((height - cableHeight) * 0.5);
    const auto clip = g.getClipBounds();

    g.setColour (EditorColours::cable);
    g.fillRect (0, lineY, juce::jmax (0, xOffset), cableHeight); // a chain wider than the strip starts left of it

    // Runs along the chain as the left edge of the next item. It must advance even for items that
    // are not drawn, so that the dragged item leaves its place open and the closing cable starts
    // at the right spot.
    int right = xOffset;
    int markerX = xOffset;
    const bool overlayShown = dragOverlay != nullptr && dragOverlay->isVisible();
    for (int i = 0; i < items.size(); ++i)
    {
        const int left = right;
        if (left >= clip.getRight())
            break;
        const auto& item = *items.getUnchecked (i);
        const int width = itemWidth (i);
        right = left + width;
        if ((mode == InsertPoint || dragOver) && item.slotNumber == hoverSlot)
            markerX = right;
        if (right <= clip.getX() || (item.slotNumber == draggedSlot && overlayShown))
            continue;

        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (left, itemTop);
        g.reduceClipRegion (0, 0, width, height);
        g.setColour (EditorColours::cable);
        if ((item.flags & ItemInactive) != 0)
        {
            const double hx = (width - 30) * 0.5;
            EditorImages::drawHalf (g, EditorImages::Id::inactiveSymbol, float (hx), 9.0f);
            // Each cable stub reaches 7 pixels into the 30 pixel wide area of the symbol: at width
            // 44, hx is 7 and the stub is 14.
            const int stub = int (hx + 7.0);
            g.setColour (EditorColours::cable);
            g.fillRect (0, lineY - 2, stub, cableHeight);
            g.fillRect (width - stub, lineY - 2, stub, cableHeight);
        }
        else if (item.icon.isValid())
        {
            const int iconWidth = width - iconMargin;
            // At full width the icon is drawn pixel for pixel. In a shrunken chain its height
            // follows its width: a 60 x 40 icon in an item 57 wide is drawn 45 x 30.
            if (iconWidth == item.icon.getWidth())
                g.drawImageAt (item.icon, 6, 3);
            else if (iconWidth > 0)
                g.drawImage (item.icon, 6, 3, iconWidth, item.icon.getHeight() * iconWidth / item.icon.getWidth(), 0, 0,
                             item.icon.getWidth(), item.icon.getHeight());
            if ((item.flags & ItemExternal) != 0)
            {
                g.setColour (EditorColours::cable);
                g.fillRect (10, 3, width - 20, 10);
                g.setColour (EditorColours::externalBadgeText);
                g.setFont (getAppFont (juce::Font::bold, 9.0f));
                g.drawText ("EXT", 8, 4, width - 16, 8, juce::Justification::centred, false);
            }
            g.setColour (EditorColours::cable);
            g.fillRect (0, lineY - 2, 6, cableHeight);
            g.fillRect (width - 6, lineY - 2, 6, cableHeight);
        }
        else
        {
            g.fillRect (0, lineY - 2, width, cableHeight);
        }

        if (mode == PickEffect && item.slotNumber == hoverSlot)
        {
            g.setColour (EditorColours::pickHighlight.withAlpha (0.3f));
            g.fillRect (2, 0, width - 4, height - 4);
            g.setColour (EditorColours::pickHighlight);
            g.drawRect (2, 0, width - 4, height - 4, 1);
        }
    }

    // Drawn after the items so that the fill lies over them. An empty range shows nothing.
    if (mode == SelectRange && rangeFirst >= 0 && rangeCount != 0)
    {
        g.setColour (EditorColours::rangeFill);
        g.fillRect (rangeBounds);
        const auto centre = rangeBounds.getCentre();
        EditorImages::drawHalf (g, EditorImages::Id::rangeSymbol, float (centre.x - 15), float (centre.y - 15));
    }

    g.setColour (EditorColours::cable);
    g.fillRect (right, lineY, juce::jmax (0, getWidth() - right), cableHeight);

    // A hover of 0 matches no item in the loop when items are numbered from 1, so the marker stays
    // at xOffset, before the first item.
    if ((mode == InsertPoint || dragOver) && hoverSlot != -1)
        EditorImages::drawHalf (g, EditorImages::Id::insertionMarker, float (markerX - 6), 0.0f);
}
