/*
 * Drives the effect strip with made-up mouse and drag-and-drop calls and checks its geometry,
 * modes, ranges, reordering, notifications and painting. A fixture puts one strip on a visible
 * page, attaches a listener that writes most callbacks down as short strings, and lets a test
 * change the number of slots later. The strip posts its clicks, moves, drops and changes, so a
 * test acts, runs the message loop with settle() and then compares the strings. Some tests alter
 * the strip between the act and the loop to show that outdated posts are dropped.
 */
#include "editor/ClipDragSource.h"
#include "editor/EditorColours.h"
#include "editor/EffectOverviewComponent.h"
#include "EditorTestHelpers.h"
#include "guisupport/PixelProbe.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using editor_tests::mouseEvent;
using editor_tests::picture;

namespace
{
    // Keeps the callbacks in one ordered list, so comparing the whole vector also catches extra,
    // missing and swapped calls. Changes are only counted, apart from the list, because adding or
    // clearing items would otherwise put entries between those under test.
    struct RecordingListener : EffectOverviewComponent::Listener
    {
        void effectOverviewChanged (EffectOverviewComponent*) override { ++changes; }
        // The number depends on the strip's mode: the gap index in InsertPoint, the item's
        // slotNumber in PickEffect, where 0 means no item.
        void effectClicked (int slot) override { events.push_back ("click " + std::to_string (slot)); }
        // end is one past the last item: "range 2 3" is the item at index 2 alone.
        void clipRangeSelected (int first, int end) override
        {
            events.push_back ("range " + std::to_string (first) + " " + std::to_string (end));
        }
        // after is an item index, not a gap: a drop at gap 1 arrives as 0, a drop before the first
        // item as -1.
        void clipDropped (int after) override { events.push_back ("drop " + std::to_string (after)); }
        void effectDragStarted (EffectOverviewComponent*, int index) override { events.push_back ("drag " + std::to_string (index)); }
        void effectMoved (EffectOverviewComponent*, int from, int to) override
        {
            events.push_back ("move " + std::to_string (from) + " " + std::to_string (to));
        }

        int changes = 0;
        std::vector<std::string> events;
    };

    // A clip source as the clipboard will be: what its selected clip needs.
    struct StandInClipSource : juce::Component, ClipDragSource
    {
        // The defaults describe a clip that is accepted while one slot is free, so a test can
        // change one member at a time and see that limit refuse it.
        int getSelectedUsage() const override { return usage; }
        double getSelectedLoad() const override { return load; }
        bool selectedClipFitsDevice() const override { return fits; }
        int usage = 1;
        double load = 50.0;
        bool fits = true;
    };

    // Lets the posted notifications run.
    void settle()
    {
        // The queue runs in posting order, so once this callback has run, whatever was posted
        // before it has run too. A post made by one of those callbacks can land behind the flag
        // and is not covered.
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        testing_support::runMessageLoopUntil ([&done] { return done; });
    }

    // The member order matters: strip is declared last and so destroyed first, while the page it
    // is a child of and the listener it points to still exist.
    class EffectStripTest : public ::testing::Test
    {
    protected:
        // The strip gets a function, not a number, so a test that sets slotCount later changes
        // what the strip reads at its next call.
        EffectStripTest() : strip ([this] { return slotCount; })
        {
            // The strip sits in a band of its page, as on the editor page.
            page.setBounds (0, 0, 480, 80);
            page.addToDesktop (0);
            page.setVisible (true);
            page.addAndMakeVisible (strip);
            // 440 px wide and 56 px high: the expected offsets and pixel rows in the tests are
            // worked out from these two numbers.
            strip.setBounds (20, 10, 440, 56);
            strip.addListener (&listener);
        }

        // Items whose pictures are 40 px wide (60 px icons, 72 px items).
        void addItems (int count)
        {
            // Of the flags after the picture, the first marks a two-slot item, the second an
            // inactive one and the fourth a bypass that takes no slot. The last argument is the
            // insertion index, -1 for the end.
            for (int slot = 1; slot <= count; ++slot)
                strip.addEffect (slot, picture (40, 30), false, false, false, false, -1);
            // The adds post a change notification. It has to run before the counter is reset, or
            // it would be counted in the test's own part.
            settle();
            listener.changes = 0;
        }

