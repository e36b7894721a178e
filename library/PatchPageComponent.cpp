/*
 * Joins the pedal's patch list and the pool on one page and turns pedal patches into files. Device
 * state changes are posted and then set whether the two buttons are enabled, while change messages
 * from the pool decide which of the two is visible, so the two conditions stay independent.
 * Backing up and dragging out both copy the patches from the model first and write files from the
 * copies; restoring is left to the pool. The list holds a plain pointer to the pool, which the
 * page sets and clears.
 */
#include "library/PatchPageComponent.h"

#include "device/TN.h"
#include "library/PatchPageImages.h"
#include "library/PatchPoolColours.h"
#include "library/PatchTableReads.h"
#include "online/SafeFileName.h"
#include "ui/AppUndoManager.h"
#include "ui/AppUtils.h"
#include "ui/DialogLauncher.h"
#include "ui/DragOutRules.h"
#include "ui/Palette.h"
#include "ui/TNDialogComponent.h"

namespace
{
    constexpr int buttonBandHeight = 40;
    constexpr int buttonWidth = 114, buttonHeight = 23;

    void setUpButton (juce::TextButton& button, const juce::String& text)
    {
        button.setButtonText (juce::translate (text));
        button.setColour (juce::TextButton::buttonColourId, PatchPoolColours::pageButton);
        button.setColour (juce::TextButton::textColourOffId, PatchPoolColours::pageButtonText);
    }
}

PatchPageComponent::PatchPageComponent (TN& m, juce::UndoManager& undoManager, const juce::File& userData, const juce::File& legacy)
    : model (m),
      undo (undoManager),
      patchList (false, m),
      pool (m, undoManager, userData, legacy),
      stateUpdate ([this] { applyState(); })
{
    addAndMakeVisible (patchList);
    addAndMakeVisible (pool);
    patchList.setPatchPool (&pool);

    // Sizes are minimum, maximum, preferred; negative ones are fractions of the total width,
    // positive ones pixels. At 1200 pixels the list may take 600 to 1080 and prefers 900. The
    // indices must match the order of the array in resized().
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 256, 360, 256);
    // Tied to layout item 1. Dragging it makes JUCE call resized() on this page, so the buttons
    // below follow the bar.
    bar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);
    addAndMakeVisible (*bar);

    setUpButton (backupButton, "Backup All");
    backupButton.addListener (this);
    addAndMakeVisible (backupButton);
    backupArrowLeft.setImage (PatchPageImages::backupArrowLeft());
    backupArrowRight.setImage (PatchPageImages::backupArrowRight());
    addAndMakeVisible (backupArrowLeft);
    addAndMakeVisible (backupArrowRight);

    setUpButton (restoreButton, "Restore All");
    // Acts on the press, before the focus leaves the pool (which would hide the button).
    restoreButton.setTriggeredOnMouseDown (true);
    restoreButton.addListener (this);
    addChildComponent (restoreButton);
    restoreArrowLeft.setImage (PatchPageImages::restoreArrowLeft());
    restoreArrowRight.setImage (PatchPageImages::restoreArrowRight());
    addChildComponent (restoreArrowLeft);
    addChildComponent (restoreArrowRight);

    // applyState() leaves the buttons alone in some states, so they need a defined start: disabled
    // until the pedal is seen connected.
    backupButton.setEnabled (false);
    restoreButton.setEnabled (false);

    pool.addChangeListener (this);
    // Registered before the state is first read, so a change in between is still posted.
    model.addListener (this);
    // Built after the pedal connected: the buttons follow the state it is in now.
    applyState();
}

PatchPageComponent::PatchPageComponent (TN& m)
    : PatchPageComponent (m, ::getUndoManager(), AppUtils::GetUserDataFolder(), AppUtils::GetLegacyDataFolder())
{
}

PatchPageComponent::~PatchPageComponent()
{
    // Nothing done before closing can be undone after the next start (its files in "Temp" go too).
    undo.clearUndoHistory();
    // Unregister first, then cancel: in the other order a late notification could post an update
    // again after the cancel.
    model.removeListener (this);
    stateUpdate.cancel();
    pool.removeChangeListener (this);
    // The pool is declared after the list and so is destroyed before it; the list must not keep
    // the pointer.
    patchList.setPatchPool (nullptr);
}

void PatchPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::pageBackground);
}

