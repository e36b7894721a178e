/*
 * Drives the installed-effects table of the Effect page against a simulated pedal, through
 * sorting, stars, the row menu, deleting and restoring, drops, the offline notice and the
 * properties window. In the TEST_F cases the fixture connects a PageRig first, so the table
 * already has rows when the body starts. A click or menu choice goes from the table to the model,
 * which queues effect jobs. Tests wait for those jobs, and for the table's own update where they
 * read rows, before comparing with the pedal's records. Sorting and rebuilding move rows, so
 * modules are looked up by effect id and not by a remembered row number.
 */
#include "EffectPageRig.h"

#include "library/EffectPageColours.h"
#include "library/EffectPropertiesComponent.h"
#include "online/ConnectionListener.h"
#include "ui/DeviceStateOverlay.h"

#include <limits>

namespace
{
    using namespace effect_page_tests;

    // A cell's box in the list's coordinates.
    juce::Rectangle<int> cellArea (EffectListComponent& list, int row, int columnId)
    {
        // With true, JUCE gives the position relative to the list's own top left corner, header
        // and scrolling included, so the box can index straight into a snapshot of the list.
        return list.getCellPosition (columnId, row, true);
    }

    struct EffectListComponentTest : ::testing::Test
    {
        // A failed connection is recorded but does not stop the test body, because gtest's ASSERT
        // macros cannot be used in a constructor.
        EffectListComponentTest() { EXPECT_TRUE (page.connect()) << page.rig.model->getLastError(); }
        PageRig page;
    };
}

TEST (EffectListComponent, TheHiddenCategoriesAreLeftOutAndTheirNeighboursShown)
{
    // The empty second list offers nothing on the server beyond these four. The top byte of an id
    // is its category, so the ids cover 0x1D to 0x20; 0x1E and 0x1F must be hidden while 0x1D and
    // 0x20 on either side stay.
    PageRig page (withOffered ({ { "A.KF2", 0x1D000001 }, { "B.KF2", 0x1E000002 }, { "C.KF2", 0x1F000003 }, { "D.KF2", 0x20000004 } }, {}));
    ASSERT_TRUE (page.connect()) << page.rig.model->getLastError();
    std::vector<uint32_t> shown;
    for (const auto& row : page.list().getRows())
        shown.push_back (row.effectId);
    EXPECT_EQ (shown, (std::vector<uint32_t> { 0x1D000001, 0x20000004 }));
    EXPECT_EQ (page.list().getNumRows(), 2);
}

TEST_F (EffectListComponentTest, TheFirstRowsShowTheInstalledEffectsByCategoryAndASecondClickReversesThem)
{
    auto& list = page.list();
    // DELAY 0x01, DRIVE 0x02, CHORUS 0x05.
    ASSERT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (list.getRows()[0].effectId, 0x01000010u);
    EXPECT_EQ (list.getRows()[2].effectId, 0x05000001u);

    // Passing false sorts backwards, which puts CHORUS (0x05) before DELAY (0x01). JUCE's table
    // header announces the change through an async update, so the new order shows only once the
    // message loop has run.
    list.getHeader().setSortColumnId (EffectListColumn::category, false);
    ASSERT_TRUE (page.until ([&] { return list.getRows()[0].effectId == 0x05000001u; }));
    EXPECT_EQ (list.getRows()[2].effectId, 0x01000010u);

    // A rebuild keeps the chosen order.
    list.rebuildRows();
    EXPECT_EQ (list.getRows()[0].effectId, 0x05000001u);
}

