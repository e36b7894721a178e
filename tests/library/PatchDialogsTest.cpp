/*
 * Drives the save dialog and the patch properties dialog against the pedal of a PatchListRig, and
 * checks both what they show and which messages reach the pedal. A dialog is built directly on the
 * rig's model, or opened through the patch list and then fetched with findDialogContent. Writes to
 * the pedal run as jobs and answers come through callbacks, so a test calls waitForJobs or
 * runMessageLoopUntil before it reads the table, the answer or the received messages. The undo
 * history and the language outlive a single test, so they are reset.
 */
#include "PatchListRig.h"

#include "library/PatchPropertiesComponent.h"
#include "library/SavePatchDialogComponent.h"
#include "link/AppSettings.h"
#include "ui/LanguageSetting.h"
#include "link/Constants.h"
#include "ui/AppUndoManager.h"
#include "ui/TNDialogComponent.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::PatchListRig;
    using testing_support::runMessageLoopUntil;

    // The run's language, which the input rules follow (the setting is read at start).
    void setLanguage (const juce::String& language)
    {
        setRunLanguage (language);
    }

    // The "Patch Save" messages the pedal received: their data bytes after the command.
    std::vector<std::vector<uint8_t>> patchSaves (const testing_support::ConnectRig& rig)
    {
        std::vector<std::vector<uint8_t>> saves;
        // The size is tested first, so bytes 3 and 4 are read only if they exist. A body of 11
        // bytes, the shortest accepted, yields 6 data bytes after the five skipped ones.
        for (const auto& body : rig.received())
            if (body.size() >= 11 && body[3] == 0x64 && body[4] == 0x0D)
                saves.emplace_back (body.begin() + 5, body.end());
        return saves;
    }

    class PatchDialogsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            getUndoManager().clearUndoHistory();
            ASSERT_TRUE (rig.connected);
        }
        void TearDown() override { getUndoManager().clearUndoHistory(); }

        // Twelve places make 11 the last index, which the wrap-around test steps to and which
        // needs a group number other than 0 in the save message.
        PatchListRig rig { 12 };
    };

    TEST_F (PatchDialogsTest, SaveDialogWrapsAroundAndSavesIntoThePickedPlace)
    {
        SavePatchDialogComponent dialog (0, rig.model());
        EXPECT_EQ (dialog.getWidth(), 352);
        EXPECT_EQ (dialog.getHeight(), 124);
        EXPECT_EQ (dialog.getNextButton().getBounds(), juce::Rectangle<int> (300, 48, 10, 6));
        EXPECT_EQ (dialog.getPrevButton().getBounds(), juce::Rectangle<int> (300, 32, 10, 6));

        // One step back from place 0 lands on 12 - 1 = 11, and one step on from 11 returns to 0.
        // The eleven steps below then reach 11 the long way, without wrapping.
        dialog.buttonClicked (&dialog.getPrevButton());
        EXPECT_EQ (dialog.getTargetIndex(), 11);
        dialog.buttonClicked (&dialog.getNextButton());
        EXPECT_EQ (dialog.getTargetIndex(), 0);
        for (int i = 0; i < 11; ++i)
            dialog.buttonClicked (&dialog.getNextButton());
        EXPECT_EQ (dialog.getTargetIndex(), 11);
        EXPECT_EQ (dialog.getSourceIndex(), 0);

        // Place 11 of banks of 100 in groups of 10: bank 0, group 1, position 1, each as two 7-bit groups.
        dialog.buttonClicked (&dialog.getOkButton());
        ASSERT_TRUE (rig.waitForJobs());
        const auto saves = patchSaves (rig.rig);
        ASSERT_EQ (saves.size(), 1u);
        // Each number is sent low group first: 11 / 100 = 0 gives 0, 0, then 11 % 100 / 10 = 1
        // gives 1, 0, and 11 % 10 = 1 gives 1, 0.
        EXPECT_EQ (saves[0], (std::vector<uint8_t> { 0, 0, 1, 0, 1, 0 }));
    }

    TEST_F (PatchDialogsTest, SaveDialogWithoutPatchesNeitherCrashesNorSendsAndSaysItSavedNothing)
    {
        rig.model().Disconnect();
        // The optional keeps "not answered yet" apart from "answered false", so the wait below
        // cannot pass without a callback.
        std::optional<bool> saved;
        SavePatchDialogComponent dialog (3, rig.model(), [&saved] (bool result) { saved = result; });
        dialog.buttonClicked (&dialog.getNextButton());
        dialog.buttonClicked (&dialog.getPrevButton());
        (void) dialog.createComponentSnapshot (dialog.getLocalBounds());
        dialog.buttonClicked (&dialog.getOkButton());
        ASSERT_TRUE (rig.waitForJobs());
        EXPECT_TRUE (patchSaves (rig.rig).empty());
        ASSERT_TRUE (runMessageLoopUntil ([&saved] { return saved.has_value(); }));
        EXPECT_FALSE (*saved);
    }

    TEST_F (PatchDialogsTest, ASaveThatCannotReachThePedalIsAnsweredAsNotSavedAndTold)
    {
        rig.list->selectRow (2);
        std::optional<bool> answer;
        rig.list->saveChanges ([&answer] (bool saved) { answer = saved; });
        auto* dialog = PatchListRig::findDialogContent<SavePatchDialogComponent>();
        ASSERT_NE (dialog, nullptr);

        // The pedal goes while the dialog is open; OK then saves nothing.
        rig.model().Disconnect();
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (runMessageLoopUntil ([&answer] { return answer.has_value(); }));
        EXPECT_FALSE (*answer);
        EXPECT_TRUE (patchSaves (rig.rig).empty());
        EXPECT_TRUE (runMessageLoopUntil ([] {
            auto* notice = PatchListRig::findDialogContent<TNDialogComponent>();
            return notice != nullptr && notice->getMessage() == "The patch could not be saved.";
        }));
    }

    TEST_F (PatchDialogsTest, SaveChangesAnswersWhenTheDialogEnds)
    {
        rig.list->selectRow (2);
        ASSERT_EQ (rig.list->getLastSelectedRow(), 2);
        std::optional<bool> answer;
        rig.list->saveChanges ([&answer] (bool saved) { answer = saved; });
        auto* dialog = PatchListRig::findDialogContent<SavePatchDialogComponent>();
        ASSERT_NE (dialog, nullptr);
        EXPECT_FALSE (answer.has_value()); // nothing waits for the answer
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (runMessageLoopUntil ([&answer] { return answer.has_value(); }));
        EXPECT_FALSE (*answer);

        // Without this reset the next wait would end at once on the false left by the first round.
        answer.reset();
        rig.list->saveChanges ([&answer] (bool saved) { answer = saved; });
        dialog = PatchListRig::findDialogContent<SavePatchDialogComponent>();
        ASSERT_NE (dialog, nullptr);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (runMessageLoopUntil ([&answer] { return answer.has_value(); }));
        EXPECT_TRUE (*answer);
        ASSERT_TRUE (rig.waitForJobs());
        // One save in total also shows that the cancelled first dialog sent nothing.
        EXPECT_EQ (patchSaves (rig.rig).size(), 1u);
    }

    TEST_F (PatchDialogsTest, PropertiesEditNameAndCommentAndListTheEffects)
    {
        setLanguage ("en");
        DevicePatch patch;
        patch.name = "Lead";
        patch.comment = "old";
        patch.effectIds = { 0 };
        patch.modules.resize (1);
        // With minLevel 3 the properties list three numbered lines although the patch holds one
        // effect; id 0 puts no name after its number.
        rig.model().patchSupport.minLevel = 3;

        PatchPropertiesComponent properties (patch, rig.model());
        EXPECT_EQ (properties.getWidth(), 352);
        EXPECT_EQ (properties.getHeight(), 347);
        EXPECT_EQ (properties.getEffectsEditor().getText(), "(1)\n(2)\n(3)\n");
        EXPECT_FALSE (properties.applyChanges()); // OK without a change ends with 0

        auto& name = properties.getNameEditor();
        name.setHighlightedRegion ({ 0, 4 });
        // The selection covers all of "Lead", so the new text has the full length to itself.
        // Dropping * and : leaves the 12 characters Abcdefghijkl, and the limit of 10 cuts them to
        // Abcdefghij.
        name.insertTextAtCaret ("Ab*c:defghijkl");
        EXPECT_EQ (name.getText(), "Abcdefghij");

        auto& comment = properties.getCommentEditor();
        comment.setHighlightedRegion ({ 0, 3 });
        comment.insertTextAtCaret ("5$ 5% ~x");
        EXPECT_EQ (comment.getText(), "5 5 x");

        // The result tells whether anything changed. The new texts land in the caller's own patch
        // object, which therefore has to outlive the component.
        EXPECT_TRUE (properties.applyChanges());
        EXPECT_EQ (patch.name, "Abcdefghij");
        EXPECT_EQ (patch.comment, "5 5 x");
    }

    TEST_F (PatchDialogsTest, PropertiesCommentCountsShiftJisBytesInJapanese)
    {
        setLanguage ("ja");
        DevicePatch patch;
        PatchPropertiesComponent properties (patch, rig.model());
        auto& comment = properties.getCommentEditor();
        comment.insertTextAtCaret ("$%~*");
        EXPECT_EQ (comment.getText(), "$%~*");
        // The language belongs to the whole run, so it goes back to English for the tests that
        // follow.
        setLanguage ("en");
    }

    TEST_F (PatchDialogsTest, PropertiesOkWritesTheChangeAsANewUndoableAction)
    {
        // An earlier rename on another row gives the undo below something it must leave alone.
        rig.list->cellTextEdited (PatchListComponent::nameColumn, 0, "First");
        ASSERT_TRUE (rig.waitForJobs());

        rig.list->selectRow (1);
        // The click makes row 1 the current row, the one whose properties open next.
        rig.list->listBoxItemClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f,
                                                           0.0f, 0.0f, 0.0f, 0.0f, rig.list.get(), rig.list.get(),
                                                           juce::Time(), {}, juce::Time(), 1, false));
        rig.list->showPatchProperties();
        auto* properties = PatchListRig::findDialogContent<PatchPropertiesComponent>();
        ASSERT_NE (properties, nullptr);
        properties->getNameEditor().setText ("Second", false);
        properties->buttonClicked (&properties->getOkButton());
        ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.tableNames()[1] == "Second"; }));
        ASSERT_TRUE (rig.waitForJobs());

        // Undo takes back the properties change only, not the rename before it.
        ASSERT_TRUE (getUndoManager().undo());
        ASSERT_TRUE (rig.waitForJobs());
        EXPECT_EQ (rig.tableNames()[1], "P1");
        EXPECT_EQ (rig.tableNames()[0], "First");
    }
}
