/*
 * Checks how the editor page follows changes of the device state, the model and the rig's pedal,
 * and how edits made on its effect strip travel back to that pedal. A typical test loads patch
 * images through the fixture, changes something on one side, and then either flushes the page's
 * notifications or runs the message loop until a condition holds. Results are read from labels,
 * strip items, pedal views, rendered pixels and the messages the pedal received. What the pedal
 * stores is set before the message announcing it is pushed, so that both agree when the page
 * reacts. Mouse gestures are made by calling the strip's handlers directly, and many chains hold a
 * two-unit effect, so that places on the strip and units on the pedal differ.
 */
#include "EditorPageRig.h"
#include "EditorTestHelpers.h"
#include "editor/EditorColours.h"
#include "editor/EditorPageColours.h"
#include "guisupport/DialogWindows.h"
#include "guisupport/PixelProbe.h"
#include "library/PatchTableReads.h"
#include "library/SavePatchDialogComponent.h"
#include "ui/DeviceStateOverlay.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace editor_tests;
using dialogs::findDialogWindow;

namespace
{
    // The effect entries and display items are put into the pedal's data in the constructor, ahead
    // of any open call in a test body, so that pages opened later already find them.
    class EditorPageUpdatesTest : public EditorPageFixture
    {
    protected:
        EditorPageUpdatesTest()
        {
            // Every effect has four parameters of 0 to 100, drawn as value bars (a flag of the set that
            // is never a fader), and every unit shows one named value, so that the pedal views have knobs.
            constexpr uint32_t valueBar = 1u << 17;
            const PedalDeviceData::ParamRange param { 100, 0, 0, valueBar };
            std::vector<PedalDeviceData::EffectEntry> entries;
            // An entry holds five ranges: one with a maximum of 1 in front, then the four value
            // bars. Parameter index 0 in the tests below means the first of the four, not the
            // leading range.
            for (const auto& effect : rig.settings.effects)
                entries.push_back ({ effect.fileName, {}, 0, { { 1, 0, 0, 0 }, param, param, param, param } });
            rig.pedal.data.setEffectEntries (std::move (entries));
            for (uint8_t unit = 0; unit < TN::unitCount; ++unit)
                rig.pedal.data.setDisplayItems (unit, { { 2, 1, "Time" }, { 2, 0, "50" } });
        }

        void TearDown() override
        {
            // The page is on the desktop only after openShown, and the null check covers a test
            // that has no page. It leaves the desktop before the base fixture tears down, while
            // the page still exists.
            if (page != nullptr && page->isOnDesktop())
                page->removeFromDesktop();
            EditorPageFixture::TearDown();
        }

        // The page in a window of its own: the strip's mouse hover asks the window what lies under
        // the mouse.
        void openShown (const std::vector<std::vector<uint8_t>>& images)
        {
            open (images);
            page->addToDesktop (0);
            page->setVisible (true);
            settle();
        }

        // The snapshot is taken at the default scale of 1, so a pixel position in it is also a
        // position on the page. It renders the component directly and therefore works for pages
        // opened without a window too.
        juce::Image snapshot() { return page->createComponentSnapshot (page->getLocalBounds(), false); }

        // A click at x on the page's effect strip, as the mouse makes it; its report is posted.
        void clickStrip (int x)
        {
            auto& strip = page->getEffectStrip();
            // The move comes first, with no button held, as a real pointer would arrive before it
            // presses. Press and release share one point and are marked as not dragged, which
            // makes the gesture a click.
            strip.mouseMove (mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
            strip.mouseDown (mouseEvent (strip, { x, 28 }, { x, 28 }, false));
            strip.mouseUp (mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
        }

        // Presses at x on the strip, drags through the path and releases at its end.
        void dragOnStrip (int x, const std::vector<juce::Point<int>>& path)
        {
            // The path must hold at least one point, because the release uses its last one. The
            // press position {x, 28} is repeated in the later events, so distances measured from
            // the start of the drag stay right.
            auto& strip = page->getEffectStrip();
            strip.mouseMove (mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
            strip.mouseDown (mouseEvent (strip, { x, 28 }, { x, 28 }, false));
            for (const auto p : path)
                strip.mouseDrag (mouseEvent (strip, p, { x, 28 }, true));
            strip.mouseUp (mouseEvent (strip, path.back(), { x, 28 }, true, {}));
        }

        // Opens the Effect Type List of pedal view i, as its TYPE button does.
        void openEffectTypeList (size_t view)
        {
            // triggerClick only posts the click, so the message loop has to run before the list
            // can exist. A failed ASSERT in this helper leaves the helper, not the test that
            // called it.
            page->getPedals()[view]->getTypeButton().triggerClick();
            ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return page->getEffectTypeList() != nullptr; }));
        }

        std::vector<uint32_t> stripFlags()
        {
            std::vector<uint32_t> flags;
            auto& strip = page->getEffectStrip();
            for (int i = 0; i < strip.getNumItems(); ++i)
                flags.push_back (strip.getItem (i)->flags);
            return flags;
        }
    };