        // A whole click at mid height. The move without a button comes first, as from a real
        // pointer, because the strip takes its hover state from mouseMove.
        void click (int x)
        {
            strip.mouseMove (mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
            strip.mouseDown (mouseEvent (strip, { x, 28 }, { x, 28 }, false));
            strip.mouseUp (mouseEvent (strip, { x, 28 }, { x, 28 }, false));
            settle();
        }

        // Presses at x, drags through each position, releases at the last.
        void drag (int x, std::vector<juce::Point<int>> path)
        {
            strip.mouseMove (mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
            strip.mouseDown (mouseEvent (strip, { x, 28 }, { x, 28 }, false));
            for (const auto p : path)
                strip.mouseDrag (mouseEvent (strip, p, { x, 28 }, true));
            // The release reuses the last point of the path, so path must not be empty.
            strip.mouseUp (mouseEvent (strip, path.back(), { x, 28 }, true));
            settle();
        }

        int slotCount = 9;
        RecordingListener listener;
        juce::Component page;
        EffectOverviewComponent strip;
    };
}

TEST_F (EffectStripTest, ItemsAreCentredWithGapsAtTheirEdges)
{
    addItems (3);
    // (440 - 3 x 72) / 2 = 112, which puts the gaps at 112, 184, 256 and 328.
    EXPECT_EQ (strip.getXOffset(), 112);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (strip.itemWidth (i), 72);

    struct Case { int x; int gap; };
    // A gap still counts 8 px past its edge: 192 is 184 + 8 and gives gap 1, 193 gives -1, and so
    // does 337, which is 9 px past the last edge.
    for (const auto c : { Case { 112, 0 }, Case { 120, 0 }, Case { 184, 1 }, Case { 192, 1 }, Case { 193, -1 },
                          Case { 256, 2 }, Case { 328, 3 }, Case { 337, -1 } })
        EXPECT_EQ (strip.gapAt (c.x), c.gap) << "x " << c.x;

    strip.setMode (EffectOverviewComponent::InsertPoint);
    // In InsertPoint the hover slot uses the same gap numbers. Leaving a gap by one pixel must
    // reset it to -1 instead of keeping the last gap.
    strip.mouseMove (mouseEvent (strip, { 120, 20 }, { 120, 20 }, false, {}));
    EXPECT_EQ (strip.getHoverSlot(), 0);
    strip.mouseMove (mouseEvent (strip, { 192, 20 }, { 192, 20 }, false, {}));
    EXPECT_EQ (strip.getHoverSlot(), 1);
    strip.mouseMove (mouseEvent (strip, { 193, 20 }, { 193, 20 }, false, {}));
    EXPECT_EQ (strip.getHoverSlot(), -1);

    // An inactive item is 36 px; an item without a picture 48 px.
    strip.addEffect (4, {}, false, true, false, false, -1);
    strip.addEffect (5, {}, false, false, false, false, -1);
    EXPECT_EQ (strip.itemWidth (3), 36);
    EXPECT_EQ (strip.itemWidth (4), 48);
    // The first three items take 216 px and the new two 36 + 48 = 84, which leaves 140 px and an
    // offset of 70.
    EXPECT_EQ (strip.getXOffset(), (440 - 216 - 84) / 2);
}

TEST_F (EffectStripTest, InsertModeIsRefusedWhileEverySlotIsUsed)
{
    slotCount = 4;
    // This item is two slots wide, so with the next one 3 slots are used, although there are only
    // 2 items.
    strip.addEffect (1, picture (40, 30), true, false, false, false, -1);
    strip.addEffect (2, picture (40, 30), false, false, false, false, -1);
    strip.setMode (EffectOverviewComponent::InsertPoint);
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::InsertPoint) << "3 of 4 slots used";

    // 2 + 1 + 1 now fills the 4 slots. The refused request leaves the strip in Normal, not in
    // InsertPoint, and the cursor tells why.
    strip.addEffect (3, picture (40, 30), false, false, false, false, -1);
    strip.setMode (EffectOverviewComponent::InsertPoint);
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::Normal);
    EXPECT_EQ (strip.getModeCursorImage(), EditorImages::Id::cursorSlotsFull);
}

