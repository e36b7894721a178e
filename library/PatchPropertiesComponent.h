#pragma once

#include "device/DevicePatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TN;
class CharacterRestrictionFilter;

// The content of the "Patch Properties" dialog (352 x 347): the patch's name and comment, which the
// user edits, and its effect chain. It edits the caller's copy of the patch only; OK with a change
// ends the dialog with 1, OK without one and Cancel with 0.
class PatchPropertiesComponent : public juce::Component, private juce::Button::Listener
{
public:
    PatchPropertiesComponent (DevicePatch& patch, TN& model);
    ~PatchPropertiesComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // Stores the edited name and comment into the patch; whether either changed.
    bool applyChanges();

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextEditor& getCommentEditor() { return commentEditor; }
    juce::TextEditor& getEffectsEditor() { return effectsEditor; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

    void buttonClicked (juce::Button*) override;

private:
    void finish (int result);

    DevicePatch& patch;
    juce::Label nameLabel, commentLabel, effectLabel;
    std::unique_ptr<CharacterRestrictionFilter> commentFilter; // outlives the editor that uses it
    juce::TextEditor nameEditor, commentEditor, effectsEditor;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchPropertiesComponent)
};
