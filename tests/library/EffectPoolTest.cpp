/*
 * Checks the pool of modules the server offers: the value tree built from its records, the items
 * that show it, the info pane, and the ways to install from it. Selecting an effect fills the
 * pane; the load button or a drop on the table passes the selection on as effect jobs, and the new
 * state comes back to tree, pane and table through the message loop. The fixture connects first,
 * since the connection fills the tree. Closing a category or connecting again replaces items, so
 * an item pointer must not be kept across either.
 */
#include "EffectPageRig.h"

#include "library/EffectPageColours.h"
#include "library/EffectPoolTree.h"
#include "online/KfxEffectStore.h"
#include "support/LogCapture.h"

namespace
{
    using namespace effect_page_tests;

    // The children's order is kept, so comparing the result checks the sorting too.
    juce::StringArray namesOf (const juce::ValueTree& node)
    {
        juce::StringArray names;
        for (const auto& child : node)
            names.add (child[EffectPoolTree::nameProperty].toString());
        return names;
    }

    struct EffectPoolTest : ::testing::Test
    {
        EffectPoolTest() { EXPECT_TRUE (page.connect()) << page.rig.model->getLastError(); }

        // Sub-item 0 is enough because the rig's tree has a single category. It is fetched anew on
        // each call, so it stays valid after the tree has been rebuilt.
        EffectPoolItem* category() { return dynamic_cast<EffectPoolItem*> (pool().getRootItem()->getSubItem (0)); }

        // The effect's item, its category opened.
        EffectPoolItem* item (uint32_t effectId)
        {
            auto* parent = category();
            // A closed category has no sub-items, so without this the loop would find nothing.
            parent->setOpen (true);
            for (int i = 0; i < parent->getNumSubItems(); ++i)
                if (auto* child = dynamic_cast<EffectPoolItem*> (parent->getSubItem (i)); EffectPoolTree::effectIdOf (child->getNode()) == effectId)
                    return child;
            return nullptr;
        }

        EffectPoolComponent& pool() { return page.pool(); }
        PageRig page;
    };
}

TEST (EffectPoolTree, CategoriesGoByNumberAndTheirEffectsByNameBytes)
{
    KfxEffectStore store;
    KfxEffectList list (store);
    struct Record
    {
        const char* name;
        const char* category;
        uint32_t id;
        uint32_t state;
    };
    // The records come unsorted, so build has to do the ordering: categories by the ids' top byte
    // (0x02, 0x07, 0x0C, 0xFF), and effects within DRIVE by bytes, where "A" (65) comes before "a"
    // (97) and "b" (98). The four install states each occur, and the empty category name is
    // expected to turn into "<unknown>".
    const Record records[] = {
        { "b", "DRIVE", 0x07000001, KfxInstallState::installed }, { "A", "DRIVE", 0x07000002, KfxInstallState::removed },
        { "a", "DRIVE", 0x07000003, KfxInstallState::notInstalled }, { "Comp", "DYN", 0x02000001, KfxInstallState::incompatible },
        { "Verb", "REVERB", 0x0C000001, KfxInstallState::installed }, { "Odd", "", 0xFF000001, KfxInstallState::installed },
    };
    for (const auto& r : records)
    {
        auto* effect = list.findOrCreate (std::string (r.name) + ".KF2", 1);
        effect->displayName = r.name;
        effect->categoryName = r.category;
        effect->effectId = r.id;
        effect->installState = r.state;
    }

    const auto root = EffectPoolTree::build (list.snapshot(), 0x6E000010);
    EXPECT_TRUE (root.hasType (EffectPoolTree::rootType));
    // The second argument of build becomes the root's name, written as an unsigned decimal number.
    EXPECT_EQ (root[EffectPoolTree::nameProperty].toString(), juce::String (0x6E000010u));
    EXPECT_EQ (namesOf (root), juce::StringArray ({ "DYN", "DRIVE", "REVERB", "<unknown>" }));
    const auto drive = root.getChild (1);
    EXPECT_TRUE (drive.hasType ("DRIVE"));
    EXPECT_EQ (static_cast<int> (drive[EffectPoolTree::idProperty]), 7);
    EXPECT_EQ (namesOf (drive), juce::StringArray ({ "A", "a", "b" }));

    // The indexes follow the sorted order: 0 is the removed "A", 1 the not installed "a", 2 the
    // installed "b", which carries no new flag.
    EXPECT_TRUE (drive.getChild (0).hasProperty (EffectPoolTree::deletedFlag));
    EXPECT_TRUE (drive.getChild (1).hasProperty (EffectPoolTree::newFlag));
    EXPECT_FALSE (drive.getChild (2).hasProperty (EffectPoolTree::newFlag));
    EXPECT_TRUE (root.getChild (0).getChild (0).hasProperty (EffectPoolTree::incompatibleFlag));
    EXPECT_TRUE (EffectPoolTree::hasNewChild (drive));
    // Ids keep every unsigned value.
    EXPECT_EQ (EffectPoolTree::effectIdOf (root.getChild (3).getChild (0)), 0xFF000001u);
    // A category node has no effect id, and nullopt is how callers tell it from an effect.
    EXPECT_EQ (EffectPoolTree::effectIdOf (drive), std::nullopt);
}