TEST_F (EffectListComponentTest, AClickOnTheStarChangesItAtOnceAndReachesThePedalsList)
{
    auto& list = page.list();
    const auto index = page.rowIndex (0x05000001);
    // A negative index means the id is not in the table; this guards the conversions to size_t
    // below.
    ASSERT_GE (index, 0);
    ASSERT_FALSE (list.getRows()[size_t (index)].favourite);

    list.cellClicked (index, EffectListColumn::favourite, mouseEvent (list));
    EXPECT_TRUE (list.getRows()[size_t (index)].favourite) << "before the pedal confirms";
    EXPECT_EQ (list.getCurrentRow(), index);

    ASSERT_TRUE (waitForEffectJobs (*page.rig.model, ampleWaitMs));
    EXPECT_TRUE (recordOf (pedalList (page.rig), 0x05000001)->favorite());
    // The row is fetched by id again on each pass, since a notification may have rebuilt the rows
    // and left an older pointer dangling.
    ASSERT_TRUE (page.until ([&] { return page.row (0x05000001) != nullptr && page.row (0x05000001)->favourite; }));

    // The star is drawn filled: the filled one covers the middle of its box, the outline does not.
    const auto area = cellArea (list, page.rowIndex (0x05000001), EffectListColumn::favourite);
    auto image = page.snapshot (list);
    EXPECT_TRUE (pixels::near (image.getPixelAt (area.getX() + 30, area.getY() + 26), juce::Colour (247, 170, 103), 40));

    // The same click on a filled star takes it off again, so the cell toggles and does not only
    // set.
    list.cellClicked (page.rowIndex (0x05000001), EffectListColumn::favourite, mouseEvent (list));
    ASSERT_TRUE (waitForEffectJobs (*page.rig.model, ampleWaitMs));
    EXPECT_FALSE (recordOf (pedalList (page.rig), 0x05000001)->favorite());
}

TEST_F (EffectListComponentTest, TheRowMenuOffersWhatTheModuleAllows)
{
    auto& list = page.list();
    // Flattens a menu to one string for each item: id, colon, text, and a star if it is ticked, so
    // a ticked Favorite reads "1:Favorite*". Comparing the arrays checks ids, texts, order and
    // ticks together.
    const auto texts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            result.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text + (it.getItem().isTicked ? "*" : ""));
        return result;
    };
    EXPECT_EQ (texts (list.createPopupMenu (0)), juce::StringArray ({ "1:Favorite", "3:Delete from Device", "4:Properties..." }));

    // The record is changed directly in the model, without a job, and the rows are then rebuilt by
    // hand. In the removed state item 3 (delete) gives way to item 2 (load), and the favourite
    // shows as a tick.
    page.rig.model->installedEffects.getById (list.getRows()[0].effectId)->installState = KfxInstallState::removed;
    page.rig.model->installedEffects.getById (list.getRows()[0].effectId)->favorite = true;
    list.rebuildRows();
    EXPECT_EQ (texts (list.createPopupMenu (0)), juce::StringArray ({ "1:Favorite*", "2:Load to Device", "4:Properties..." }));
    // Only three rows exist, so row 7 is out of range and must give an empty menu.
    EXPECT_EQ (texts (list.createPopupMenu (7)), juce::StringArray());
}

