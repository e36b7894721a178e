/*
 * Drives the editor page against a simulated pedal and checks both what the page shows and what
 * the model and the pedal hold afterwards. Each fixture test opens the page on patch images it
 * builds itself; the parameterized test at the end uses the content of a simulated pedal model
 * instead. User actions go in through the page's own handlers, become model jobs and pedal
 * messages, and come back as notices that the page applies when flushed. Work that passes through
 * a job or a posted message therefore needs settle() or a wait on the message loop before its
 * result is checked.
 */
#include "device/ClipFile.h"
#include "EditorPageRig.h"
#include "EditorTestHelpers.h"
#include "guisupport/DialogWindows.h"
#include "guisupport/WindowOnScreen.h"
#include "support/ContentRig.h"
#include "ui/TNDialogComponent.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

namespace
{
    using testing_support::runMessageLoopUntil;
    using editor_tests::chorus;
    using editor_tests::delay;
    using editor_tests::drive;
    using editor_tests::image;

    class EditorPageTest : public editor_tests::EditorPageFixture
    {
    protected:
        // Bounds are relative to each view's parent component, in chain order, so they show the
        // layout inside the pedal area and not positions on the page. They are copied, so a list
        // taken before a new layout keeps the old values.
        std::vector<juce::Rectangle<int>> pedalBounds()
        {
            std::vector<juce::Rectangle<int>> bounds;
            for (const auto& p : page->getPedals())
                bounds.push_back (p->getBounds());
            return bounds;
        }
    };
}

TEST_F (EditorPageTest, ThreeViewsInA1200PixelPageAreFullSizeAndCentred)
{
    open ({ image ("THREE", { delay, chorus, drive }) }, 1200);
    const auto bounds = pedalBounds();
    ASSERT_EQ (bounds.size(), 3u);
    // Three views 244 wide with gaps of 16 take 3 * 244 + 2 * 16 = 764 pixels, and (1200 - 764) /
    // 2 = 218 is left on either side.
    EXPECT_EQ (bounds[0], juce::Rectangle<int> (218, 0, 244, 268));
    // The step from one view to the next is the width plus the gap: 244 + 16 = 260.
    EXPECT_EQ (bounds[1].getX(), 218 + 260);
    EXPECT_TRUE (page->getPatchList().isVisible()) << "connected: the controls show";
}

TEST_F (EditorPageTest, SixViewsShrinkToThePageOrScrollAtFullSize)
{
    open ({ image ("SIX", { delay, chorus, drive, delay, chorus, drive }) }, 1000);
    auto bounds = pedalBounds();
    ASSERT_EQ (bounds.size(), 6u);
    // Six views of 150 with five gaps of 16 take 980 pixels, which with a margin of 10 at both
    // ends is exactly the page width of 1000.
    EXPECT_EQ (bounds[0], juce::Rectangle<int> (10, 0, 150, 165));

    // triggerClick() only posts the click, so the new layout exists after the message loop has
    // run.
    page->getFullSizeButton().triggerClick();
    runMessageLoopUntil ([this] { return page->getPedalHolder().getWidth() == 1480; });
    bounds = pedalBounds();
    // Six views of 230, five gaps of 16 and two margins of 10 make 1380 + 80 + 20 = 1480, wider
    // than the page of 1000, so the holder has to scroll. The check repeats the wait's condition
    // so that a wait that ran out reports the width it found.
    EXPECT_EQ (page->getPedalHolder().getWidth(), 1480);
    EXPECT_EQ (bounds[0], juce::Rectangle<int> (10, 0, 230, 253));
    EXPECT_EQ (bounds[1].getX() - bounds[0].getX(), 246);
}

