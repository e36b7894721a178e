/*
 * Opens the effect chooser on a simulated device and checks which type changes reach the pedal.
 * The chooser shows the installed effects as two lists, the categories and the types of the chosen
 * category, and taking an enabled type sends its id. Selections and reports are worked off by the
 * message loop, so the tests wait for an expected report, or let the queue drain before checking
 * that none was sent.
 */
#include "device/TN.h"
#include "editor/EffectPickerComponent.h"
#include "support/DeviceModelFixture.h"
#include "support/EditingModel.h"
#include "guisupport/DialogWindows.h"
#include "support/MessageLoop.h"
#include "support/PedalReports.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The top byte is the category and the lower bits order the types in it. Both drives share
    // category 1, and 03 sorts before 20, so Drive B is row 0 and Drive A row 1 although Drive A
    // is installed first.
    constexpr uint32_t driveA = 0x01000020, driveB = 0x01000003, chorus = 0x02000010, restricted = 0x0B000001;

    // The effect ids the pedal was sent as type changes (parameter 1 of a unit).
    std::vector<uint32_t> typeChanges (const SimulatedPedal& pedal)
    {
        // Parameter 1 of the patch-wide unit is not a type change and is left out. The list covers
        // everything since the start, so later checks in a test see the earlier ids again.
        std::vector<uint32_t> ids;
        for (const auto& report : testing_support::reportsReceived (pedal))
            if (report[0] != TN::patchWideUnit && report[1] == 1)
                ids.push_back (report[2]);
        return ids;
    }

    using dialogs::findDialogWindow;

    class ChooserTest : public ::testing::Test
    {
    protected:
        ChooserTest()
        {
            install ("DRIVEA.KF2", driveA, "Drive A", "DRIVE", 12.5f);
            install ("CHORUS.KF2", chorus, "Chorus", "MOD", 30.0f);
            install ("DRIVEB.KF2", driveB, "Drive B", "DRIVE (second)", 0.99f);
            // Loads are shown as a share of this: 12.5 of 50 is 25%, and 0.99 of 50 is 1.98, cut
            // down to 1%.
            model.dspCapacity = 50;

            DevicePatch patch;
            patch.moduleCount = 3;
            patch.effectIds = { driveA, chorus, 0 };
            for (const auto id : patch.effectIds)
            {
                PatchModule module;
                module.effectId = id;
                patch.modules.push_back (module);
            }
            patch.values[9] = 1;
            patch.values[10] = 2;
            patch.values[11] = 3;
            testing_support::setEditingPatch (model, patch);
        }

        ~ChooserTest() override
        {
            // Ending the modal state does not remove the windows at once, so the loop runs until
            // the desktop is empty, for up to five seconds. This body runs before rig is
            // destroyed, so the dialogs can go while their model still exists. Without a modal
            // manager there is nothing to cancel.
            if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
                modal->cancelAllModalComponents();
            testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 5000);
        }

        void install (const std::string& file, uint32_t id, const std::string& name, const std::string& category, float load)
        {
            testing_support::installEffect (model, file, id, name, category, {}, 0, load);
        }

        // Lets the messages already queued run: the posted one comes after them, so once it has
        // set done they have been handled. Needed before a check that nothing was sent, which
        // would otherwise pass too early.
        void settle()
        {
            bool done = false;
            juce::MessageManager::callAsync ([&done] { done = true; });
            testing_support::runMessageLoopUntil ([&done] { return done; });
        }

        testing_support::DeviceModelRig rig;
        TN& model = *rig.model;
    };
}

TEST_F (ChooserTest, OpensOnTheCurrentEffectAndSendsNothing)
{
    EffectPickerComponent chooser (model, chorus, 1);
    EXPECT_EQ (chooser.getWidth(), 409);
    EXPECT_EQ (chooser.getCategoryList().getSelectedRow(), 2);
    EXPECT_EQ (chooser.getTypeList().getSelectedRow(), 0);

    const auto& root = chooser.getCategoryModel().getRoot();
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (1)[EffectTree::name].toString(), "DRIVE");
    EXPECT_EQ (root.getChild (1).getChild (0)[EffectTree::name].toString(), "Drive B");
    EXPECT_EQ (root.getChild (1).getChild (0)[EffectTree::load].toString(), "1%");
    EXPECT_EQ (root.getChild (1).getChild (1)[EffectTree::load].toString(), "25%");
    settle();
    EXPECT_TRUE (typeChanges (rig.pedal).empty());
    EXPECT_EQ (chooser.getTypeList().getSelectedRow(), 0) << "still selected once the messages ran";

    EffectPickerComponent unknown (model, 0x7F000001, 1);
    EXPECT_EQ (unknown.getCategoryList().getSelectedRow(), 0) << "an unknown effect: bypass";
    EXPECT_EQ (unknown.getTypeList().getSelectedRow(), 0);
}