TEST_F (EffectListComponentTest, DeletingAsksWithTheUseCountAndAClickOnTheRemovedNameRestoresIt)
{
    auto& list = page.list();
    auto* delay = page.rig.model->installedEffects.getById (0x01000010);
    ASSERT_NE (delay, nullptr);
    // Read before the deletion, so that the expected question carries the same number; a count
    // above zero shows that real uses are reported.
    const auto uses = delay->useCount;
    EXPECT_GT (uses, 0u);

    // 3 is the id of the delete item. The choice names the module by effect id, and at this point
    // it only opens the question; the deletion waits for the answer.
    list.menuItemChosen (3, 0x01000010);
    auto* alert = waitForWindow<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "VORN Tonvara");
    const auto name = juce::String (delay->getDisplayName (true));
    // The look notes the message of each alert it makes. Joining them with "|" makes the
    // comparison fail if a second alert was made as well.
    EXPECT_EQ (page.look.messages.joinIntoString ("|"),
               "Are you sure you want to delete " + name + "?\n" + name + " Usage: " + juce::String (uses) + " Patches");
    EXPECT_EQ (page.rig.model->pendingEffectJobs.load(), 0u) << "nothing before the answer";
    // Ending the modal state with 1 stands for the confirming button; 0 stands for cancel.
    alert->exitModalState (1);

    // A deleted module keeps its row, in the removed state, which is what makes the restoring
    // click below possible.
    ASSERT_TRUE (page.afterJobs ([&] { return page.row (0x01000010) != nullptr && page.row (0x01000010)->state == KfxInstallState::removed; }));
    EXPECT_FALSE (recordOf (pedalList (page.rig), 0x01000010)->installed());

    // The removed row shows the restore picture over its own.
    const auto index = page.rowIndex (0x01000010);
    const auto area = cellArea (list, index, EffectListColumn::effect);
    const auto image = page.snapshot (list);
    bool cyan = false;
    // Looks through a 36 by 36 pixel square inside the cell. One pixel close to cyan is enough, so
    // the check does not depend on the picture's exact shape.
    for (int x = area.getX() + 16; x < area.getX() + 52; ++x)
        for (int y = area.getY() + 12; y < area.getY() + 48; ++y)
            cyan = cyan || pixels::near (image.getPixelAt (x, y), juce::Colour (0, 214, 232), 30);
    EXPECT_TRUE (cyan);

    // A right click on the name only selects (and opens the menu); a plain click installs it again.
    list.cellClicked (index, EffectListColumn::effect, mouseEvent (list, true));
    EXPECT_EQ (page.rig.model->pendingEffectJobs.load(), 0u);
    // The menu opened by the right click is closed first, so that it is not still active when the
    // plain click follows.
    juce::PopupMenu::dismissAllActiveMenus();
    list.cellClicked (index, EffectListColumn::effect, mouseEvent (list));
    ASSERT_TRUE (page.afterJobs ([&] { return page.row (0x01000010)->state == KfxInstallState::installed; }));
    EXPECT_TRUE (recordOf (pedalList (page.rig), 0x01000010)->installed());
}

TEST_F (EffectListComponentTest, ACancelledQuestionChangesNothing)
{
    page.list().menuItemChosen (3, 0x02000020);
    auto* alert = waitForWindow<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    alert->exitModalState (0);
    // Waiting for the alert to go gives the answer time to be handled; looking at the jobs
    // straight away could pass before a wrongly started one was queued.
    ASSERT_TRUE (page.until ([] { return findWindow<juce::AlertWindow>() == nullptr; }));
    EXPECT_TRUE (waitForEffectJobs (*page.rig.model, ampleWaitMs));
    EXPECT_TRUE (recordOf (pedalList (page.rig), 0x02000020)->installed());
}

TEST_F (EffectListComponentTest, ARebuildBetweenMenuAndChoiceTouchesOnlyTheCapturedModule)
{
    auto& list = page.list();
    // The menu opens on the first row (the delay); then the rows are sorted the other way round.
    ASSERT_EQ (list.getRows()[0].effectId, 0x01000010u);
    // Row 0 is read only to get the id. The callback keeps that id, so it stays with the delay
    // after the sort has put another module in row 0.
    const auto chosen = list.menuCallbackFor (list.getRows()[0].effectId);
    list.getHeader().setSortColumnId (EffectListColumn::category, false);
    ASSERT_TRUE (page.until ([&] { return list.getRows()[0].effectId != 0x01000010u; }));
    list.rebuildRows();
    ASSERT_NE (list.getRows()[0].effectId, 0x01000010u);

    chosen (3);
    auto* alert = waitForWindow<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    alert->exitModalState (1);
    ASSERT_TRUE (page.afterJobs ([&] { return page.row (0x01000010)->state == KfxInstallState::removed; }));

    // All three records are checked: a choice resolved by row number would have removed
    // 0x05000001, the chorus, which the backwards sort brings to the top.
    const auto records = pedalList (page.rig);
    EXPECT_FALSE (recordOf (records, 0x01000010)->installed());
    EXPECT_TRUE (recordOf (records, 0x05000001)->installed());
    EXPECT_TRUE (recordOf (records, 0x02000020)->installed());
}

TEST_F (EffectListComponentTest, AChoiceForAModuleThatLeftOrAnotherConnectionDoesNothing)
{
    auto& list = page.list();
    // The callback is made under the current connection number. Raising the number afterwards
    // makes it stale, so even the delete choice must open no question and queue no job.
    const auto stale = list.menuCallbackFor (0x05000001);
    page.rig.model->raiseConnectionNumber();
    stale (3);
    list.menuItemChosen (3, 0x7F000001); // never installed
    EXPECT_EQ (findWindow<juce::AlertWindow>(), nullptr);
    EXPECT_EQ (page.rig.model->pendingEffectJobs.load(), 0u);
}