    // The effect each pedal view shows for those units: both views of a two-unit effect show it.
    std::vector<uint32_t> viewIdsOf (std::vector<uint32_t> units)
    {
        // Copies from left to right: { delay, chorus, secondHalf, drive } becomes { delay, chorus,
        // chorus, drive }. The loop starts at 1 since the first unit has no neighbour to copy
        // from. The argument is taken by value, so the caller's list keeps its secondHalf marks.
        for (size_t i = 1; i < units.size(); ++i)
            if (units[i] == secondHalf)
                units[i] = units[i - 1];
        return units;
    }

    bool isInactive (uint32_t flags) { return (flags & EffectOverviewComponent::ItemInactive) != 0; }
}

// ---- Device state -------------------------------------------------------------------------------

TEST_F (EditorPageUpdatesTest, TheControlsShowOnlyWhileConnectedAndTheOverlayOtherwise)
{
    openShown ({ image ("STATES", { delay, chorus }) });
    const int cx = page->getWidth() / 2, cy = page->getHeight() / 2;
    // The names serve the failure messages only. The pointers stay in use through all the states
    // below, so the controls have to outlive each state change and may only be hidden or shown.
    const std::vector<std::pair<const char*, juce::Component*>> controls {
        { "patch list", &page->getPatchList() }, { "clipboard", &page->getClipboard() },
        { "strip", &page->getEffectStrip() }, { "full size", &page->getFullSizeButton() },
        { "ADD", &page->getAddButton() }, { "DELETE", &page->getDeleteButton() }, { "CLIP", &page->getClipButton() },
        { "SAVE", &page->getSaveButton() }, { "TAP", &page->getTapButton() }, { "TUNER", &page->getTunerButton() },
        { "pedals", &page->getPedalHolder() }, { "viewport", &page->getPedalViewport() },
        { "tempo", &page->getTempoLabel() }, { "number", &page->getPatchNumberLabel() },
        { "name", &page->getPatchNameLabel() }, { "processor", &page->getProcessorLabel() },
        { "level", &page->getLevelSlider() } };

    // Which states draw a notice over the empty page (the others draw nothing but the background).
    struct Case { DeviceState state; bool notice; };
    // Connected stands last on purpose: the controls have been hidden by the seven states before
    // it and must come back, which a check of the freshly opened page alone would not show.
    for (const Case c : { Case { DeviceState::Offline, true }, Case { DeviceState::Loading, true },
                          Case { DeviceState::UpgradingFx, false }, Case { DeviceState::Disconnected, true },
                          Case { DeviceState::Unloading, false }, Case { DeviceState::Error, true },
                          Case { DeviceState::AllInitializing, true }, Case { DeviceState::Connected, false } })
    {
        model.setState (c.state);
        // Handles the state change here and now, so that the checks below need no waiting.
        page->flushNotifications();
        const bool connected = c.state == DeviceState::Connected;
        const auto name = deviceStateName (c.state);
        for (const auto& [what, control] : controls)
            EXPECT_EQ (control->isVisible(), connected) << what << " in " << name;
        EXPECT_FALSE (page->getTuner().isVisible()) << name;

        const auto picture = snapshot();
        EXPECT_EQ (pixels::near (picture.getPixelAt (cx - 410, 24), EditorPageColours::panel), connected)
            << "the header panel in " << name;
        if (! connected)
        {
            // The area is 480 by 40 pixels, starts where the overlay puts its text and ends at the
            // middle of the page. One pixel unlike the background counts as a notice, so the
            // states without one must leave the area entirely plain.
            const juce::Rectangle<int> heading { DeviceStateOverlay::textLeft (page->getWidth()), cy - 40, 480, 40 };
            EXPECT_EQ (pixels::anyDiffers (picture, heading, Palette::pageBackground), c.notice) << "the notice in " << name;
        }
    }
}

TEST_F (EditorPageUpdatesTest, ADisconnectEndsTheTunerAndEmptiesTheHeaderStripAndPedals)
{
    open ({ image ("GONE", { delay, chorus }) });
    // The tuner is entered first because it takes the strip's place on the page. The disconnect
    // then has to undo that as well as empty the page.
    page->tunerStateChanged (TunerState::entered);
    page->flushNotifications();
    ASSERT_TRUE (page->getTuner().isVisible());

    model.Disconnect();
    page->flushNotifications();
    EXPECT_EQ (model.getState(), DeviceState::Disconnected);
    EXPECT_FALSE (page->getTuner().isVisible());
    // Hiding the tuner is not enough: it must also have been taken out of the page's component
    // tree.
    EXPECT_EQ (page->getTuner().getParentComponent(), nullptr);
    EXPECT_FALSE (page->getTunerButton().getToggleState());
    EXPECT_EQ (page->getEffectStrip().getNumItems(), 0);
    EXPECT_TRUE (page->getPedals().empty());
    EXPECT_EQ (page->getPatchNumberLabel().getText(), "");
    EXPECT_EQ (page->getPatchNameLabel().getText(), "---");
    EXPECT_EQ (page->getProcessorLabel().getText(), "Processor 0%");

    // Connected again: the strip is back in the tuner's place.
    ASSERT_TRUE (rig.connect());
    settle();
    EXPECT_TRUE (page->getEffectStrip().isVisible());
    EXPECT_FALSE (page->getTuner().isVisible());
}