TEST_F (EffectPoolTest, TheTreeShowsTheServersModulesWithTheNewBadgeAndTheInfoPane)
{
    ASSERT_NE (pool().getRootItem(), nullptr);
    const auto& root = pool().getRootItem()->getNode();
    ASSERT_EQ (root.getNumChildren(), 1); // every effect file of the rig says "DELAY"
    EXPECT_EQ (namesOf (root.getChild (0)), juce::StringArray ({ "CHORUS", "DELAY", "DRIVE", "PHASER", "WAH" }));

    auto* phaserItem = item (phaser.effectId);
    ASSERT_NE (phaserItem, nullptr);
    EXPECT_EQ (phaserItem->getTextColour(), EffectPageColours::poolNew);
    EXPECT_EQ (item (0x01000010)->getTextColour(), EffectPageColours::poolInstalled);

    // The badge follows the category's name.
    juce::Image image (juce::Image::ARGB, 256, EffectPoolItem::itemHeight, true);
    {
        // The image starts fully transparent, so whatever shows in the badge area was drawn by
        // paintItem. The Graphics object ends with this block, before the pixels are read.
        juce::Graphics g (image);
        category()->paintItem (g, 256, EffectPoolItem::itemHeight);
    }
    const auto badge = category()->getBadgeArea (EffectPoolItem::itemHeight);
    ASSERT_FALSE (badge.isEmpty());
    EXPECT_TRUE (pixels::anyDiffers (image, badge, juce::Colours::transparentBlack, 1));
    // The check above would accept any drawing in the area; this scan makes sure that some of it
    // has the badge's colour.
    bool yellow = false;
    for (int x = badge.getX(); x < badge.getRight(); ++x)
        for (int y = 0; y < badge.getHeight(); ++y)
            yellow = yellow || pixels::near (image.getPixelAt (x, y), EffectPageColours::poolBadge, 30);
    EXPECT_TRUE (yellow);

    // Selecting the new module shows it with an enabled button; an installed one disables it.
    phaserItem->setSelected (true, true);
    auto& info = pool().getInfo();
    EXPECT_EQ (info.getEffectId(), phaser.effectId);
    EXPECT_TRUE (info.getTitle().startsWith ("PHASER ["));
    EXPECT_EQ (info.getVersionLabel().getText(), "1.10");
    EXPECT_TRUE (info.getLoadButton().isVisible());
    EXPECT_TRUE (info.getLoadButton().isEnabled());
    // The second true clears the earlier selection, so the pane now shows this module alone.
    item (0x01000010)->setSelected (true, true);
    EXPECT_FALSE (info.getLoadButton().isEnabled());

    // A category empties the pane.
    category()->setSelected (true, true);
    EXPECT_EQ (info.getEffectId(), std::nullopt);
    EXPECT_EQ (info.getTitle(), "Effect Info");
    EXPECT_FALSE (info.getLoadButton().isVisible());
    EXPECT_FALSE (info.getDescriptionLabel().isVisible());
}

TEST_F (EffectPoolTest, LoadingANewModuleInstallsItAndTheTreeFollowsItsNewState)
{
    auto* phaserItem = item (phaser.effectId);
    phaserItem->setSelected (true, true);
    pool().getInfo().getLoadButton().triggerClick();
    // The same phaserItem is read before and after the job, so the tree has to update the node in
    // place; rebuilding the items would leave this pointer dangling.
    ASSERT_TRUE (page.until ([&] { return ! phaserItem->getNode().hasProperty (EffectPoolTree::newFlag); }));
    ASSERT_TRUE (waitForEffectJobs (*page.rig.model, ampleWaitMs));

    EXPECT_NE (recordOf (pedalList (page.rig), phaser.effectId), nullptr);
    EXPECT_EQ (phaserItem->getTextColour(), EffectPageColours::poolInstalled);
    // Ties the badge to the new flag in both directions; the next check settles which of the two
    // cases holds here.
    EXPECT_TRUE (category()->getBadgeArea (EffectPoolItem::itemHeight).isEmpty() == ! EffectPoolTree::hasNewChild (category()->getNode()));
    EXPECT_TRUE (EffectPoolTree::hasNewChild (category()->getNode())) << "the wah is still new";
    EXPECT_FALSE (pool().getInfo().getLoadButton().isEnabled()) << "the pane follows the installed state";
    ASSERT_TRUE (page.until ([&] { return page.row (phaser.effectId) != nullptr; })) << "and the table lists it";
}

