/*
 * Shows a group's name, patch count and, if it has one, its device, and lets the user change the
 * name. Return and Escape trigger the same buttons as the mouse, so every ending passes through
 * buttonClicked and then finish. The group is changed only on OK, through the undo manager. finish
 * keeps the result and ends the modal state of the surrounding dialog window.
 */
#include "library/PatchGroupPropertiesComponent.h"

#include "library/BlockCharsEditorFilter.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"

namespace
{
    const juce::Identifier nameProperty ("name"), deviceProperty ("device");

    void setUpCaption (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (getAppFont (juce::Font::bold, 13.0f));
        label.setJustificationType (juce::Justification::centredRight);
        label.setEditable (false);
        label.setColour (juce::Label::textColourId, Palette::text);
    }
}

PatchGroupPropertiesComponent::PatchGroupPropertiesComponent (juce::ValueTree& g, juce::UndoManager& undoManager)
    : group (g), undo (undoManager)
{
    const bool hasDevice = group.hasProperty (deviceProperty);
    setUpCaption (groupNameCaption, juce::translate ("Group Name"));
    setUpCaption (patchesCaption, juce::translate ("# Patches"));
    setUpCaption (deviceCaption, juce::translate ("Device"));
    addAndMakeVisible (groupNameCaption);
    addAndMakeVisible (patchesCaption);
    addChildComponent (deviceCaption);
    // addChildComponent leaves the caption hidden, so a group without a device shows neither
    // caption nor value.
    deviceCaption.setVisible (hasDevice);

    // "false" keeps the initial text from being reported as a change.
    nameEditor.setText (group.getProperty (nameProperty).toString(), false);
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.setReturnKeyStartsNewLine (false);
    // Lets Return and Escape pass through the editor to keyPressed; otherwise they would do
    // nothing while the name is being typed.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    // "true" hands the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new BlockCharsEditorFilter(), true);
    addAndMakeVisible (nameEditor);

    // Counted once, when the component is made; later changes to the group do not update it.
    patchCount.setText (juce::String (group.getNumChildren()), juce::dontSendNotification);
    patchCount.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (patchCount);

    if (hasDevice)
    {
        deviceValue.setText (group.getProperty (deviceProperty).toString(), juce::dontSendNotification);
        deviceValue.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (deviceValue);
    }

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));
    okButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

PatchGroupPropertiesComponent::~PatchGroupPropertiesComponent() = default;

void PatchGroupPropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

bool PatchGroupPropertiesComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // triggerClick posts the click, so buttonClicked runs after this method has returned.
        cancelButton.triggerClick();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }
    return juce::Component::keyPressed (key);
}

void PatchGroupPropertiesComponent::resized()
{
    // The buttons hang from the lower edge while the rows keep fixed places: at a height of 180
    // the buttons start at 138.
    const auto h = getHeight();
    groupNameCaption.setBounds (6, 26, 90, 14);
    patchesCaption.setBounds (6, 66, 90, 14);
    deviceCaption.setBounds (6, 106, 90, 14);
    nameEditor.setBounds (108, 21, 208, 26);
    patchCount.setBounds (108, 66, 208, 14);
    deviceValue.setBounds (108, 106, 208, 14);
    okButton.setBounds (108, h - 42, 44, 26);
    cancelButton.setBounds (198, h - 42, 80, 26);
}

void PatchGroupPropertiesComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        const auto text = nameEditor.getText();
        // An unchanged name starts no transaction, so OK alone adds no undo step.
        if (text != group.getProperty (nameProperty).toString())
        {
            // A transaction of its own lets the rename be undone without taking earlier changes
            // with it.
            undo.beginNewTransaction();
            group.setProperty (nameProperty, text, &undo);
        }
        finish (1);
    }
    else
    {
        finish (0);
    }
}

void PatchGroupPropertiesComponent::finish (int value)
{
    // Stored before the modal state ends, so it is set whatever the exit sets off, and also when
    // no dialog window surrounds the component. 1 stands for OK, 0 for Cancel.
    result = value;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (value);
}
