#pragma once

#include "device/TonvaraDeviceDelegate.h"
#include "editor/ClipboardComponent.h"
#include "editor/EffectOverviewComponent.h"
#include "editor/EffectPedalComponent.h"
#include "editor/TunerComponent.h"
#include "library/PatchListComponent.h"
#include "ui/PostedUpdate.h"
#include "ui/RTImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TN;

// The Editor page: the patch being edited on the pedal, with a header (number, name, processor load,
// the ADD, DELETE and CLIP tools around the effect strip, the level knob, SAVE, the tempo with TAP,
// TUNER), one pedal view per unit in a scrolling row, and the patch list beside the clipboard at the
// bottom. Every edit goes to the device model as a queued operation; the page redraws from what the
// model reports, on the message thread (notifications are posted, never waited for).
class EditorPageComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public juce::Slider::Listener,
                            public juce::ChangeListener,
                            public juce::DragAndDropContainer,
                            public EffectOverviewComponent::Listener,
                            public TonvaraDeviceDelegate,
                            public juce::Timer
{
public:
    static constexpr int minTapBpm = 40;
    static constexpr int maxTapBpm = 250;
    static constexpr int saveCheckMs = 500;
    static constexpr int unitsNoticeWidth = 380;
    static constexpr int unitsNoticeHeight = 150;

    explicit EditorPageComponent (TN& model, juce::File clipboardFolder = ClipboardComponent::getClipboardFolder());
    ~EditorPageComponent() override;

    // Selects the list's row of the patch being edited (message thread; the main content posts it).
    void selectEditingPatchRow (bool reselect);
    void clearPatchListSelection();

    // The header name and tempo texts, as they are accepted.
    static juce::String patchNameCharacters();
    static bool isValidPatchName (const juce::String& name);

    // Runs posted notification work now (tests).
    bool flushNotifications();
    // The clock TAP reads, in milliseconds of a monotonic counter (tests replace it).
    void setTapClock (std::function<double()> clock) { tapClock = std::move (clock); }

    // Parts, for tests and the main content.
    PatchListComponent& getPatchList() { return patchList; }
    ClipboardComponent& getClipboard() { return clipboard; }
    EffectOverviewComponent& getEffectStrip() { return effectStrip; }
    TunerComponent& getTuner() { return tuner; }
    juce::Viewport& getPedalViewport() { return pedalViewport; }
    juce::Component& getPedalHolder() { return pedalHolder; }
    const std::vector<std::unique_ptr<EffectPedalComponent>>& getPedals() const { return pedals; }
    RTImageButton& getAddButton() { return addButton; }
    RTImageButton& getDeleteButton() { return deleteButton; }
    RTImageButton& getClipButton() { return clipButton; }
    RTImageButton& getSaveButton() { return saveButton; }
    RTImageButton& getTapButton() { return tapButton; }
    RTImageButton& getTunerButton() { return tunerButton; }
    RTImageButton& getFullSizeButton() { return fullSizeButton; }
    juce::Label& getTempoLabel() { return tempoLabel; }
    juce::Label& getPatchNumberLabel() { return patchNumberLabel; }
    juce::Label& getPatchNameLabel() { return patchNameLabel; }
    juce::Label& getProcessorLabel() { return processorLabel; }
    juce::Slider& getLevelSlider() { return levelSlider; }
    float getProcessorLoad() const noexcept { return processorLoad; }
    bool isUnsavedShown() const noexcept { return unsavedShown; }
    juce::Component* getEffectTypeList() const { return effectTypeList.getComponent(); }

    // Strip listener operations (the strip calls them on the message thread).
    void effectOverviewChanged (EffectOverviewComponent*) override {}
    void effectMoved (EffectOverviewComponent*, int fromIndex, int toIndex) override;
    void effectClicked (int slotNumber) override;
    void clipRangeSelected (int firstIndex, int endIndex) override;
    void clipDropped (int afterIndex) override;

    // Component work.
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // The SAVE check: runs only while the page is shown (in its parent and visible).
    void timerCallback() override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files,
                                               bool& canMoveFiles) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // TonvaraDeviceDelegate: each posts its work to the message thread.
    void deviceStateChanged() override;
    void editingPatchChanged() override;
    void effectStatesChanged (uint32_t patchNumber) override;
    void editingPatchValueChanged (uint32_t kind) override;
    void tunerStateChanged (int what) override;
    void patchListChanged() override;

    // The message-thread halves.
    void rebuildFromEditingPatch();
    void showTuner (bool show);
    void applyDeviceState();
    void updateSaveButton();

private:
    void setupToolButton (RTImageButton& button, const juce::String& caption, int imageKind);
    void updateSaveCheck();
    void clearPedals();
    void cancelActiveTool();
    void setTool (RTImageButton* on, int mode);
    void allToolsOff();
    void showEffectTypeList (int pedalIndex);
    void showUnitsInUseNotice();
    void reloadPedals();
    void applyEditingPatchChanged();
    void applyValueChanges (uint32_t kinds);
    void closeEffectTypeListIfUnitGone();
    void closeEffectTypeList();
    // Runs `then` once unsaved edits are settled: saved without asking (autoSave, in the job itself:
    // `saveFirst` is set), or after the user agreed to "Save Changes"; nothing when the user refused.
    void settleUnsavedEdits (std::function<void (bool saveFirst)> then);
    void cutClip (int first, int end, bool saveFirst);
    void insertClipFromClipboard (int afterIndex, bool saveFirst);
    void renamePatch (const juce::String& text);
    void setTempoText (int bpm);

    TN& model;

    juce::Slider levelSlider;
    PatchListComponent patchList;
    ClipboardComponent clipboard;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    std::vector<std::unique_ptr<EffectPedalComponent>> pedals;
    juce::Component pedalHolder;
    juce::Viewport pedalViewport;
    EffectOverviewComponent effectStrip;
    TunerComponent tuner;
    RTImageButton fullSizeButton;
    RTImageButton addButton, deleteButton, clipButton, saveButton, tapButton, tunerButton;
    juce::Label tempoLabel, patchNumberLabel, patchNameLabel, processorLabel;
    std::optional<double> lastTapTime;
    float processorLoad = 0.0f;
    bool unsavedShown = false;

    std::function<double()> tapClock;
    juce::Component::SafePointer<juce::Component> effectTypeList;

    // Notification work, posted from the model's threads.
    std::atomic<uint32_t> pendingKinds { 0 };
    std::atomic<int> pendingTuner { 0 };
    PostedUpdate stateUpdate, patchUpdate, statesUpdate, valueUpdate, tunerUpdate, listUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPageComponent)
};