// ---- Value changes ------------------------------------------------------------------------------

TEST_F (EditorPageUpdatesTest, EffectStatesAndTempoChangesReloadThePedalViewsAndOnlyTheTempoTheLabel)
{
    openShown ({ image ("RELOAD", { delay, chorus }) });
    // The knobs appear some time after the page opens. Without this wait, at (0) on the empty
    // records would throw.
    ASSERT_TRUE (settleUntil ([this] { return ! page->getPedals()[0]->getKnobRecords().empty(); }));
    // This reference, and the lambda that captures it, is used across both cases, so the test
    // relies on these two kinds of change reloading the existing views rather than replacing them.
    auto& view = *page->getPedals()[0];
    ASSERT_EQ (view.getKnobRecords().at (0).paramIndex, 0);
    // The first knob's value bar, 42 units wide from unit 16 of a 240-unit face: inked at 30 units
    // while the value passes 71 %.
    const auto barInkedAt30 = [&view]
    {
        // The probe sits at unit 46 across and 79 down the face, scaled to the real width of the
        // view. A value of 80 fills 33.6 of the 42 units and covers it; a value of 20 fills 8.4
        // and leaves it blank.
        const double scale = view.getWidth() / 240.0;
        const auto picture = view.createComponentSnapshot (view.getLocalBounds(), false);
        return pixels::near (picture.getPixelAt (int ((16 + 30) * scale), int (79 * scale)), EditorColours::darkInk, 12);
    };
    // A known text that differs from the tempo of the first case. EffectStates hands 133 to the
    // pedal views and must leave this label at 120; only the Tempo case may overwrite it.
    page->getTempoLabel().setText ("120 BPM", juce::dontSendNotification);

    // The two cases build on each other: the value goes up to 80 and then down to 20, so the bar
    // has to gain its ink and lose it again.
    struct Case { PatchChangeKind kind; uint32_t param; bool inked; uint16_t tempo; const char* tempoText; };
    for (const Case c : { Case { PatchChangeKind::EffectStates, 80, true, 133, "120 BPM" },
                          Case { PatchChangeKind::Tempo, 20, false, 141, "141 BPM" } })
    {
        // The model's copy changed without a word; the notification tells the page to look again.
        {
            // The inner block limits the lock to the write, so the page is notified and reloads
            // after the mutex has been released.
            const std::scoped_lock lock (model.patchMutex);
            model.getEditingPatch()->modules.at (0).params.at (0) = c.param;
        }
        model.tempo = c.tempo;
        // The view must still show the old value and the old bar here. Otherwise the checks after
        // the notification would pass without it having done anything.
        ASSERT_NE (view.getKnobRecords().at (0).value, c.param);
        ASSERT_NE (barInkedAt30(), c.inked);
        page->editingPatchValueChanged (uint32_t (c.kind));
        page->flushNotifications();
        EXPECT_EQ (view.getKnobRecords().at (0).value, c.param) << int (c.kind);
        EXPECT_EQ (barInkedAt30(), c.inked) << int (c.kind);
        // Read from the second view, whose effect was not touched, to show that the new tempo goes
        // beyond the view with the changed parameter.
        EXPECT_EQ (page->getPedals()[1]->getFaceState().tempo, c.tempo) << int (c.kind);
        EXPECT_EQ (page->getTempoLabel().getText(), c.tempoText) << int (c.kind);
    }
}

TEST_F (EditorPageUpdatesTest, ATempoTurnedOnThePedalShowsInTheHeaderAndThePedalViews)
{
    open ({ image ("TEMPO", { delay }) });
    // The stored value and the pushed message carry the same tempo, so the page ends at 97
    // whichever of the two the model takes it from.
    ASSERT_TRUE (rig.pedal.data.setGlobalValue (PatchWide::tempo, 97));
    rig.pedal.patches.pushValue (0, TN::patchWideUnit, PatchWide::tempo, 97);
    ASSERT_TRUE (settleUntil ([this] { return page->getTempoLabel().getText() == "97 BPM"; }));
    EXPECT_EQ (model.tempo.load(), 97);
    EXPECT_EQ (page->getPedals()[0]->getFaceState().tempo, 97u);
}

