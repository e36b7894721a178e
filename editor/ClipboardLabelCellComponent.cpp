/*
 * Places one label over a table cell, opens its text editor there and hides it again when editing
 * ends. beginEdit stores the row and the callback before showing the editor, and textWasEdited
 * hands both the row and the new text back.
 */
#include "editor/ClipboardLabelCellComponent.h"

#include "editor/EditorPageColours.h"
#include "ui/AppFonts.h"

juce::String ClipboardLabelCellComponent::allowedCharacters()
{
    juce::String allowed;
    for (juce::juce_wchar c = 0x20; c <= 0x7E; ++c)
        if (juce::String ("\"*/:<>?\\|").indexOfChar (c) < 0)
            allowed += juce::String::charToString (c);
    return allowed;
}

ClipboardLabelCellComponent::ClipboardLabelCellComponent()
{
    setFont (getAppFont (juce::Font::bold, 20.0f));
    setColour (textColourId, juce::Colours::black);
    setColour (backgroundColourId, EditorPageColours::cell);
    setBorderSize ({ 10, 12, 10, 12 });
    setEditable (false, true, false);
}

void ClipboardLabelCellComponent::beginEdit (int r, const juce::String& text, juce::Rectangle<int> cell,
                                             std::function<void (int, const juce::String&)> commit)
{
    row = r;
    onCommit = std::move (commit);
    // Sent without notification, so that filling in the old name does not count as an edit.
    setText (text, juce::dontSendNotification);
    setBounds (cell);
    setVisible (true);
    toFront (false);
    showEditor();
}

juce::TextEditor* ClipboardLabelCellComponent::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    // Applied to each new editor, since the label creates one every time editing starts.
    textEditor->setInputRestrictions (maxLength, allowedCharacters());
    return textEditor;
}

void ClipboardLabelCellComponent::textWasEdited()
{
    if (onCommit)
        onCommit (row, getText());
}

void ClipboardLabelCellComponent::editorAboutToBeHidden (juce::TextEditor*)
{
    setVisible (false);
}