TEST_F (EffectStripTest, ClicksReportTheGapOrTheItemAfterTheHandlerReturns)
{
    addItems (3);
    strip.setMode (EffectOverviewComponent::InsertPoint);
    // 186 is 2 px right of the gap at 184, so the click belongs to gap 1.
    strip.mouseMove (mouseEvent (strip, { 186, 28 }, { 186, 28 }, false, {}));
    strip.mouseDown (mouseEvent (strip, { 186, 28 }, { 186, 28 }, false));
    strip.mouseUp (mouseEvent (strip, { 186, 28 }, { 186, 28 }, false));
    EXPECT_TRUE (listener.events.empty()) << "posted, not told inside the mouse handler";
    settle();
    EXPECT_EQ (listener.events, std::vector<std::string> { "click 1" });

    listener.events.clear();
    strip.setMode (EffectOverviewComponent::PickEffect);
    // The second item covers 184 to 256. The report is its slotNumber 2, not its index 1.
    click (200);
    click (20); // left of the first item: the first item
    EXPECT_EQ (listener.events, (std::vector<std::string> { "click 2", "click 1" }));

    // A click beside every item names none (0); a click whose item went before the post ran, or
    // whose mode changed, is not reported.
    listener.events.clear();
    // The items end at 328. Unlike the left side, the space to their right does not fall back to
    // the nearest item.
    click (400);
    EXPECT_EQ (listener.events, std::vector<std::string> { "click 0" });
    listener.events.clear();
    // A pending click is bound to the mode it was made in. settle() must not run before the mode
    // changes here, or the click would be delivered as usual and the check would test nothing.
    strip.mouseMove (mouseEvent (strip, { 400, 28 }, { 400, 28 }, false, {}));
    strip.mouseDown (mouseEvent (strip, { 400, 28 }, { 400, 28 }, false));
    strip.mouseUp (mouseEvent (strip, { 400, 28 }, { 400, 28 }, false));
    strip.setMode (EffectOverviewComponent::InsertPoint); // 0 would be the gap before the first item
    settle();
    EXPECT_TRUE (listener.events.empty());
    strip.setMode (EffectOverviewComponent::PickEffect);
    strip.mouseMove (mouseEvent (strip, { 200, 28 }, { 200, 28 }, false, {}));
    strip.mouseDown (mouseEvent (strip, { 200, 28 }, { 200, 28 }, false));
    strip.mouseUp (mouseEvent (strip, { 200, 28 }, { 200, 28 }, false));
    // The item with slot 2 is gone when the post runs, so the post has to look it up again;
    // otherwise the listener would be given a slot the strip no longer holds.
    strip.clear();
    settle();
    EXPECT_TRUE (listener.events.empty());
}