TEST_F (EditorPageTest, AOneSlotAndATwoSlotModuleGiveTwoItemsAndThreeViews)
{
    // The id 1 is the second unit of the chorus before it, so three units make two effects.
    open ({ image ("TWO", { delay, chorus, 1 }) });
    auto& strip = page->getEffectStrip();
    ASSERT_EQ (strip.getNumItems(), 2);
    // Slot numbers count units from 1: the delay takes slot 1, so the wide item starts at slot 2.
    EXPECT_EQ (strip.getItem (1)->slotNumber, 2);
    EXPECT_NE (strip.getItem (1)->flags & EffectOverviewComponent::ItemWide, 0u);
    const auto& pedals = page->getPedals();
    ASSERT_EQ (pedals.size(), 3u);
    EXPECT_EQ (pedals[1]->getPart(), 1);
    EXPECT_EQ (pedals[2]->getPart(), 2);
    // Unit index and effect index part ways behind a two-unit effect: the last view is unit 2 of
    // the chain but still belongs to effect 1, counted from 0. Code that takes one for the other
    // works only while every effect has a single unit.
    EXPECT_EQ (pedals[2]->getUnitIndex(), 2);
    EXPECT_EQ (pedals[2]->getEffectIndex(), 1);
}

TEST_F (EditorPageTest, AnOverflowingModuleIsInactiveAndItsLoadIsNotCounted)
{
    // The second patch value has bit 1 set, and the effect at index 1, the chorus, is the one
    // expected to be inactive.
    open ({ image ("INACT", { delay, chorus }, { 0, 1u << 1 }) });
    // Every installed effect gets the same load, so the total tells how many effects were counted:
    // 10% for the delay alone, 20% if the chorus were included.
    for (auto* effect : model.installedEffects.snapshot())
        effect->write ([] (KfxEffectFields& f) { f.dspLoad = 10.0f; });
    model.dspCapacity = 100;
    // Loads and capacity are written straight into the model, so the page has to be rebuilt to
    // read them.
    page->rebuildFromEditingPatch();
    auto& strip = page->getEffectStrip();
    ASSERT_EQ (strip.getNumItems(), 2);
    EXPECT_NE (strip.getItem (1)->flags & EffectOverviewComponent::ItemInactive, 0u);
    EXPECT_EQ (strip.itemWidth (1), EffectOverviewComponent::inactiveWidth);
    EXPECT_FLOAT_EQ (page->getProcessorLoad(), 0.1f);
    EXPECT_EQ (page->getProcessorLabel().getText(), "Processor 10%");

    // With no capacity there is nothing to divide by; the label must still show a number.
    model.dspCapacity = 0;
    page->rebuildFromEditingPatch();
    EXPECT_EQ (page->getProcessorLabel().getText(), "Processor 0%");

    // A load that is not a finite number counts as none.
    model.dspCapacity = 100;
    // The delay, the only active effect, now has the load that is no number. The chorus keeps 10
    // but is inactive, so the sum is 0. Without the check the NaN would pass through the sum into
    // both the load and the label.
    for (auto* effect : model.installedEffects.snapshot())
        effect->write ([] (KfxEffectFields& f) { f.dspLoad = f.effectId == delay ? std::numeric_limits<float>::quiet_NaN() : 10.0f; });
    page->rebuildFromEditingPatch();
    EXPECT_EQ (page->getProcessorLabel().getText(), "Processor 0%");
    EXPECT_FLOAT_EQ (page->getProcessorLoad(), 0.0f);
}

TEST_F (EditorPageTest, TapSendsTheTempoOfItsIntervalWithinItsRange)
{
    open ({ image ("TAP", { delay }) });
    double now = 1000.0;
    // The page reads this clock, in milliseconds, in place of the real one, so the intervals are
    // exact and the test need not wait. The lambda refers to the local variable, so advancing it
    // moves the page's time.
    page->setTapClock ([&now] { return now; });
    model.tempo = 100;
    page->buttonClicked (&page->getTapButton());
    EXPECT_EQ (model.tempo.load(), 100) << "the first press only records its time";
    now += 500.0;
    page->buttonClicked (&page->getTapButton());
    // 60000 ms / 500 ms = 120 BPM.
    EXPECT_EQ (model.tempo.load(), 120);
    now += 200.0;
    page->buttonClicked (&page->getTapButton()); // 300 BPM: ignored
    EXPECT_EQ (model.tempo.load(), 120);
    // 2000 ms after the previous press, which was itself ignored, gives 60000 / 2000 = 30 BPM.
    now += 2000.0;
    page->buttonClicked (&page->getTapButton()); // 30 BPM: ignored
    EXPECT_EQ (model.tempo.load(), 120);
    EXPECT_EQ (page->getTempoLabel().getText(), "120 BPM");
}