TEST (EffectListComponent, TheDeleteQuestionNamesTheModuleAndItsUses)
{
    // The last argument picks the word order. With true the name ends the sentence, before a
    // question mark; with false it begins the sentence and no question mark follows. The usage
    // line is the same in both.
    EXPECT_EQ (EffectListComponent::deleteQuestion ("Chorus", 3, true),
               "Are you sure you want to delete Chorus?\nChorus Usage: 3 Patches");
    EXPECT_EQ (EffectListComponent::deleteQuestion ("Chorus", 0, false),
               "Chorus Are you sure you want to delete\nChorus Usage: 0 Patches");
}

TEST_F (EffectListComponentTest, LoadsThatAreNotNumbersOrHugeShowWithoutBreakingTheSort)
{
    auto& list = page.list();
    // A capacity of 100 makes load and percentage the same number, so a load of 50 is half a bar.
    page.rig.model->dspCapacity = 100;
    // NaN compares false with every number, which would leave a sort without a valid ordering. It
    // is expected to count as the smallest load, before 50 and 1.0e30.
    page.rig.model->installedEffects.getById (0x01000010)->dspLoad = std::numeric_limits<float>::quiet_NaN();
    page.rig.model->installedEffects.getById (0x05000001)->dspLoad = 1.0e30f;
    page.rig.model->installedEffects.getById (0x02000020)->dspLoad = 50.0f;
    list.getHeader().setSortColumnId (EffectListColumn::power, true);
    ASSERT_TRUE (page.until ([&] { return list.getRows()[0].effectId == 0x01000010u; }));
    // The loads were written straight into the model, so the rows must be rebuilt to take them up.
    // The wait above can be met by the category order too, which also begins with the delay.
    list.rebuildRows();
    EXPECT_EQ (list.getRows()[1].effectId, 0x02000020u);
    EXPECT_EQ (list.getRows()[2].effectId, 0x05000001u);

    // The huge load's bar stops at its cell; the load of 50 fills half of it.
    const auto image = page.snapshot (list);
    const auto half = cellArea (list, 1, EffectListColumn::power);
    const auto barY = half.getY() + 26;
    // The bar starts 4 pixels into the cell and can be at most 12 pixels narrower than it. In a
    // cell 112 wide at x 0, half a bar would end at 4 + 50 = 54, so the pixels compared next, 52
    // and 58, lie on either side of its end.
    const auto barEnd = half.getX() + 4 + (half.getWidth() - 12) / 2;
    EXPECT_FALSE (pixels::near (image.getPixelAt (barEnd - 2, barY), image.getPixelAt (barEnd + 4, barY), 3));
    const auto full = cellArea (list, 2, EffectListColumn::power);
    // Compares a pixel at the bar's height with one near the top of the same cell, where no bar
    // runs; if they match, the bar ended before the right edge.
    EXPECT_TRUE (pixels::near (image.getPixelAt (full.getRight() - 2, full.getY() + 26),
                               image.getPixelAt (full.getRight() - 2, full.getY() + 4), 3)) << "nothing drawn past the cell";

    // No capacity: 0 % and no bar.
    page.rig.model->dspCapacity = 0;
    list.rebuildRows();
    const auto empty = page.snapshot (list);
    const auto cell = cellArea (list, 1, EffectListColumn::power);
    // The barY from before still fits, because this is row 1 again. A bar would begin 4 pixels in,
    // so the pixel at 6 would show even a short one.
    EXPECT_TRUE (pixels::near (empty.getPixelAt (cell.getX() + 6, barY), empty.getPixelAt (cell.getX() + 6, cell.getY() + 4), 3));
}