TEST_F (EditorPageUpdatesTest, ThePedalsPlacementFlagsRebuildTheStripAndTheProcessorLoad)
{
    // The limited effect in unit 1 may run while flag 10 is on (its bit of values[3] is set).
    open ({ image ("FLAGS", { delay, limited, drive }, { 0, 0, 0, 1u << 1 }) });
    // A load of 10 for each installed effect against a capacity of 100 makes one running effect
    // worth 10 %. Three running effects give 30 %, and 20 % remain once the limited one stops.
    for (auto* effect : model.installedEffects.snapshot())
        effect->write ([] (KfxEffectFields& f) { f.dspLoad = 10.0f; });
    model.dspCapacity = 100;

    const auto loadBarAt = [this] (int x)
    {
        // Positions along the bar count from 12 pixels right of the processor label. The bar has
        // no accessor used here, so its length is read from the picture.
        const int bx = page->getProcessorLabel().getRight() + 12;
        return snapshot().getPixelAt (bx + x, 78);
    };
    struct Case { uint32_t flag10; bool limitedInactive; const char* processor; };
    // The flag goes on, off and on again, so the limited effect has to return to the strip's
    // active items and to the load, not just drop out of them.
    for (const Case c : { Case { 1, false, "Processor 30%" }, Case { 0, true, "Processor 20%" },
                          Case { 1, false, "Processor 30%" } })
    {
        ASSERT_TRUE (rig.pedal.data.setGlobalValue (PatchWide::flag10, c.flag10));
        rig.pedal.patches.pushValue (0, TN::patchWideUnit, PatchWide::flag10, c.flag10);
        ASSERT_TRUE (settleUntil ([this, &c] { return page->getProcessorLabel().getText() == c.processor; }))
            << "flag 10 " << c.flag10 << ": " << page->getProcessorLabel().getText();
        const auto flags = stripFlags();
        ASSERT_EQ (flags.size(), 3u);
        EXPECT_FALSE (isInactive (flags[0]));
        EXPECT_EQ (isInactive (flags[1]), c.limitedInactive) << "flag 10 " << c.flag10;
        // An inactive item has a width of its own, so the flag change also moves the items to its
        // right. That is why the strip is checked for its layout as well as for its flags.
        EXPECT_EQ (page->getEffectStrip().itemWidth (1) == EffectOverviewComponent::inactiveWidth, c.limitedInactive);
        // The bar is 82 pixels for the whole capacity: 20 % ends at 16, 30 % at 24.
        EXPECT_TRUE (pixels::near (loadBarAt (10), EditorPageColours::processorUsed));
        // Pixel 20 lies between the two possible ends of the bar, 16 and 24, so it alone tells the
        // loads apart. Pixel 10 is used at both.
        EXPECT_TRUE (pixels::near (loadBarAt (20), c.limitedInactive ? EditorPageColours::processorFree
                                                                     : EditorPageColours::processorUsed)) << "flag 10 " << c.flag10;
    }
}

TEST_F (EditorPageUpdatesTest, AnEditBufferChangedOnThePedalRebuildsTheStripAndPedalViews)
{
    open ({ image ("BEFORE", { delay, chorus }) });
    // Puts the strip into a selection tool first, so that the rebuild has something to end. A
    // selection made on the old chain would not fit the new one.
    page->buttonClicked (&page->getClipButton());
    ASSERT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::SelectRange);

    // The patch keeps its name and only the chain differs. Its four units make three strip items,
    // because chorus and its secondHalf share one, while the pedal views still count four.
    rig.pedal.patches.setEditBuffer (image ("BEFORE", { drive, chorus, secondHalf, delay }));
    rig.pedal.patches.pushEditBufferChange (0);
    ASSERT_TRUE (settleUntil ([this] { return page->getEffectStrip().getNumItems() == 3; }));
    EXPECT_EQ (pedalViewIds(), (std::vector<uint32_t> { drive, chorus, chorus, delay }));
    EXPECT_NE (page->getEffectStrip().getItem (1)->flags & EffectOverviewComponent::ItemWide, 0u);
    EXPECT_FALSE (page->getClipButton().getToggleState()) << "the rebuild ends the tool";
    EXPECT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::Normal);
}

// Kinds 6 and 11 close the Effect Type List even when its unit is still in the patch.
TEST_F (EditorPageUpdatesTest, FlagAndReloadChangesCloseTheEffectTypeList)
{
    open ({ image ("CLOSE", { delay, chorus, drive }) });
    for (const auto kind : { PatchChangeKind::GlobalFlags, PatchChangeKind::PatchReloaded })
    {
        openEffectTypeList (0);
        page->editingPatchValueChanged (uint32_t (kind));
        page->flushNotifications();
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return page->getEffectTypeList() == nullptr; }))
            << "kind " << int (kind);
        // The list and its window go at different moments. The next round opens the list again, so
        // the old window must be gone before findDialogWindow can be relied on there.
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }));
        EXPECT_EQ (page->getEffectStrip().getNumItems(), 3) << "and the page is rebuilt";
    }
}

