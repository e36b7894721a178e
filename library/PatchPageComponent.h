#pragma once

#include "device/TonvaraDeviceDelegate.h"
#include "library/PatchListComponent.h"
#include "library/PatchPoolComponent.h"
#include "ui/PostedUpdate.h"
#include "ui/TNImageComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TN;

// The Patch page: the pedal's patch list on the left, the Patch Pool on the right, split by a
// draggable bar, and below the bar one button that backs up every pedal patch into the pool
// ("Backup All") or, while a backup group is selected in the pool, writes it back ("Restore All").
// Patch-list rows dragged out of the application become patch files.
class PatchPageComponent : public juce::Component,
                           private juce::Button::Listener,
                           public juce::DragAndDropContainer,
                           private juce::ChangeListener,
                           public TonvaraDeviceDelegate
{
public:
    PatchPageComponent (TN& model, juce::UndoManager& undoManager, const juce::File& userDataFolder, const juce::File& legacyFolder);
    // The product's: the process-wide undo manager and the user's folders.
    explicit PatchPageComponent (TN& model);
    ~PatchPageComponent() override;

    PatchListComponent& getPatchList() noexcept { return patchList; }
    PatchPoolComponent& getPool() noexcept { return pool; }
    juce::TextButton& getBackupButton() noexcept { return backupButton; }
    juce::TextButton& getRestoreButton() noexcept { return restoreButton; }
    TNImageComponent& getBackupArrowLeft() noexcept { return backupArrowLeft; }
    TNImageComponent& getRestoreArrowLeft() noexcept { return restoreArrowLeft; }

    // Runs posted notifications now (tests).
    bool flushNotifications();

    void paint (juce::Graphics&) override;
    void resized() override;

    void deviceStateChanged() override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files,
                                               bool& canMoveFiles) override;

    // Swaps "Backup All" and "Restore All" as the pool's selection and focus say.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

private:
    void applyState();
    void backupAll();

    TN& model;
    juce::UndoManager& undo;
    PatchListComponent patchList;
    PatchPoolComponent pool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> bar;
    juce::TextButton backupButton, restoreButton;
    TNImageComponent backupArrowLeft, backupArrowRight, restoreArrowLeft, restoreArrowRight;
    PostedUpdate stateUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPageComponent)
};