TEST_F (EffectListComponentTest, OnlyEffectPoolDragsAreTakenAndADropClearsTheSelectionAndTheOutline)
{
    auto& list = page.list();
    juce::Component source;
    // The two drags carry the same plain component and differ only in their description string, so
    // that string alone decides.
    const juce::DragAndDropTarget::SourceDetails other ("PatchListRows", &source, {});
    const juce::DragAndDropTarget::SourceDetails fromPool ("EffectPoolItem", &source, {});
    EXPECT_FALSE (list.isInterestedInDragSource (other));
    EXPECT_TRUE (list.isInterestedInDragSource (fromPool));

    list.listBoxItemClicked (1, mouseEvent (list));
    list.selectRow (1);
    list.itemDragEnter (fromPool);
    EXPECT_TRUE (list.isDropHovering());
    const auto hovering = page.snapshot (list);
    // The pixel at x 0, halfway down, lies on the left edge, where the outline is drawn while a
    // drag hovers.
    EXPECT_TRUE (pixels::near (hovering.getPixelAt (0, list.getHeight() / 2), EffectPageColours::highlight));

    // Nothing selected in the pool: the drop installs nothing.
    list.itemDropped (fromPool);
    EXPECT_FALSE (list.isDropHovering());
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_TRUE (waitForEffectJobs (*page.rig.model, ampleWaitMs));
    EXPECT_EQ (pedalList (page.rig).size(), 3u);
    list.rebuildRows();
    EXPECT_EQ (list.getNumSelectedRows(), 0) << "a rebuild does not bring the selection back";
}

TEST_F (EffectListComponentTest, TheOverlayCoversTheTableWhileThePedalIsAway)
{
    auto& list = page.list();
    list.setBounds (0, 0, 800, 500);
    page.rig.model->Disconnect();
    // The table empties while the pedal is still unloading, which shows no notice; the notice
    // comes with the disconnected state that follows.
    const auto left = DeviceStateOverlay::textLeft (800);
    juce::Image away;
    // Each pass first delivers the posted notifications, gives up while rows remain, and only then
    // takes a picture. It then looks in a 300 by 60 box for a pixel unlike the one at (5, 499),
    // which lies in the bottom line of the 500 pixel high list and serves as background.
    const auto noticeShown = [&]
    {
        page.page->flushNotifications();
        if (list.getNumRows() != 0)
            return false;
        away = page.snapshot (list);
        return pixels::anyDiffers (away, { left, 200, 300, 60 }, away.getPixelAt (5, 499));
    };
    // "No Device Found" in grey where the connected table had its empty background.
    EXPECT_TRUE (page.until (noticeShown));
    EXPECT_EQ (page.rig.model->getState(), DeviceState::Disconnected);
}

TEST_F (EffectListComponentTest, ADoubleClickOpensThePropertiesOfTheRowsModule)
{
    auto& list = page.list();
    // A real double click delivers a single click first, so both are sent in that order.
    list.cellClicked (0, EffectListColumn::effect, mouseEvent (list));
    list.cellDoubleClicked (0, EffectListColumn::effect, mouseEvent (list));
    auto* window = waitForWindow<juce::DialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Effect Properties");
    auto* content = dynamic_cast<EffectPropertiesComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 535);
    EXPECT_EQ (content->getHeight(), 337);
    EXPECT_EQ (content->getNameLabel().getText(), juce::String (page.rig.model->installedEffects.getById (list.getRows()[0].effectId)->getDisplayName (true)));

    // JUCE's triggerClick posts the click and returns, so the window closes only after the message
    // loop has run.
    content->getOkButton().triggerClick();
    ASSERT_TRUE (page.until ([] { return findWindow<juce::DialogWindow>() == nullptr; }));
}

TEST_F (EffectListComponentTest, InAnotherLanguageTheQuestionBeginsWithTheName)
{
    // The flag is false only during menuItemChosen and true again before the alert is awaited, so
    // the wording has to be settled inside that call.
    page.rig.serverEnglish->store (false);
    page.list().menuItemChosen (3, 0x02000020);
    page.rig.serverEnglish->store (true);
    ASSERT_NE (waitForWindow<juce::AlertWindow>(), nullptr);
    const auto name = juce::String (page.rig.model->installedEffects.getById (0x02000020)->getDisplayName (true));
    ASSERT_EQ (page.look.messages.size(), 1);
    EXPECT_TRUE (page.look.messages[0].startsWith (name + " Are you sure you want to delete\n")) << page.look.messages[0];
}