TEST_F (EditorPageTest, TheTempoEditorRoundsShowsAndTruncatesSends)
{
    open ({ image ("TEMPO", { delay }) });
    auto& label = page->getTempoLabel();
    model.tempo = 100;
    struct Case { const char* typed; const char* shown; uint16_t tempo; };
    // The cases run in order on the same label and each starts from the tempo the one before left.
    // 300 is out of range and leaves 130 in place. 130.6 is shown rounded as 131 but sent
    // truncated as 130. The last case follows from that: the refused text is replaced by the
    // model's 130, not by the 131 that was on the label.
    for (const Case c : { Case { "130", "130 BPM", 130 }, Case { "300", "130 BPM", 130 }, Case { "130.6", "131 BPM", 130 },
                          Case { "abc", "130 BPM", 130 } })
    {
        // The synchronous notification makes the page handle the text before setText() returns, as
        // if the user had just finished typing, so the label can be checked on the next line.
        label.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), c.shown) << c.typed;
        EXPECT_EQ (model.tempo.load(), c.tempo) << c.typed;
    }
}

TEST_F (EditorPageTest, ClipCutsTheRangeIntoANumberedFileAndAClipboardRow)
{
    open ({ image ("CUT", { delay, chorus, drive }) });
    // The end of the range is exclusive: 1 to 3 takes the chorus and the drive, hence the usage of
    // 2 below.
    page->clipRangeSelected (1, 3);
    // The row appears only after the clip has been made and the page has applied the notice of it,
    // so each pass of the wait flushes the notices first.
    ASSERT_TRUE (runMessageLoopUntil ([this] { page->flushNotifications(); return page->getClipboard().getNumRows() == 1; }));
    auto& clipboard = page->getClipboard();
    EXPECT_TRUE (clipboard.getSelectedFilename().startsWith ("Clip 1_")) << clipboard.getSelectedFilename();
    EXPECT_TRUE (clipboard.getSelectedFilename().endsWith (".kpcd"));
    EXPECT_EQ (clipboard.getSelectedName(), "Clip 1");
    EXPECT_EQ (clipboard.getSelectedUsage(), 2);
    EXPECT_EQ (clipboard.getClickedRow(), 0);

    // A second clipboard on the same folder can know the row only from disk, so this proves that
    // the index was saved and not just shown.
    ClipboardComponent reread (model, clips.getFile());
    ASSERT_EQ (reread.getNumRows(), 1) << "Clips.db holds the row";
    EXPECT_EQ (reread.getIndex().getChild (0)["filename"].toString(), clipboard.getSelectedFilename());
}

TEST_F (EditorPageTest, ClipOnlyEndsWithChangesOtherThanAPatchDump)
{
    open ({ image ("TOOLS", { delay, chorus }) });
    page->buttonClicked (&page->getClipButton());
    ASSERT_TRUE (page->getClipButton().getToggleState());
    EXPECT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::SelectRange);

    // Called directly, as the model would on a change. A dump of the patch must not end the tool,
    // since dumps also arrive without the user having changed anything; a changed level does end
    // it.
    page->editingPatchValueChanged (uint32_t (PatchChangeKind::PatchDumped));
    page->flushNotifications();
    EXPECT_TRUE (page->getClipButton().getToggleState());

    page->editingPatchValueChanged (uint32_t (PatchChangeKind::Level));
    page->flushNotifications();
    EXPECT_FALSE (page->getClipButton().getToggleState());
    EXPECT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::Normal);

    // DELETE twice is back to Normal; ADD while DELETE is on switches straight to ADD.
    page->buttonClicked (&page->getDeleteButton());
    page->buttonClicked (&page->getDeleteButton());
    EXPECT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::Normal);
    page->buttonClicked (&page->getDeleteButton());
    page->buttonClicked (&page->getAddButton());
    EXPECT_FALSE (page->getDeleteButton().getToggleState());
    EXPECT_TRUE (page->getAddButton().getToggleState());
}

