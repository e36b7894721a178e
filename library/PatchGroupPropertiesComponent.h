#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The content of the "Patch Group Properties" dialog (352 x 176): the group's name, which the user
// edits, its number of patches and, when it carries one, its device text. OK renames the group with
// undo (one transaction) and ends the dialog with 1; Cancel ends it with 0.
class PatchGroupPropertiesComponent : public juce::Component, private juce::Button::Listener
{
public:
    PatchGroupPropertiesComponent (juce::ValueTree& group, juce::UndoManager& undoManager);
    ~PatchGroupPropertiesComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    const juce::Label& getPatchCount() const { return patchCount; }
    const juce::Label& getDeviceCaption() const { return deviceCaption; }
    const juce::Label& getDeviceValue() const { return deviceValue; }

    // The result the dialog ended with; -1 while it runs (tests host it without a window).
    int getResult() const noexcept { return result; }

private:
    void buttonClicked (juce::Button*) override;
    void finish (int value);

    juce::ValueTree group;
    juce::UndoManager& undo;
    juce::Label groupNameCaption, patchesCaption, deviceCaption;
    juce::TextEditor nameEditor;
    juce::Label patchCount, deviceValue;
    juce::TextButton okButton, cancelButton;
    int result = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchGroupPropertiesComponent)
};