TEST_F (ChooserTest, ChoosingAnEnabledTypeChangesTheEffectAtOnce)
{
    EffectPickerComponent chooser (model, driveA, 0);
    // JUCE gives keyboard focus only to a component that is showing, and the arrow key step below
    // needs the category list focused.
    chooser.addToDesktop (0);
    chooser.setVisible (true);
    chooser.getTypeList().selectRow (0); // Drive B
    testing_support::runMessageLoopUntil ([&] { return ! typeChanges (rig.pedal).empty(); });
    EXPECT_EQ (typeChanges (rig.pedal), std::vector<uint32_t> { driveB });

    // Another category, then its first type with the right arrow.
    chooser.getCategoryList().selectRow (2);
    settle();
    // ValueTree equality means the same shared node, so the type list works on the tree's own
    // category and not on a copy.
    EXPECT_EQ (chooser.getTypeModel().getTypes(), chooser.getCategoryModel().getRoot().getChild (2));
    chooser.getCategoryList().grabKeyboardFocus();
    EXPECT_TRUE (chooser.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    testing_support::runMessageLoopUntil ([&] { return typeChanges (rig.pedal).size() >= 2; });
    EXPECT_EQ (typeChanges (rig.pedal), (std::vector<uint32_t> { driveB, chorus }));
}

TEST_F (ChooserTest, AChooserLeftOpenOverAReconnectionSendsNothing)
{
    EffectPickerComponent chooser (model, driveA, 0);
    // Raised after the chooser was built, so the chooser belongs to the earlier connection. Row 0
    // is Drive B, a real change that would be sent otherwise.
    model.raiseConnectionNumber();
    chooser.getTypeList().selectRow (0);
    settle();
    EXPECT_TRUE (typeChanges (rig.pedal).empty());
}

TEST_F (ChooserTest, ARefusedTypeIsGreyAndChangesNothing)
{
    install ("LIMIT.KF2", restricted, "Limited", "SPECIAL", 1.0f);
    // Set before the chooser is built, as the enabled marks are read from its tree straight
    // afterwards.
    model.globalFlag10 = false; // restricted effects may not be placed
    EffectPickerComponent chooser (model, driveA, 0);
    const auto category = chooser.getCategoryModel().getRoot().getChild (3);
    ASSERT_EQ (category[EffectTree::name].toString(), "SPECIAL");
    ASSERT_FALSE (bool (category.getChild (0)[EffectTree::enabled]));

    chooser.getCategoryList().selectRow (3);
    settle();
    // Read after the category change, which may move the selection itself, so that only the
    // refused row is tested.
    const int chosen = chooser.getTypeModel().getSelectedRow();
    chooser.getTypeList().selectRow (0);
    settle();
    EXPECT_EQ (chooser.getTypeModel().getSelectedRow(), chosen) << "the refused row is not taken";
    EXPECT_TRUE (typeChanges (rig.pedal).empty());
}

TEST_F (ChooserTest, ClosesItsDialogWhenItsUnitGoes)
{
    EffectPickerComponent::launch (model, chorus, 2);
    ASSERT_NE (findDialogWindow(), nullptr);
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.patches[0].effectIds = { driveA, chorus, 1 }; // unit 2: the chorus's second half
    }
    // The test does not call timerCallback here; the chooser has to notice the change by itself
    // while the loop runs.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return findDialogWindow() == nullptr; }));

    // Without an editing patch it stays; and it closes its own dialog, not another.
    auto* other = EffectPickerComponent::launch (model, driveA, 0);
    auto* window = EffectPickerComponent::launch (model, chorus, 1);
    {
        const std::scoped_lock lock (model.patchMutex);
        // No patch has this index, so the chooser cannot tell whether its unit is still there and
        // must stay open.
        model.patchTable.editingIndex = 99;
    }
    auto* chooser = dynamic_cast<EffectPickerComponent*> (window->getContentComponent());
    ASSERT_NE (chooser, nullptr);
    chooser->timerCallback();
    settle();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 2);
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.editingIndex = 0;
        // The list now ends after unit 0, so unit 1 of the second chooser is gone, while unit 0 of
        // the first still holds its effect.
        model.patchTable.patches[0].effectIds = { driveA };
    }
    chooser->timerCallback();
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 1; }));
    EXPECT_EQ (findDialogWindow(), other);
}