TEST_F (EditorPageUpdatesTest, APatchSelectedOnThePedalSelectsItsRowAndShowsItAndClosesTheEffectTypeList)
{
    open ({ image ("FIRST", { delay, chorus }), image ("SECOND", { drive }), image ("THIRD", { chorus, secondHalf, drive }) });
    openEffectTypeList (0); // unit 0 is in every patch: only the selection closes the list

    rig.pedal.patches.pushSelection (2);
    ASSERT_TRUE (settleUntil ([this] { return page->getPatchNameLabel().getText() == "THIRD"; }))
        << page->getPatchNameLabel().getText();
    EXPECT_EQ (page->getPatchList().getLastSelectedRow(), 2);
    EXPECT_TRUE (page->getPatchList().isRowSelected (2));
    // An absent patch number is compared as "?", so the expectation fails with a readable text
    // instead of the optional being read while empty.
    EXPECT_EQ (page->getPatchNumberLabel().getText(), juce::String (PatchTableReads::patchNumberText (model, 2).value_or ("?")));
    EXPECT_EQ (pedalViewIds(), (std::vector<uint32_t> { chorus, chorus, drive }));
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([this] { return page->getEffectTypeList() == nullptr; }));
}

TEST_F (EditorPageUpdatesTest, ANameCharacterChangedOnThePedalShowsInTheHeader)
{
    open ({ image ("NAME", { delay }) });
    auto buffer = rig.pedal.patches.getEditBuffer();
    // Character positions count from 0, so position 1 turns NAME into NOME. The same change is
    // written to the edit buffer and pushed as a value, which keeps the pedal's data and its
    // message in step.
    ASSERT_TRUE (PedalImageEdits::setNameCharacter (buffer, 1, 'O'));
    rig.pedal.patches.setEditBuffer (buffer);
    rig.pedal.patches.pushValue (0, TN::nameUnit, 1, 'O');
    ASSERT_TRUE (settleUntil ([this] { return page->getPatchNameLabel().getText().startsWith ("NOME"); }))
        << page->getPatchNameLabel().getText();
    // The wait looks only at the first four letters. This compares the whole label with the name
    // in the model, including whatever follows them.
    EXPECT_EQ (page->getPatchNameLabel().getText(), juce::String (model.copyEditingPatch()->name));
}

TEST_F (EditorPageUpdatesTest, AStoredPatchRenamesTheHeaderOnlyWhenItIsTheSelectedRow)
{
    open ({ image ("ONE", { delay }), image ("TWO", { chorus }) });
    ASSERT_EQ (page->getPatchList().getLastSelectedRow(), 0);
    // Forgets the notifications from opening the page, so that the count of 2 awaited further down
    // covers just the two patch dumps of this test.
    rig.listener.clear();

    rig.pedal.patches.setPatch (0, image ("STORED1", { delay }));
    rig.pedal.patches.pushPatchDump (0);
    ASSERT_TRUE (settleUntil ([this] { return page->getPatchNameLabel().getText() == "STORED1"; }))
        << page->getPatchNameLabel().getText();

    // Another patch stored on the pedal: the header keeps the selected row's name.
    rig.pedal.patches.setPatch (1, image ("STORED2", { chorus }));
    rig.pedal.patches.pushPatchDump (1);
    // The second dump must leave the header alone, so there is no change on the page to wait for.
    // The list notification shows that the dump has been handled, and settling then gives a wrong
    // rename the time to appear.
    ASSERT_TRUE (rig.listener.waitFor ("patchListChanged", testing_support::ampleWaitMs, 2));
    settle();
    EXPECT_EQ (PatchTableReads::copyPatch (model, 1)->name, "STORED2");
    EXPECT_EQ (page->getPatchNameLabel().getText(), "STORED1");
}

// ---- Settling unsaved edits before a clip goes in -----------------------------------------------

namespace
{
    // Shares the starting point of the two tests below: one clip in the clipboard and a level of
    // 77 in the edit buffer, while the stored patch still has 50. The order of the save and the
    // clip is later read from the messages the pedal received.
    class ClipInsertionTest : public EditorPageUpdatesTest
    {
    protected:
        // A patch with a clip of its drive in the clipboard, and a level turned on the page that the
        // pedal's stored patch does not have.
        void openWithClipAndEdits()
        {
            open ({ image ("EDITED", { delay, chorus, drive }, { 0, 0, 0, 0, 0, 0, 0, 50 }), image ("OTHER", { chorus }) });
            // The range is in strip places and its end is exclusive: 2 to 3 takes the drive alone.
            // Making a clip must not count as an edit, which the check for unsaved changes
            // confirms before the level is turned.
            page->clipRangeSelected (2, 3);
            ASSERT_TRUE (settleUntil ([this] { return page->getClipboard().getNumRows() == 1; }));
            ASSERT_FALSE (model.hasUnsavedChanges());

            page->getLevelSlider().setValue (77.0, juce::sendNotificationSync);
            // Both sides are awaited: the model has to know of the edit, and the pedal's edit
            // buffer has to hold it. The stored patch must not have it yet, or the later save
            // could not be told from no save.
            ASSERT_TRUE (settleUntil ([this] {
                return model.hasUnsavedChanges() && PedalImageEdits::value (rig.pedal.patches.getEditBuffer(), 7) == 77u;
            }));
            ASSERT_EQ (storedLevel(), 50u);
            // Taken last, so that the messages of loading and of the level change stay out of what
            // firstSince searches.
            sentBefore = receivedCount();
        }