TEST_F (EditorPageTest, TheTunerReplacesTheStripAndEveryButtonThenOnlyLeavesIt)
{
    open ({ image ("TUNE", { delay }) });
    // The tuner state is reported to the page directly, with no pedal involved; the page switches
    // its views when the notice is flushed.
    page->tunerStateChanged (TunerState::entered);
    page->flushNotifications();
    EXPECT_TRUE (page->getTuner().isVisible());
    EXPECT_FALSE (page->getEffectStrip().isVisible());
    EXPECT_TRUE (page->getTunerButton().getToggleState());

    // While the tuner shows, a press on SAVE must not do its usual work, which would open a modal
    // dialog.
    page->buttonClicked (&page->getSaveButton());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no save dialog";

    page->tunerStateChanged (TunerState::left);
    page->flushNotifications();
    EXPECT_FALSE (page->getTuner().isVisible());
    EXPECT_TRUE (page->getEffectStrip().isVisible());
    EXPECT_FALSE (page->getTunerButton().getToggleState());
}

TEST_F (EditorPageTest, TheEffectTypeListClosesWhenItsUnitLeavesThePatch)
{
    open ({ image ("TYPE", { delay, chorus, drive }) });
    // The click is posted and the list opens later, hence the wait. The view stays marked as
    // selected while its list is open.
    page->getPedals()[2]->getTypeButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getEffectTypeList() != nullptr; }));
    EXPECT_TRUE (page->getPedals()[2]->selected.load());

    // The unit is deleted on the pedal, which reports the chain without it.
    std::promise<bool> deleted;
    // The promise is captured by reference and so has to live until the model calls back. The wait
    // below blocks this thread without running the message loop, so the callback must not depend
    // on that loop.
    model.DeleteEffect (2, [&deleted] (bool ok) { deleted.set_value (ok); });
    auto result = deleted.get_future();
    ASSERT_EQ (result.wait_for (testing_support::ampleWait), std::future_status::ready);
    EXPECT_TRUE (result.get());
    // The model's chain is already without the unit when the callback has run; the page follows
    // only when it applies its notices, which is why the list needs a wait of its own.
    EXPECT_EQ (model.copyEditingPatch()->effectIds, (std::vector<uint32_t> { delay, chorus }));
    ASSERT_TRUE (runMessageLoopUntil ([this] { page->flushNotifications(); return page->getEffectTypeList() == nullptr; }));
}

TEST_F (EditorPageTest, ATruncatedClipDroppedOnTheStripSendsNothing)
{
    open ({ image ("DROP", { delay, chorus }) });
    ClipRecord clip;
    clip.name = "Short";
    clip.entries.emplace_back (24);
    clip.effectIds = { drive };
    const auto file = clips.getChildFile ("Short_1.kpcd");
    ASSERT_EQ (model.writeClipFile (file, clip), file);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The file is valid until its last two bytes are cut off, so the missing end is the one thing
    // that can stop the insert.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() - 2));
    // Adding the file also selects its row, and the selected clip is the one a drop inserts:
    // clipDropped() gets only the position.
    ASSERT_TRUE (page->getClipboard().addClipFile (file));

    const auto sent = rig.pedal.pedal.getReceivedMessages().size();
    page->clipDropped (-1);
    // Without settling, a message still waiting in a job would be missed and the counts would
    // match for the wrong reason.
    settle();
    EXPECT_EQ (rig.pedal.pedal.getReceivedMessages().size(), sent);
}

