#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class PatchListComponent;

// The in-place editor of a patch list's name and comment cells: a label that a double click edits.
// Its input is restricted by the interface language to what a patch name or comment may hold; a
// committed edit goes to the list. Mouse actions on the cell act on the list's row.
class EditableLabelCellComponent : public juce::Label
{
public:
    explicit EditableLabelCellComponent (PatchListComponent& owner);

    // Which cell it shows, and the text's limit (10 for the name, 200 for the comment; 0: none).
    void setCell (int row, int columnId, int maxLength);
    int getRow() const noexcept { return row; }
    int getColumnId() const noexcept { return columnId; }
    int getMaxLength() const noexcept { return maxLength; }

    // Closes an open editor without committing it; the text typed into it when that differs from the
    // label's (nothing otherwise, or when no editor is open).
    std::optional<juce::String> closeEditorKeepingText();

    // The input filter for a limit under the "language" setting (null for no limit).
    static std::unique_ptr<juce::TextEditor::InputFilter> makeFilter (int maxLength);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void inputAttemptWhenModal() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;
    void textWasEdited() override;

private:
    juce::Component* rowComponent() const;

    PatchListComponent& owner;
    int row = -1;
    int columnId = 0;
    int maxLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableLabelCellComponent)
};