        std::optional<uint32_t> storedLevel() const { return PedalImageEdits::value (*rig.pedal.patches.getPatch (0), 7); }

        // Where the first message of the template arrived since openWithClipAndEdits; -1 when none did.
        long firstSince (int templateNumber) const
        {
            const auto messages = rig.pedal.pedal.getReceivedMessages();
            // The result is a position in the full message list, not one relative to sentBefore.
            // Results for different templates can therefore be compared directly to see which
            // message came first.
            for (size_t i = sentBefore; i < messages.size(); ++i)
                if (testing_support::templateOf (messages[i], { templateNumber }) == templateNumber)
                    return long (i);
            return -1;
        }

        // The edit buffer expected once the clip is in. A drop at -1 puts it in front of the first
        // effect, so the clipped drive now stands at both ends.
        const std::vector<uint32_t> inserted { drive, delay, chorus, drive };
        size_t sentBefore = 0;
    };
}

TEST_F (ClipInsertionTest, WithAutoSaveTheEditsAreSavedWithoutAskingBeforeTheClipGoesIn)
{
    openWithClipAndEdits();
    model.autoSave = true;
    // A dialog is looked for right after the drop and again once the clip has arrived, so one that
    // opens late is noticed too.
    page->clipDropped (-1);
    EXPECT_EQ (findDialogWindow(), nullptr) << "nothing asks";
    ASSERT_TRUE (settleUntil ([this] { return editBufferIds() == inserted; }));
    EXPECT_EQ (findDialogWindow(), nullptr);

    EXPECT_EQ (storedLevel(), 77u) << "the edit buffer was saved into the editing patch's place";
    EXPECT_EQ (rig.pedal.patches.getSelected(), 0u);
    const auto save = firstSince (SysExTemplate::PatchSave);
    const auto clip = firstSince (SysExTemplate::PatchData);
    ASSERT_GE (save, 0);
    ASSERT_GE (clip, 0);
    EXPECT_LT (save, clip) << "saved before the clip was sent";
    // The stored patch has the new level but still the old chain. The save took the edit buffer as
    // it was before the clip, and the clip itself stays an unsaved edit.
    EXPECT_EQ (unitIds (*rig.pedal.patches.getPatch (0)), (std::vector<uint32_t> { delay, chorus, drive }));
    EXPECT_EQ (PedalImageEdits::value (*rig.pedal.patches.getPatch (1), 7), 0u) << "no other place";
}

TEST_F (ClipInsertionTest, WithoutAutoSaveSaveChangesAsksAndOnlyAnAgreedSaveLetsTheClipIn)
{
    openWithClipAndEdits();
    // Gives null both when no dialog is open and when the open one has other content, so the
    // ASSERT after each call covers the two cases.
    const auto askedDialog = []
    {
        auto* window = findDialogWindow();
        return window != nullptr ? dynamic_cast<SavePatchDialogComponent*> (window->getContentComponent()) : nullptr;
    };

    // Refused: nothing is saved and nothing goes in.
    page->clipDropped (-1);
    auto* dialog = askedDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (findDialogWindow()->getName(), "Save Changes");
    // Nothing is expected to happen, so there is no condition to wait for. Settling lets a message
    // sent by mistake reach the pedal before its absence is checked. The same goes for the settle
    // after the cancel.
    settle();
    EXPECT_EQ (firstSince (SysExTemplate::PatchSave), -1) << "nothing is sent while the dialog asks";
    EXPECT_EQ (firstSince (SysExTemplate::PatchData), -1);
    dialog->getCancelButton().triggerClick();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }));
    settle();
    EXPECT_EQ (firstSince (SysExTemplate::PatchSave), -1);
    EXPECT_EQ (firstSince (SysExTemplate::PatchData), -1);
    EXPECT_EQ (editBufferIds(), (std::vector<uint32_t> { delay, chorus, drive }));
    EXPECT_EQ (storedLevel(), 50u);

    // Agreed: saved into the place the dialog shows (the editing patch's), then the clip goes in.
    page->clipDropped (-1);
    // The pointer from the first round belongs to a window that has closed, so the dialog is
    // looked up anew. sentBefore can stay as it is, because the refused drop sent neither a save
    // nor a clip.
    dialog = askedDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTargetIndex(), 0);
    dialog->getOkButton().triggerClick();
    ASSERT_TRUE (settleUntil ([this] { return editBufferIds() == inserted; }));
    EXPECT_EQ (storedLevel(), 77u);
    const auto save = firstSince (SysExTemplate::PatchSave);
    ASSERT_GE (save, 0);
    // If no clip had been sent, firstSince would give -1 and this comparison would fail, as save
    // is at least 0. It needs no separate check.
    EXPECT_LT (save, firstSince (SysExTemplate::PatchData)) << "saved before the clip was sent";
}

// ---- Chain edits from the strip -----------------------------------------------------------------