TEST_F (EditorPageTest, ThePedalsEchoOfAKnobTurnedHereDoesNotEndTheTurn)
{
    // Given to the pedal before the page opens, so that the items are there when it is asked for
    // them.
    rig.pedal.data.setDisplayItems (0, { { 2, 1, "Time", -1 }, { 2, 0, "300", -1 } });
    open ({ image ("KNOB", { delay, chorus }) });
    // Parameters behind the knobs: the rig's pedal reports none.
    for (auto* effect : model.installedEffects.snapshot())
        effect->write ([] (KfxEffectFields& f) { f.paramRanges.assign (8, KfxParamRange { 100, 0, 0, 0 }); });
    // The rebuild makes the page take up the new ranges, and the view is fetched after it because
    // a rebuild may replace the views.
    page->rebuildFromEditingPatch();
    auto& view = *page->getPedals()[0];
    auto* knob = &view.getKnob (0);
    // Which knob of the view is used depends on the layout, so the first visible one of the four
    // is taken.
    for (int k = 0; k < 4 && ! knob->isVisible(); ++k)
        knob = &view.getKnob (k);
    ASSERT_TRUE (knob->isVisible());
    // A fixed size puts the centre at 27, 27, where the press lands; the drag then goes straight
    // up to the top edge.
    knob->setSize (54, 54);

    knob->mouseDown (editor_tests::mouseEvent (*knob, { 27, 27 }, { 27, 27 }, false));
    ASSERT_TRUE (view.isDragging());
    knob->mouseDrag (editor_tests::mouseEvent (*knob, { 27, 0 }, { 27, 27 }, true));
    // The turn sends its value through the model's jobs. These end first, so that the echo below
    // arrives in the middle of a drag that has already been sent.
    settle();

    page->editingPatchValueChanged (uint32_t (PatchChangeKind::EffectParam)); // the pedal's echo
    page->flushNotifications();
    EXPECT_TRUE (view.isDragging()) << "the drag goes on";

    knob->mouseUp (editor_tests::mouseEvent (*knob, { 27, 0 }, { 27, 27 }, true, juce::ModifierKeys()));
    EXPECT_FALSE (view.isDragging());
}

TEST_F (EditorPageTest, TheHeaderRenamesOnlyTheEditingPatchWithACheckedName)
{
    open ({ image ("OLD", { delay }), image ("OTHER", { chorus }) });
    // The model's jobs use the table too, so it is read under the patch mutex. The name is
    // returned by value, which copies it before the lock is released.
    const auto tableName = [this] (size_t i) {
        const std::scoped_lock lock (model.patchMutex);
        return model.patchTable.patches.at (i).name;
    };
    // The colon makes the name unacceptable: nothing is renamed, and the label goes back to the
    // name the patch still has.
    page->getPatchNameLabel().setText ("Bad:Name", juce::sendNotificationSync);
    settle();
    EXPECT_EQ (tableName (0), "OLD");
    EXPECT_EQ (page->getPatchNameLabel().getText(), "OLD");

    page->getPatchNameLabel().setText ("Fresh", juce::sendNotificationSync);
    settle();
    EXPECT_EQ (juce::String (tableName (0)).trimEnd(), "Fresh") << "the pedal pads names with blanks";
    // The second patch shows that the rename reached the edited patch alone.
    EXPECT_EQ (tableName (1), "OTHER");
}

TEST_F (EditorPageTest, ACutClipDroppedBackGoesInWhereItWasDropped)
{
    open ({ image ("ROUND", { delay, chorus, drive }) });
    // This value limits how many units a patch may have; 9 leaves room for a fourth.
    model.patchSupport.minLevel = 9;
    page->clipRangeSelected (2, 3); // the drive
    ASSERT_TRUE (runMessageLoopUntil ([this] { page->flushNotifications(); return page->getClipboard().getNumRows() == 1; }));

    // A position of -1 means in front of the first effect. Making the clip left the chain as it
    // was, so the drive ends up in it twice: new at the front and old at the end.
    page->clipDropped (-1);
    settle();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return model.copyEditingPatch()->effectIds.size() == 4; }));
    EXPECT_EQ (model.copyEditingPatch()->effectIds, (std::vector<uint32_t> { drive, delay, chorus, drive }));
}

