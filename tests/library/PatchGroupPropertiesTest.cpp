/*
 * Checks the properties dialog of a patch group and the filter on its name field. Each test builds
 * a small group tree and an undo manager of its own, edits the name or confirms the dialog, then
 * reads the result from the tree. Button clicks are delivered through the message loop, so the
 * loop runs briefly before a result is read.
 */
#include "library/BlockCharsEditorFilter.h"
#include "library/PatchGroupPropertiesComponent.h"

#include <gtest/gtest.h>

namespace
{
    // The patches are empty nodes, since the dialog only counts them. The device property is left
    // out entirely when not wanted, because its presence decides whether the device row shows.
    juce::ValueTree groupOf (int patches, bool withDevice)
    {
        juce::ValueTree group ("PatchGroup");
        group.setProperty ("name", "Live", nullptr);
        if (withDevice)
            group.setProperty ("device", "VORN R8", nullptr);
        for (int i = 0; i < patches; ++i)
            group.appendChild (juce::ValueTree ("Patch"), nullptr);
        return group;
    }
}

TEST (PatchGroupProperties, TheNameKeepsOutTheNineCharacters)
{
    BlockCharsEditorFilter filter;
    juce::TextEditor editor;
    // Nine blocked characters stand between ten letters, so exactly the ten letters remain.
    EXPECT_EQ (filter.filterNewText (editor, "a\\b/c:d*e?f\"g<h>i|j"), "abcdefghij");
    EXPECT_EQ (filter.filterNewText (editor, juce::String::fromUTF8 ("Gr\xC3\xBCn 2.0 (live)")), juce::String::fromUTF8 ("Gr\xC3\xBCn 2.0 (live)"));
    // The filter removes characters but sets no limit on length.
    EXPECT_EQ (filter.filterNewText (editor, juce::String::repeatedString ("x", 500)).length(), 500);

    // Typed or pasted into the dialog's editor.
    auto group = groupOf (2, false);
    juce::UndoManager undo (10, 1);
    PatchGroupPropertiesComponent dialog (group, undo);
    dialog.getNameEditor().setText ({});
    // insertTextAtCaret passes through the input filter as typing does, whereas setText bypasses
    // it. "New/Group:1" loses the slash and the colon.
    dialog.getNameEditor().insertTextAtCaret ("New/Group:1");
    EXPECT_EQ (dialog.getNameEditor().getText(), "NewGroup1");
}

TEST (PatchGroupProperties, OkRenamesWithOneUndoAndOnlyWhenTheNameChanged)
{
    auto group = groupOf (3, false);
    juce::UndoManager undo (10, 1);
    {
        // The blocks share one group and one undo manager, so each starts from the name the
        // previous one left.
        PatchGroupPropertiesComponent dialog (group, undo);
        dialog.setSize (352, 176);
        EXPECT_EQ (dialog.getPatchCount().getText(), "3");
        EXPECT_FALSE (dialog.getDeviceCaption().isVisible());
        // triggerClick only posts the click; without the loop on the next line the result would be
        // read too early.
        dialog.getOkButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (dialog.getResult(), 1);
        // OK still ends with 1, but an unchanged name adds no undo step.
        EXPECT_FALSE (undo.canUndo());
    }
    {
        PatchGroupPropertiesComponent dialog (group, undo);
        dialog.getNameEditor().setText ("Renamed");
        // Return in the dialog confirms it.
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (dialog.getResult(), 1);
        EXPECT_EQ (group.getProperty ("name").toString(), "Renamed");
        // A single undo restores "Live", so the rename is one transaction.
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (group.getProperty ("name").toString(), "Live");
    }
    {
        // An empty name is accepted.
        PatchGroupPropertiesComponent dialog (group, undo);
        dialog.getNameEditor().setText ({});
        dialog.getOkButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (group.getProperty ("name").toString(), "");
    }
    {
        // Escape cancels and changes nothing.
        PatchGroupPropertiesComponent dialog (group, undo);
        dialog.getNameEditor().setText ("Other");
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (dialog.getResult(), 0);
        // Still the empty name accepted in the block before; "Other" never reached the group.
        EXPECT_EQ (group.getProperty ("name").toString(), "");
    }
}

TEST (PatchGroupProperties, TheDeviceRowShowsOnlyForAGroupThatCarriesIt)
{
    auto with = groupOf (1, true);
    auto without = groupOf (1, false);
    juce::UndoManager undo (10, 1);
    // Both dialogs are only built, not confirmed: the visibility of the device row is settled in
    // the constructor.
    PatchGroupPropertiesComponent a (with, undo), b (without, undo);
    EXPECT_TRUE (a.getDeviceCaption().isVisible());
    EXPECT_TRUE (a.getDeviceValue().isVisible());
    EXPECT_EQ (a.getDeviceValue().getText(), "VORN R8");
    EXPECT_FALSE (b.getDeviceCaption().isVisible());
    EXPECT_FALSE (b.getDeviceValue().isVisible());
}