TEST_F (EditorPageUpdatesTest, AddAndDeleteBehindATwoUnitEffectSendTheUnitOfThePlaceChosen)
{
    openShown ({ image ("TOOLS", { delay, chorus, secondHalf, drive }) });
    auto& strip = page->getEffectStrip();
    ASSERT_EQ (strip.getNumItems(), 3);

    // ADD at the gap after the second effect (the two-unit chorus): a new unit 3.
    page->buttonClicked (&page->getAddButton());
    ASSERT_EQ (strip.getMode(), EffectOverviewComponent::InsertPoint);
    auto sent = receivedCount();
    // The left edge plus the width of item 1 is the gap behind the chorus. The place there is 2 on
    // the strip but unit 3 on the pedal: one unit of delay and two of chorus come before it.
    clickStrip (strip.itemLeft (1) + strip.itemWidth (1));
    ASSERT_TRUE (settleUntil ([&strip] { return strip.getNumItems() == 4; }));
    EXPECT_EQ (chainEditsSince (sent), (std::vector<std::array<uint32_t, 2>> { { PatchWide::addEffect, 3 } }));
    // The added unit has effect id 0, the empty effect, which the strip shows as bypassed.
    EXPECT_EQ (editBufferIds(), (std::vector<uint32_t> { delay, chorus, secondHalf, 0, drive }));
    EXPECT_NE (strip.getItem (2)->flags & EffectOverviewComponent::ItemBypass, 0u);
    EXPECT_FALSE (page->getAddButton().getToggleState());
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::Normal);

    // DELETE of the third effect (the empty one, in unit 3).
    page->buttonClicked (&page->getDeleteButton());
    // This tool picks an effect rather than a gap, so the click below aims at the middle of the
    // item, away from its edges.
    ASSERT_EQ (strip.getMode(), EffectOverviewComponent::PickEffect);
    sent = receivedCount();
    clickStrip (strip.itemLeft (2) + strip.itemWidth (2) / 2);
    ASSERT_TRUE (settleUntil ([&strip] { return strip.getNumItems() == 3; }));
    EXPECT_EQ (chainEditsSince (sent), (std::vector<std::array<uint32_t, 2>> { { PatchWide::deleteEffect, 3 } }));
    EXPECT_EQ (editBufferIds(), (std::vector<uint32_t> { delay, chorus, secondHalf, drive }));
    EXPECT_EQ (pedalViewIds(), (std::vector<uint32_t> { delay, chorus, chorus, drive }));
    EXPECT_FALSE (page->getDeleteButton().getToggleState());
}

TEST_F (EditorPageUpdatesTest, ADraggedEffectMovesFromAndToTheUnitsOfItsPlaces)
{
    openShown ({ image ("MOVE", { delay, chorus, secondHalf, drive }) });
    auto& strip = page->getEffectStrip();

    // Each drag takes an effect to the front or the end of the strip; the pedal is told the unit it
    // goes to (x 128) plus the unit it comes from.
    struct Case { int from; bool toEnd; uint32_t value; std::vector<uint32_t> units; };
    // The cases run in sequence, each from the chain the one before it left. In the last, the
    // drive is item 1 but starts at unit 2, behind the two-unit chorus, and goes to unit 3, so the
    // value is 3 * 128 + 2 = 386.
    for (const auto& c : { Case { 2, false, 0 * 128 + 3, { drive, delay, chorus, secondHalf } },
                           Case { 2, false, 0 * 128 + 2, { chorus, secondHalf, drive, delay } },
                           Case { 1, true, 3 * 128 + 2, { chorus, secondHalf, delay, drive } } })
    {
        const auto sent = receivedCount();
        const int x = strip.itemLeft (c.from) + 10;
        const int end = c.toEnd ? strip.getWidth() - 1 : 0;
        // The halfway point gives the strip a drag event on the way, so the effect does not jump
        // from the press to the edge in a single one.
        dragOnStrip (x, { { (x + end) / 2, 28 }, { end, 28 } });
        ASSERT_TRUE (settleUntil ([this, &c] { return editBufferIds() == c.units; }))
            << "from " << c.from << ": " << ::testing::PrintToString (editBufferIds());
        EXPECT_EQ (chainEditsSince (sent), (std::vector<std::array<uint32_t, 2>> { { PatchWide::moveEffect, c.value } }));
        // The pedal's chain changes before the page has necessarily caught up. The next drag reads
        // item positions from the strip, so the page has to show the new order first.
        ASSERT_TRUE (settleUntil ([this, &c] { return pedalViewIds() == viewIdsOf (c.units); }))
            << ::testing::PrintToString (pedalViewIds());
    }

    // A drag taken far below the strip puts the effect back and sends nothing.
    const auto sent = receivedCount();
    const int x = strip.itemLeft (0) + 10;
    dragOnStrip (x, { { x + 40, 28 }, { x + 40, 56 + 60 } });
    settle();
    EXPECT_TRUE (chainEditsSince (sent).empty());
}