void PatchPageComponent::resized()
{
    juce::Component* items[] = { &patchList, bar.get(), &pool };
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight() - buttonBandHeight, false, true);

    const auto bx = bar->getX();
    const auto by = bar->getBottom();
    // Centred on the bar's left edge. With bx = 700 the button spans 643 to 757 and the arrows end
    // at 636 and start at 764, a gap of 7 on both sides.
    backupButton.setBounds (bx - buttonWidth / 2, by + 8, buttonWidth, buttonHeight);
    restoreButton.setBounds (backupButton.getBounds());

    const auto picture = backupArrowLeft.getImage();
    // Pictures are drawn at half their pixel size; this one's size serves for all four arrows.
    const auto w = picture.getWidth() / 2, h = picture.getHeight() / 2;
    backupArrowLeft.setBounds (bx - 64 - w, by + 9, w, h);
    backupArrowRight.setBounds (bx + 64, by + 7, w, h);
    restoreArrowLeft.setBounds (bx - 64 - w, by + 7, w, h);
    restoreArrowRight.setBounds (bx + 64, by + 9, w, h);
}

void PatchPageComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &pool)
        return;
    // The argument true also counts focus held by a child of the pool.
    const bool show = pool.isBackupGroupSelected() && pool.hasKeyboardFocus (true);
    if (restoreButton.isVisible() == show)
        return;
    restoreButton.setVisible (show);
    restoreArrowLeft.setVisible (show);
    restoreArrowRight.setVisible (show);
    backupButton.setVisible (! show);
    backupArrowLeft.setVisible (! show);
    backupArrowRight.setVisible (! show);
}

void PatchPageComponent::buttonClicked (juce::Button* button)
{
    if (button == &backupButton)
        backupAll();
    else if (button == &restoreButton)
        pool.restoreSelectedBackup();
}

void PatchPageComponent::backupAll()
{
    auto message = std::make_unique<TNDialogComponent> (juce::translate ("Creating Backup"), false, false);
    message->setSize (352, 124);
    // A safe pointer, because the window may already be deleted by the time the backup returns.
    juce::Component::SafePointer<juce::DialogWindow> dialog (
        launchDialogWindow (std::move (message), "VORN Tonvara", Palette::background, false, false));

    // Copies taken under the model's lock; the files are written without it.
    pool.addPatches (PatchTableReads::copyAllPatches (model), -1, true, {});

    // Ends however the backup went.
    if (auto* window = dialog.getComponent())
        window->exitModalState (0);
}

void PatchPageComponent::deviceStateChanged()
{
    stateUpdate.post();
}

void PatchPageComponent::applyState()
{
    // Other states keep the buttons as they are.
    const auto state = model.getState();
    if (state != DeviceState::Connected && ! isPedalContentGone (state))
        return;
    backupButton.setEnabled (state == DeviceState::Connected);
    restoreButton.setEnabled (state == DeviceState::Connected);
}

bool PatchPageComponent::flushNotifications()
{
    const bool ran = stateUpdate.flush();
    // The pool's flush stands first in the expression; after "ran ||" it would be skipped whenever
    // the state update had run.
    return pool.flushPending() || ran;
}

bool PatchPageComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    // Only a pointer outside the window makes it a drag of files; inside, the rows must still
    // reach the targets in it.
    if (DragOutRules::isPointerInsideOwnWindow (*this))
        return false;

    const auto temp = pool.getStore().getPatchesFolder().getChildFile ("Temp");
    if (! temp.isDirectory() && ! temp.createDirectory())
        return false;

    std::vector<int> rows;
    const auto selection = patchList.getSelectedRows();
    // Indexing a SparseSet counts selected values, not ranges: with rows 2 to 4 and 7 selected,
    // size() is 4 and selection[3] is 7.
    for (int i = 0; i < selection.size(); ++i)
        rows.push_back (selection[i]);
    const auto patches = PatchTableReads::copyPatches (model, rows);
    if (patches.empty())
        return false;

    if (patches.size() == 1)
    {
        const auto file = PatchPoolStore::writePatchFile (patches.front(), temp, false, {});
        if (file == juce::File())
            return false;
        files.add (file.getFullPathName());
    }
    else
    {
        // The time is written with hyphens because Windows file names cannot hold colons.
        const auto folder = nonexistentChildFile (temp, "New Patch Group " + juce::Time::getCurrentTime().formatted ("%Y%m%d %H-%M-%S"), {});
        if (folder == juce::File() || ! folder.createDirectory())
            return false;
        int written = 0;
        // The prefix is the position in the selection, so the files keep the list's order. A
        // failed write leaves a gap, such as "1 - " and "3 - ", and the rest are still dragged.
        for (size_t k = 0; k < patches.size(); ++k)
            if (PatchPoolStore::writePatchFile (patches[k], folder, false, juce::String (k + 1) + " - ") != juce::File())
                ++written;
        if (written == 0)
        {
            // No empty folder is handed out or left behind.
            folder.deleteRecursively();
            return false;
        }
        files.add (folder.getFullPathName());
    }
    // The receiver may move the files instead of copying them, since they are copies made for this
    // drag.
    canMoveFiles = true;
    return true;
}