TEST_F (EffectStripTest, RangesHoldAtMostFourSlotsAndNoInactiveItem)
{
    // [A, wide B, C, D, inactive E]
    strip.addEffect (1, picture (40, 30), false, false, false, false, -1);
    // B is two slots wide, so items and slots count differently: A..C is 3 items but 1 + 2 + 1 = 4
    // slots.
    strip.addEffect (2, picture (40, 30), true, false, false, false, -1);
    strip.addEffect (3, picture (40, 30), false, false, false, false, -1);
    strip.addEffect (4, picture (40, 30), false, false, false, false, -1);
    strip.addEffect (5, {}, false, true, false, false, -1);
    settle();
    strip.setMode (EffectOverviewComponent::SelectRange);
    const auto left = [this] (int i) { return strip.itemLeft (i); };
    // The middle keeps a click clear of the item's edges, which act as resize handles once the
    // item bounds the range.
    const auto middle = [this] (int i) { return strip.itemLeft (i) + strip.itemWidth (i) / 2; };

    click (middle (0));
    EXPECT_EQ (strip.getRangeFirst(), 0);
    EXPECT_EQ (strip.getRangeCount(), 1);

    // The right edge of A dragged over C: A..C is 4 slots.
    drag (left (1) - 2, { { middle (1), 28 }, { middle (2), 28 } });
    EXPECT_EQ (strip.getRangeFirst(), 0);
    EXPECT_EQ (strip.getRangeCount(), 3);
    // D's left edge is C's right edge, so the bounds cover A to C over the full height.
    EXPECT_EQ (strip.getRangeBounds(), juce::Rectangle<int> (left (0), 0, left (3) - left (0), 56));

    // Over D it would be 5: ignored.
    drag (left (3) - 2, { { middle (3), 28 } });
    // A refused step keeps the last valid range instead of clearing it.
    EXPECT_EQ (strip.getRangeCount(), 3);

    // From C alone, the right edge stops before the inactive item.
    strip.setMode (EffectOverviewComponent::SelectRange);
    click (middle (2));
    // Each step of the drag is judged by itself: the one over D is taken, the one over E refused,
    // which leaves C and D.
    drag (left (3) - 2, { { middle (3), 28 }, { middle (4), 28 } });
    EXPECT_EQ (strip.getRangeFirst(), 2);
    EXPECT_EQ (strip.getRangeCount(), 2);

    // While no button is down, the range's edges show the resize cursor.
    EXPECT_EQ (strip.cursorAt (left (2) + 2), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    // left (4) is D's right edge, the end of the range, so this probes the handle 3 px inside it.
    EXPECT_EQ (strip.cursorAt (left (4) - 3), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    EXPECT_EQ (strip.cursorAt (middle (2)), strip.getModeCursor());
    EXPECT_EQ (strip.getModeCursorImage(), EditorImages::Id::cursorRange);

    // An inactive item is never a one-item range (the range shrinks to one item where it was); a
    // click inside the range reports it.
    listener.events.clear();
    click (middle (4));
    EXPECT_EQ (strip.getRangeFirst(), 2) << "unchanged";
    click (middle (2));
    // The click on E is still reported, by its slot number 5. "range 2 3" is C alone and comes
    // before "click 3", so the listener knows the new range when the click inside it arrives.
    EXPECT_EQ (listener.events, (std::vector<std::string> { "click 5", "range 2 3", "click 3" }));
}

TEST_F (EffectStripTest, DraggedItemsReorderAndADragFarOutsideIsAbandoned)
{
    addItems (3);
    const int start = strip.itemLeft (0) + 10;
    // The first item starts at 112, so the press is at 122 and the path ends at 202, inside the
    // second item's place. The two steps still give a single move, told after the release.
    drag (start, { { start + 30, 28 }, { start + 80, 28 } });
    EXPECT_EQ (strip.getItem (1)->slotNumber, 1) << "the first item moved one place right";
    EXPECT_EQ (listener.events, (std::vector<std::string> { "drag 0", "move 0 1" }));
    EXPECT_EQ (strip.getDragOverlay(), nullptr);

    listener.events.clear();
    // Read again after the move: index 1 now holds the item with slotNumber 1.
    const int second = strip.itemLeft (1) + 10;
    // The first step alone would move the item on. The second lies 60 px below the strip and has
    // to undo that.
    drag (second, { { second + 80, 28 }, { second + 80, 56 + 60 } });
    EXPECT_EQ (strip.getItem (1)->slotNumber, 1) << "put back";
    // An ASSERT, because the next lines index the list. An abandoned drag still ends with a move,
    // from and to the same index, so a listener that was told of the start also hears of the end.
    ASSERT_GE (listener.events.size(), 2u);
    EXPECT_EQ (listener.events[0], "drag 1");
    EXPECT_EQ (listener.events[1], "move 1 1");
}

TEST_F (EffectStripTest, AReleaseAfterTheStripWasClearedReportsNoMove)
{
    addItems (3);
    const int start = strip.itemLeft (0) + 10;
    strip.mouseMove (mouseEvent (strip, { start, 28 }, { start, 28 }, false, {}));
    strip.mouseDown (mouseEvent (strip, { start, 28 }, { start, 28 }, false));
    strip.mouseDrag (mouseEvent (strip, { start + 20, 28 }, { start, 28 }, true));
    // Without a running drag the missing move below would prove nothing.
    ASSERT_NE (strip.getDraggedSlot(), 0);
    // The dragged item goes while the button is still down. The release then has nothing to put
    // down, yet must set the dragged slot back to 0.
    strip.clear();
    strip.mouseUp (mouseEvent (strip, { start + 20, 28 }, { start, 28 }, true));
    settle();
    EXPECT_EQ (listener.events, std::vector<std::string> { "drag 0" });
    EXPECT_EQ (strip.getDraggedSlot(), 0);

    // A move whose items went before its post ran is not reported either.
    addItems (3);
    // start is still valid: three items of the same width are centred at 112 again.
    listener.events.clear();
    strip.mouseMove (mouseEvent (strip, { start, 28 }, { start, 28 }, false, {}));
    strip.mouseDown (mouseEvent (strip, { start, 28 }, { start, 28 }, false));
    strip.mouseDrag (mouseEvent (strip, { start + 80, 28 }, { start, 28 }, true));
    strip.mouseUp (mouseEvent (strip, { start + 80, 28 }, { start, 28 }, true));
    // Here the release has completed a move from 0 to 1 and posted it; clearing takes its items
    // away before the post runs. The start of the drag is still told.
    strip.clear();
    settle();
    EXPECT_EQ (listener.events, std::vector<std::string> { "drag 0" });
}

TEST_F (EffectStripTest, ChangesAreToldOnceAfterTheLoopTurn)
{
    strip.addEffect (1, picture (40, 30), false, false, false, false, -1);
    strip.addEffect (2, picture (40, 30), false, false, false, false, -1);
    // Index 0 puts slot 3 in front: an item's index and its slotNumber are independent.
    strip.addEffect (3, picture (40, 30), false, false, false, false, 0);
    // The three adds share one pending notification, so the count is 0 here and 1, not 3, after
    // the loop.
    EXPECT_EQ (listener.changes, 0);
    settle();
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (strip.getItem (0)->slotNumber, 3) << "inserted at the index";

    strip.clear();
    settle();
    EXPECT_EQ (listener.changes, 2);
    strip.clear();
    settle();
    EXPECT_EQ (listener.changes, 2) << "clearing an empty strip tells nothing";
}

TEST_F (EffectStripTest, ClipDropsAreAcceptedOnlyWhenTheClipFits)
{
    addItems (3);
    // Four items but only 3 used slots; the limits checked below rest on that.
    strip.addEffect (4, picture (40, 30), false, false, false, true, -1); // bypass: no slot
    settle();
    StandInClipSource source;
    // The source travels as a plain component, so the strip has to find its ClipDragSource side by
    // type.
    const auto details = [&source] (juce::String description, juce::Point<int> at = {})
    {
        return juce::DragAndDropTarget::SourceDetails (description, &source, at);
    };

    slotCount = 5;
    source.usage = 2;
    // 3 used slots + 2 = 5 just fits.
    EXPECT_TRUE (strip.isInterestedInDragSource (details ("ClipboardItem")));
    source.usage = 3;
    EXPECT_FALSE (strip.isInterestedInDragSource (details ("ClipboardItem"))) << "3 + 3 slots > 5";
    source.usage = 1;
    // The limit itself is allowed: 100.0 is accepted further down, 100.5 is not.
    source.load = 100.5;
    EXPECT_FALSE (strip.isInterestedInDragSource (details ("ClipboardItem")));
    // Comparisons with NaN are false, so the result would hang on how the limit test is written;
    // the strip must accept it either way.
    source.load = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (strip.isInterestedInDragSource (details ("ClipboardItem"))) << "a load that is not a number counts as 0";
    source.load = 100.0;
    source.fits = false;
    EXPECT_FALSE (strip.isInterestedInDragSource (details ("ClipboardItem")));
    source.fits = true;
    EXPECT_TRUE (strip.isInterestedInDragSource (details ("ClipboardItem")));
    EXPECT_FALSE (strip.isInterestedInDragSource (details ("PatchPoolItem")));
    juce::Component notAClipboard;
    // The description is right, but the component is no ClipDragSource. The description alone must
    // not be enough.
    EXPECT_FALSE (strip.isInterestedInDragSource (juce::DragAndDropTarget::SourceDetails ("ClipboardItem", &notAClipboard, {})));

    // Dropped at the first item's right edge: after it; at gap 0 or away from a gap: before all.
    const int firstRight = strip.itemLeft (1);
    // 3 px past the edge is within the gap's 8 px, so the hover slot is gap 1.
    strip.itemDragEnter (details ("ClipboardItem", { firstRight + 3, 20 }));
    EXPECT_TRUE (strip.isDragOver());
    EXPECT_EQ (strip.getHoverSlot(), 1);
    strip.itemDropped (details ("ClipboardItem", { firstRight + 3, 20 }));
    EXPECT_FALSE (strip.isDragOver());
    for (const int x : { strip.getXOffset(), firstRight + 30 })
    {
        // The first x is gap 0 and gives 0 - 1 = -1; the second lies in no gap and gives -1 as
        // well. Each drop needs its own enter, because a drop ends the drag-over state.
        strip.itemDragEnter (details ("ClipboardItem", { x, 20 }));
        strip.itemDropped (details ("ClipboardItem", { x, 20 }));
    }
    EXPECT_TRUE (listener.events.empty()) << "posted";
    settle();
    EXPECT_EQ (listener.events, (std::vector<std::string> { "drop 0", "drop -1", "drop -1" }));
}

TEST_F (EffectStripTest, PaintsTheCableTheIconsAndTheInsertionMarker)
{
    addItems (2);
    strip.setMode (EffectOverviewComponent::InsertPoint);
    strip.mouseMove (mouseEvent (strip, { strip.itemLeft (1), 20 }, { strip.itemLeft (1), 20 }, false, {}));
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    // A 6 px cable centred in 56 px starts at row 25, so row 27 is inside it. The two items cover
    // 148 to 292, so x 5 and 435 show the bare cable near both ends.
    const int lineY = (56 - 6) / 2;
    EXPECT_TRUE (pixels::near (image.getPixelAt (5, lineY + 2), EditorColours::cable));
    EXPECT_TRUE (pixels::near (image.getPixelAt (435, lineY + 2), EditorColours::cable));
    EXPECT_TRUE (pixels::near (image.getPixelAt (strip.itemLeft (0) + 20, 20), juce::Colours::orange)) << "the icon";
    // The red I-beam over the gap after the first item.
    const int markerX = strip.itemLeft (1);
    EXPECT_GT (image.getPixelAt (markerX, 30).getRed(), 180);
}

TEST_F (EffectStripTest, AChainWiderThanTheStripIsNarrowedSoEveryItemAndGapShows)
{
    // Nine units as a patch of the simulated pedal holds them: five effects, a two-unit effect and
    // two EMPTY units without a picture; 462 px at their own widths.
    for (int slot = 1; slot <= 5; ++slot)
        strip.addEffect (slot, picture (28, 24, juce::Colours::orange), false, false, false, false, -1);
    // The five small items are 28 x 1.5 + 12 = 54 px wide, this one 56 x 1.5 + 12 = 96 and the
    // empty units 48 each: 270 + 96 + 96 = 462, which is more than 440.
    strip.addEffect (6, picture (56, 24, juce::Colours::green), true, false, false, false, -1);
    strip.addEffect (7, {}, false, false, false, true, -1);
    strip.addEffect (8, {}, false, false, false, true, -1);
    settle();

    const int last = strip.getNumItems() - 1;
    // The extra pixel on both sides leaves room for rounding when the widths are scaled.
    EXPECT_GE (strip.itemLeft (0), EffectOverviewComponent::fitMargin - 1);
    EXPECT_LE (strip.itemLeft (last) + strip.itemWidth (last), 440 - EffectOverviewComponent::fitMargin + 1);

    // In PickEffect the first and the last item can be clicked.
    strip.setMode (EffectOverviewComponent::PickEffect);
    click (strip.itemLeft (0) + 4);
    click (strip.itemLeft (last) + strip.itemWidth (last) - 4);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "click 1", "click 8" }));

    // Every gap can be pointed at in InsertPoint (on a pedal with room for more), both ends included.
    slotCount = 12;
    strip.setMode (EffectOverviewComponent::InsertPoint);
    ASSERT_EQ (strip.getMode(), EffectOverviewComponent::InsertPoint);
    // Eight items have nine gaps: the first left edge, then the right edge of each item.
    std::vector<int> gaps { strip.itemLeft (0) };
    for (int i = 0; i <= last; ++i)
        gaps.push_back (strip.itemLeft (i) + strip.itemWidth (i));
    for (size_t k = 0; k < gaps.size(); ++k)
    {
        strip.mouseMove (mouseEvent (strip, { gaps[k], 20 }, { gaps[k], 20 }, false, {}));
        // Narrowing brings the gaps closer together; each edge must still give its own index and
        // not its neighbour's.
        EXPECT_EQ (strip.getHoverSlot(), int (k)) << "gap at x " << gaps[k];
    }

    // The first and the wide icon are drawn whole, each in its place.
    strip.setMode (EffectOverviewComponent::Normal);
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (pixels::near (image.getPixelAt (strip.itemLeft (0) + 8, 8), juce::Colours::orange)) << "first icon";
    // Index 5 is the two-unit effect. Its colour close to the right end shows that the picture was
    // scaled with the item and not cut off.
    const int wideRight = strip.itemLeft (5) + strip.itemWidth (5);
    EXPECT_TRUE (pixels::near (image.getPixelAt (wideRight - 8, 8), juce::Colours::green)) << "the wide icon's right end";

    // A strip given its size after its items fits and centres them then.
    EffectOverviewComponent late ([] { return 9; });
    for (int slot = 1; slot <= 9; ++slot)
        late.addEffect (slot, picture (28, 24), false, false, false, false, -1);
    // 9 x 54 = 486 px do not fit 440, so the widths have to be worked out again when the size
    // arrives.
    late.setBounds (0, 0, 440, 56);
    EXPECT_GE (late.itemLeft (0), 0);
    EXPECT_LE (late.itemLeft (8) + late.itemWidth (8), 440);
    EXPECT_EQ (late.getXOffset(), (440 - (late.itemLeft (8) + late.itemWidth (8) - late.itemLeft (0))) / 2);
}