TEST_F (EditorPageUpdatesTest, ADraggedEffectLandsOnThePedalWhereTheStripShowedItWhenDropped)
{
    openShown ({ image ("DROP", { drive, chorus, secondHalf, delay, 0 }) });
    auto& strip = page->getEffectStrip();

    // The units of each effect of the pedal's chain, in order.
    const auto effectsOnPedal = [this]
    {
        // Turns { drive, chorus, secondHalf, delay, 0 } into four groups, the second with two
        // units. The check for an empty list lets a leading secondHalf open a group of its own,
        // since back() needs an element.
        std::vector<std::vector<uint32_t>> effects;
        for (const auto id : editBufferIds())
            if (id == secondHalf && ! effects.empty())
                effects.back().push_back (id);
            else
                effects.push_back ({ id });
        return effects;
    };

    // Each drag starts from the chain the one before it left and is let go as soon as the strip
    // shows the effect at place `to`. The pedal is told the unit the effect at that place starts at
    // on the chain before the move (x 128) plus the unit the dragged one starts at.
    struct Case { const char* what; int from, to; uint32_t value; std::vector<uint32_t> units; };
    // The order of the rows matters: adding, removing or swapping one changes the starting chain
    // of those after it. In the second row the chain is chorus, secondHalf, drive, delay, 0; the
    // effect at place 1 starts at unit 2, so the value is 2 * 128 + 0 = 256.
    const Case cases[] = {
        { "one unit right, past a two-unit effect", 0, 1, 1 * 128 + 0, { chorus, secondHalf, drive, delay, 0 } },
        { "a two-unit effect one place right", 0, 1, 2 * 128 + 0, { drive, chorus, secondHalf, delay, 0 } },
        { "a two-unit effect right, not to the end", 1, 2, 3 * 128 + 1, { drive, delay, chorus, secondHalf, 0 } },
        { "one unit left to the front, past a two-unit effect", 3, 0, 0 * 128 + 4, { 0, drive, delay, chorus, secondHalf } },
        { "a two-unit effect left", 3, 1, 1 * 128 + 3, { 0, chorus, secondHalf, drive, delay } },
        { "one unit to the end, past a two-unit effect", 0, 3, 4 * 128 + 0, { chorus, secondHalf, drive, delay, 0 } },
        { "a two-unit effect to the end", 0, 3, 4 * 128 + 0, { drive, delay, 0, chorus, secondHalf } },
        { "one unit two places right", 0, 2, 2 * 128 + 0, { delay, 0, drive, chorus, secondHalf } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto unitsBefore = editBufferIds();
        const auto before = effectsOnPedal();
        ASSERT_EQ (strip.getNumItems(), int (before.size()));
        const auto sent = receivedCount();
        // The slot number stays with the effect while the drag reorders the strip, so it finds the
        // effect at its new index. It counts from 1 in the order before the drag, hence the - 1
        // when it indexes the groups below.
        const int dragged = strip.getItem (c.from)->slotNumber;

        // Pressed inside the effect, then dragged a few pixels at a time toward its new place.
        const int x = strip.itemLeft (c.from) + 10;
        const int step = c.to > c.from ? 3 : -3;
        strip.mouseMove (mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
        strip.mouseDown (mouseEvent (strip, { x, 28 }, { x, 28 }, false));
        juce::Point<int> at { x, 28 };
        // Stops at the first step that shows the effect in its new place, as dragging on could
        // carry it past. The bounds on at.x end the loop at the strip's edge, so a place never
        // reached fails the next ASSERT instead of looping forever.
        while (strip.indexOfSlot (dragged) != c.to && at.x >= 0 && at.x < strip.getWidth())
        {
            at.x += step;
            strip.mouseDrag (mouseEvent (strip, at, { x, 28 }, true));
        }
        ASSERT_EQ (strip.indexOfSlot (dragged), c.to);

        // What the strip shows as the user lets go.
        std::vector<uint32_t> shown;
        // Translates the strip's current order back into units through the groups taken before the
        // drag. Comparing it before the release tells a wrong preview from a wrong move on the
        // pedal.
        for (int i = 0; i < strip.getNumItems(); ++i)
            for (const auto id : before[size_t (strip.getItem (i)->slotNumber - 1)])
                shown.push_back (id);
        ASSERT_EQ (shown, c.units);
        // Released at the point of the last drag event, so the release itself adds no movement to
        // what was just compared.
        strip.mouseUp (mouseEvent (strip, at, { x, 28 }, true, {}));

        // Until the pedal's chain has changed and the page shows it.
        ASSERT_TRUE (settleUntil ([this, &unitsBefore]
        {
            // Before the move arrives, pedal and page already agree on the old chain, so their
            // agreement alone would end the wait at once. The chain must also differ from the one
            // noted at the start.
            const auto units = editBufferIds();
            return units != unitsBefore && pedalViewIds() == viewIdsOf (units);
        }));
        EXPECT_EQ (editBufferIds(), c.units);
        EXPECT_EQ (chainEditsSince (sent), (std::vector<std::array<uint32_t, 2>> { { PatchWide::moveEffect, c.value } }));
    }
}