TEST_F (EditorPageTest, AClipThePedalRefusesLeavesThePatchAsItWasAndTellsTheUser)
{
    open ({ image ("REFUSE", { delay, chorus, drive }) });
    model.patchSupport.minLevel = 9;
    page->clipRangeSelected (2, 3); // the drive
    ASSERT_TRUE (runMessageLoopUntil ([this] { page->flushNotifications(); return page->getClipboard().getNumRows() == 1; }));

    // Set only after the clip exists, so that the refusal meets the insert and not the steps that
    // prepare it.
    rig.pedal.patches.refusePatchData (8);
    page->clipDropped (-1);
    settle();
    ASSERT_TRUE (runMessageLoopUntil ([] { return dialogs::findDialogWindow() != nullptr; }));
    // The cast checks that the window found is the application's own message dialog before its
    // text is read. TearDown closes it.
    const auto* notice = dynamic_cast<TNDialogComponent*> (dialogs::findDialogWindow()->getContentComponent());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getMessage(), "The clip could not be inserted into the patch.");
    EXPECT_EQ (dialogs::findDialogWindow()->getName(), "VORN Tonvara");
    EXPECT_EQ (model.copyEditingPatch()->effectIds, (std::vector<uint32_t> { delay, chorus, drive }));
}

TEST_F (EditorPageTest, AClipDraggedToTheDesktopIsOfferedAsACopyNamedAfterTheClip)
{
    open ({ image ("DESK", { delay, chorus }) });
    juce::StringArray files;
    bool canMove = false;
    // The source is empty on purpose: the page has to go by the clip selected in the clipboard.
    const juce::DragAndDropTarget::SourceDetails details ({}, nullptr, {});
    EXPECT_FALSE (page->shouldDropFilesWhenDraggedExternally (details, files, canMove)) << "no clip selected";

    ClipRecord clip;
    // The name holds a path separator and a step to the parent folder while the file name does
    // not. The offered file is named after the clip, so an unfiltered name would lead out of the
    // Temp folder.
    clip.name = "../Odd";
    clip.entries.emplace_back (24);
    clip.effectIds = { drive };
    const auto file = clips.getChildFile ("Odd_1.kpcd");
    ASSERT_EQ (model.writeClipFile (file, clip), file);
    ASSERT_TRUE (page->getClipboard().addClipFile (file));

    ASSERT_TRUE (page->shouldDropFilesWhenDraggedExternally (details, files, canMove));
    ASSERT_EQ (files.size(), 1);
    const juce::File offered (files[0]);
    EXPECT_EQ (offered.getParentDirectory(), clips.getChildFile ("Temp"));
    EXPECT_TRUE (offered.getFileName().endsWith (".kpcd"));
    EXPECT_FALSE (offered.getFileName().contains ("/"));
    EXPECT_TRUE (offered.existsAsFile());
    // The receiver may move the file, because it is a copy in Temp and the clip's own file stays
    // in the folder.
    EXPECT_TRUE (canMove);

    // On the screen, only a pointer outside the window makes it a drag of files: the toolkit also
    // asks while its own drag picture hides the window under the pointer, and the clip must still
    // reach the strip then.
    page->setSize (700, 500);
    testing_support::expectFilesOfferedOnlyOutsideTheWindow (*page, details);
}

