#pragma once

#include "editor/EditorImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The effect chain of the patch being edited as a row of effect icons on a cable line. The user
// picks an insertion gap (InsertPoint), picks an effect (PickEffect), selects up to four slots of
// adjacent effects to cut as a clip (SelectRange), reorders effects by dragging them (Normal), and
// drops a clip from the clipboard into a gap. The strip knows nothing of the device: its owner fills
// it with items and acts on what the listeners hear.
//
// What the release of the mouse and a drop report (clicks, moves, ranges, clip drops) reaches the
// listeners through a post, after the mouse handler has returned, and only when its indexes still
// name items of the strip; so a listener may open a dialog or wait for the pedal there.
class EffectOverviewComponent : public juce::Component,
                                private juce::AsyncUpdater,
                                public juce::DragAndDropTarget
{
public:
    enum Mode
    {
        Normal = 0,
        InsertPoint = 1,
        PickEffect = 2,
        SelectRange = 3
    };

    enum ItemFlags : uint32_t
    {
        ItemValid = 1,
        ItemWide = 2,     // occupies two slots
        ItemInactive = 4, // a placeholder; never part of a range
        ItemExternal = 8, // carries the "EXT" badge
        ItemBypass = 16   // the empty effect: uses no slot for a clip drop
    };

    struct Item
    {
        int slotNumber = 0; // 1-based position of the effect in the patch's effect list
        uint32_t flags = 0;
        juce::Image icon;   // the effect's picture at 1.5 times its size; may be empty
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void effectOverviewChanged (EffectOverviewComponent*) = 0;
        virtual void effectClicked (int /*slotNumber*/) {}
        virtual void clipRangeSelected (int /*firstIndex*/, int /*endIndex*/) {}
        virtual void clipDropped (int /*afterIndex*/) {}
        virtual void effectDragStarted (EffectOverviewComponent*, int /*index*/) {}
        virtual void effectMoved (EffectOverviewComponent*, int /*fromIndex*/, int /*toIndex*/) {}
    };

    // The picture of the item being dragged, following the mouse.
    class DragOverlayComp : public juce::Component
    {
    public:
        explicit DragOverlayComp (juce::Image picture);
        void paint (juce::Graphics&) override;
        const juce::Image& getImage() const { return image; }

    private:
        juce::Image image;
    };

    // The description of a clip dragged from the clipboard.
    static inline const juce::String clipDragDescription { "ClipboardItem" };
    static constexpr int gapReach = 9;           // a position less than this far from a gap is at it
    static constexpr int abandonDistance = 50;   // a drag this far above or below the strip is abandoned
    static constexpr int maxRangeSlots = 4;
    static constexpr int inactiveWidth = 36;
    static constexpr int emptyIconWidth = 48;
    // A chain wider than the strip less this on each side is drawn narrower to fit.
    static constexpr int fitMargin = 8;

    // effectSlotCount: the number of effect slots a patch of the pedal may use.
    explicit EffectOverviewComponent (std::function<int()> effectSlotCount);
    ~EffectOverviewComponent() override;

    // Clears the range and sets the mode's cursor. InsertPoint is refused (Normal, with the
    // slots-full cursor) while the items use every slot of the pedal.
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    void addEffect (int slotNumber, const juce::Image& image, bool wide, bool inactive, bool external,
                    bool bypass, int index);
    void clear();
    void moveEffect (int slotNumber, int newIndex);
    void addListener (Listener*);

    // Tells every listener's effectClicked.
    virtual void itemClicked (int slotNumber, const juce::ModifierKeys&);

    int getNumItems() const noexcept { return items.size(); }
    const Item* getItem (int index) const { return items[index]; }
    int indexOfSlot (int slotNumber) const;
    int getXOffset() const noexcept { return xOffset; }
    int itemLeft (int index) const;
    // An item's width as drawn: its own (icon, placeholder or empty width), narrowed alike for
    // every item when the chain would not fit the strip.
    int itemWidth (int index) const;
    // The gap that x is at, or -1.
    int gapAt (int x) const;
    // Slots the items use (two for a wide one), without the bypass items when asked.
    int slotsInUse (bool skipBypass = false) const;

    int getHoverSlot() const noexcept { return hoverSlot; }
    int getDraggedSlot() const noexcept { return draggedSlot; }
    int getRangeFirst() const noexcept { return rangeFirst; }
    int getRangeCount() const noexcept { return rangeCount; }
    juce::Rectangle<int> getRangeBounds() const noexcept { return rangeBounds; }
    bool isDragOver() const noexcept { return dragOver; }
    const DragOverlayComp* getDragOverlay() const { return dragOverlay.get(); }
    // The cursor the mode set, and its picture.
    const juce::MouseCursor& getModeCursor() const { return modeCursor; }
    EditorImages::Id getModeCursorImage() const noexcept { return modeCursorImage; }
    // The cursor at x while no mouse button is down.
    juce::MouseCursor cursorAt (int x) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return false; }

private:
    void handleAsyncUpdate() override;
    void itemsWereChanged();
    void recentre();
    int naturalWidth (int index) const;
    int totalWidth() const;
    bool isInactive (int index) const;
    int slotsBetween (int first, int last) const;
    bool anyInactive (int first, int last) const;
    int hoverValueAt (juce::Point<int> position);
    int gapHoverAt (juce::Point<int> position);
    void setHover (int value, bool buttonDown);
    void updateHover (const juce::MouseEvent&);
    void resetHover();
    void updateRange (int previousSlot);
    void startItemDrag (const juce::MouseEvent&);
    void reorderDraggedItem();
    template <typename Call> void callListeners (Call&& call);
    // Runs the call after the current handler has returned, unless the strip has gone by then.
    void post (std::function<void (EffectOverviewComponent&)> call);

    const std::function<int()> effectSlotCount;
    int mode = Normal;
    juce::OwnedArray<Item> items;
    juce::Array<Listener*> listeners;
    std::unique_ptr<DragOverlayComp> dragOverlay;
    bool itemsChanged = false;
    int draggedSlot = 0;
    int hoverSlot = -1;
    int pressOffset = 0;
    int dragStartIndex = 0;
    int xOffset = 4;
    double fitScale = 1.0; // below 1 while the chain is narrowed to fit
    int rangeEdge = 0;
    int rangeFirst = -1;
    int rangeCount = 0;
    juce::Rectangle<int> rangeBounds;
    bool dragOver = false;
    juce::MouseCursor modeCursor;
    EditorImages::Id modeCursorImage = EditorImages::Id::cursorNormal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectOverviewComponent)
};