TEST_F (EffectPoolTest, OnlyCategoriesSelectedInstallNothing)
{
    category()->setSelected (true, true);
    const auto before = pedalList (page.rig).size();
    // Both ways of installing are tried, the pool's own call and a drop that names the pool as its
    // source. A category node has no effect id, so neither finds anything to install.
    pool().loadSelectedToDevice();
    page.list().itemDropped ({ "EffectPoolItem", &pool(), {} });
    ASSERT_TRUE (waitForEffectJobs (*page.rig.model, ampleWaitMs));
    EXPECT_EQ (pedalList (page.rig).size(), before);
}

TEST_F (EffectPoolTest, ADropOnTheTableInstallsThePoolsSelectionButNotWhatThePedalRefuses)
{
    // The offered record is marked directly, so the refusal does not depend on what the pedal
    // reports.
    page.offered (wah.effectId)->installState = KfxInstallState::incompatible;
    // With false as the second argument an item joins the selection instead of replacing it, so
    // both modules end up selected.
    item (phaser.effectId)->setSelected (true, false);
    item (wah.effectId)->setSelected (true, false);
    ASSERT_EQ (pool().getSelectedTrees().size(), 2);

    // The capture has to exist before the drop, because the line about the refused module is
    // expected as soon as itemDropped returns.
    const LogCapture log;
    page.list().itemDropped ({ "EffectPoolItem", &pool(), {} });
    EXPECT_TRUE (log.contains ("Not loading WAH"));
    ASSERT_TRUE (page.afterJobs ([&] { return page.row (phaser.effectId) != nullptr; }));
    EXPECT_NE (recordOf (pedalList (page.rig), phaser.effectId), nullptr);
    // Looked at only after the jobs are done and the phaser is listed, so the wah is missing
    // because it was skipped and not because it is late.
    EXPECT_EQ (recordOf (pedalList (page.rig), wah.effectId), nullptr);
}

TEST_F (EffectPoolTest, TheDeleteKeyRemovesTheSelectedNodesFromTheShownTreeUntilTheNextConnection)
{
    item (phaser.effectId)->setSelected (true, true);
    EXPECT_TRUE (pool().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // A key the pool does not use returns false, which in JUCE lets the key press pass on to other
    // components.
    EXPECT_FALSE (pool().keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (namesOf (category()->getNode()), juce::StringArray ({ "CHORUS", "DELAY", "DRIVE", "WAH" }));
    EXPECT_EQ (category()->getNumSubItems(), 4);
    // The removal is recorded in the pool's undo manager, so it can be taken back.
    EXPECT_TRUE (pool().getUndoManager().canUndo());
    EXPECT_NE (page.offered (phaser.effectId), nullptr) << "the server's record stays";

    // Setting the connected state again makes the page fill the tree from the server's records,
    // which still include the phaser. The flush delivers that posted change at once.
    page.rig.model->setState (DeviceState::Connected);
    page.page->flushNotifications();
    EXPECT_EQ (namesOf (category()->getNode()), juce::StringArray ({ "CHORUS", "DELAY", "DRIVE", "PHASER", "WAH" }));
}

TEST_F (EffectPoolTest, OpeningAnItemKeepsItsSubItemsAndClosingClearsThemAndThePane)
{
    auto* phaserItem = item (phaser.effectId);
    phaserItem->setSelected (true, true);
    auto* parent = category();
    // Closing clears the category's items, so phaserItem must not be used after this call.
    parent->setOpen (false);
    EXPECT_EQ (parent->getNumSubItems(), 0);
    EXPECT_EQ (pool().getInfo().getEffectId(), std::nullopt) << "its effect is no longer selected";

    parent->setOpen (true);
    // Reopening makes the items again from the node's five children, which closing left untouched.
    ASSERT_EQ (parent->getNumSubItems(), 5);
    auto* first = parent->getSubItem (0);
    first->setSelected (true, true);
    // Openness changes that leave it open keep the items and their selection.
    parent->itemOpennessChanged (true);
    // Comparing pointers shows that the item is the same object and was not recreated.
    EXPECT_EQ (parent->getSubItem (0), first);
    EXPECT_TRUE (first->isSelected());
}

TEST_F (EffectPoolTest, DisconnectingEmptiesTheTreeAndThePane)
{
    item (phaser.effectId)->setSelected (true, true);
    page.rig.model->setState (DeviceState::Disconnected);
    page.page->flushNotifications();
    // While disconnected the tree has no root item at all, so code that asks for it must be ready
    // for null.
    EXPECT_EQ (pool().getTree().getRootItem(), nullptr);
    EXPECT_EQ (pool().getInfo().getTitle(), "Effect Info");
}