TEST_F (EditorPageTest, TheSaveCheckRunsOnlyWhileThePageIsShownAndCatchesUpWhenShownAgain)
{
    open ({ image ("SHOWN", { delay }) });
    EXPECT_FALSE (page->isTimerRunning()) << "not placed anywhere yet";

    juce::Component content;
    // Passing a reference leaves the page owned by the fixture; the parent only shows it.
    content.addAndMakeVisible (*page);
    EXPECT_TRUE (page->isTimerRunning());

    // Hidden and removed as the main content does with the pages it does not show.
    page->setVisible (false);
    EXPECT_FALSE (page->isTimerRunning());
    content.removeChildComponent (page.get());
    EXPECT_FALSE (page->isTimerRunning());

    {
        // Changed behind the page's back: no notice is sent, so only the page's own check can find
        // the difference from the saved patch.
        const std::scoped_lock lock (model.patchMutex);
        model.getEditingPatch()->name = "EDITED";
    }
    ASSERT_TRUE (model.hasUnsavedChanges());
    EXPECT_FALSE (page->isUnsavedShown()) << "a hidden page checks nothing";

    content.addAndMakeVisible (*page);
    EXPECT_TRUE (page->isTimerRunning());
    // The message loop has not run since the page was shown, so this cannot come from a timer
    // tick: showing the page has to run the check itself.
    EXPECT_TRUE (page->isUnsavedShown()) << "checked as soon as it is shown";

    content.removeChildComponent (page.get());
    EXPECT_FALSE (page->isTimerRunning()) << "removed while visible";
}

TEST_F (EditorPageTest, ARebuildOrABackgroundClickEndsAToolAtOnceAndForGood)
{
    open ({ image ("TOOLS", { delay, chorus }) });
    page->buttonClicked (&page->getDeleteButton());
    ASSERT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::PickEffect);

    // Two rebuilds in one turn of the loop.
    page->rebuildFromEditingPatch();
    page->rebuildFromEditingPatch();
    // Checked before the loop runs, since the tool has to end within the rebuild itself. The check
    // after settle() then catches posted work that would turn it on again.
    EXPECT_FALSE (page->getDeleteButton().getToggleState());
    settle();
    EXPECT_FALSE (page->getDeleteButton().getToggleState()) << "not turned on again";
    EXPECT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::Normal);

    // A click on the page ends ADD; the tuner showing right after asks nothing of the pedal.
    page->buttonClicked (&page->getAddButton());
    ASSERT_TRUE (page->getAddButton().getToggleState());
    page->mouseDown (editor_tests::mouseEvent (*page, { 5, 110 }, { 5, 110 }, false));
    EXPECT_FALSE (page->getAddButton().getToggleState());
    EXPECT_EQ (page->getEffectStrip().getMode(), EffectOverviewComponent::Normal);
    page->showTuner (true);
    settle();

    // Requests leave in order: once this one has arrived, nothing asked earlier is on its way.
    model.SetTuner (0);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! testing_support::receivedOf (rig.pedal.pedal, SysExTemplate::EnterTuner).empty(); }));
    EXPECT_TRUE (testing_support::receivedOf (rig.pedal.pedal, SysExTemplate::LeaveTuner).empty());
}

TEST_F (EditorPageTest, AClickOnTheStripBesideEveryEffectEndsDelete)
{
    open ({ image ("BESIDE", { delay, chorus }) });
    page->setVisible (true);
    page->buttonClicked (&page->getDeleteButton());
    auto& strip = page->getEffectStrip();
    ASSERT_EQ (strip.getMode(), EffectOverviewComponent::PickEffect);

    const int x = strip.getWidth() - 4; // right of the last item
    // The pointer moves there before the press, with no button held, as a real mouse does.
    strip.mouseMove (editor_tests::mouseEvent (strip, { x, 28 }, { x, 28 }, false, {}));
    strip.mouseDown (editor_tests::mouseEvent (strip, { x, 28 }, { x, 28 }, false));
    strip.mouseUp (editor_tests::mouseEvent (strip, { x, 28 }, { x, 28 }, false));
    // The strip tells the page of the click through the message loop, so the button changes later
    // than the mouse event.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! page->getDeleteButton().getToggleState(); }));
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::Normal);
    settle();
    EXPECT_EQ (model.copyEditingPatch()->effectIds, (std::vector<uint32_t> { delay, chorus })) << "nothing deleted";
}

namespace
{
    // The editor page on a simulated pedal with the content of one model, its first patch edited.
    class EditorPageContentTest : public editor_tests::PageOnModel<::testing::TestWithParam<SimulatedPedal::Model>>
    {
    protected:
        TN& pageModel() override { return model; }

        void SetUp() override
        {
            ASSERT_TRUE (rig.connect());
            openPage (1200);
        }

        // The text of the open message dialog, or empty.
        static juce::String openNotice()
        {
            // Empty both when no dialog is open and when the open one is of another type, so a
            // wait for a text simply goes on. Static, so that lambdas without a capture can call
            // it.
            if (auto* window = dialogs::findDialogWindow())
                if (auto* dialog = dynamic_cast<TNDialogComponent*> (window->getContentComponent()))
                    return dialog->getMessage();
            return {};
        }

        testing_support::ContentRig rig { GetParam() };
        // Refers into the rig, which therefore has to be declared first. The page is a member of
        // the base class and would outlive both, so TearDown destroys it while the model still
        // exists.
        TN& model = *rig.device;
    };
}

TEST_P (EditorPageContentTest, AddOnAPatchWhoseUnitsAreAllInUseSaysWhyAndWorksOnceOneIsFree)
{
    // The first patch fills every unit of the pedal, EMPTY units included: the pedal has no room
    // for another unit.
    const auto patch = model.copyEditingPatch();
    ASSERT_TRUE (patch.has_value());
    const auto units = patch->effectIds.size();
    ASSERT_EQ (units, size_t (model.patchSupport.minLevel));
    ASSERT_EQ (patch->effectIds.back(), 0u) << "ends with an EMPTY unit";

    // The whole chain is in the strip.
    auto& strip = page->getEffectStrip();
    const int last = strip.getNumItems() - 1;
    // Both ends are checked: a chain that fills every unit must fit the strip without an item
    // being cut off.
    EXPECT_GE (strip.itemLeft (0), 0);
    EXPECT_LE (strip.itemLeft (last) + strip.itemWidth (last), strip.getWidth());

    page->buttonClicked (&page->getAddButton());
    // The press is refused at once, while the notice opens later through the message loop.
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::Normal);
    EXPECT_FALSE (page->getAddButton().getToggleState()) << "no tool that does nothing";
    ASSERT_TRUE (runMessageLoopUntil ([] { return openNotice().isNotEmpty(); }));
    EXPECT_TRUE (openNotice().contains ("All units of this patch are in use.")) << openNotice();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Cancelled dialogs close asynchronously; waiting here keeps this one out of the count at the
    // end.
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    // The pedal refuses it too: the chain stays as it is.
    std::promise<bool> added;
    // Bypasses the page to ask the pedal itself. Only the end of the request is awaited, not its
    // result; the unchanged unit count is what shows the refusal.
    model.AddEffect (0, [&added] (bool ok) { added.set_value (ok); });
    ASSERT_EQ (added.get_future().wait_for (testing_support::ampleWait), std::future_status::ready);
    settle();
    EXPECT_EQ (model.copyEditingPatch()->effectIds.size(), units);

    // With the last EMPTY unit deleted there is room.
    std::promise<bool> deleted;
    model.DeleteEffect (uint8_t (strip.getNumItems() - 1), [&deleted] (bool ok) { deleted.set_value (ok); });
    ASSERT_EQ (deleted.get_future().wait_for (testing_support::ampleWait), std::future_status::ready);
    // The chain is reported anew after the deletion. ADD decides by the page's view of the patch,
    // so the notices are flushed before the button is pressed again.
    ASSERT_TRUE (runMessageLoopUntil ([&] { page->flushNotifications(); return model.copyEditingPatch()->effectIds.size() == units - 1; }));
    settle();
    page->buttonClicked (&page->getAddButton());
    EXPECT_EQ (strip.getMode(), EffectOverviewComponent::InsertPoint);
    EXPECT_TRUE (page->getAddButton().getToggleState());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// A parameterized test runs only when instantiated; this runs it once for each pedal model, with a
// rig of its own each time.
INSTANTIATE_TEST_SUITE_P (BothModels, EditorPageContentTest,
                          ::testing::Values (SimulatedPedal::Model::vornRSeries, SimulatedPedal::Model::tmx4));
