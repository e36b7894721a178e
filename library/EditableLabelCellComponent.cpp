/*
 * Shows one table cell as a label and hands finished edits to the list that owns it. setCell
 * stores the row, column and text limit; the limit then decides the line mode in
 * createEditorComponent, the filter in editorShown and the meaning of Return. A committed change
 * reaches the list through textWasEdited with the stored row and column, so these must still be
 * right when the edit ends.
 */
#include "library/EditableLabelCellComponent.h"

#include "library/CharacterRestrictionFilter.h"
#include "library/PatchCharacterSets.h"
#include "library/PatchListComponent.h"
#include "ui/LanguageSetting.h"

#include <utility>

namespace
{
    // A name is at most this long; a longer limit is a comment's, edited on several lines.
    constexpr int longestSingleLine = 10;
}

EditableLabelCellComponent::EditableLabelCellComponent (PatchListComponent& list) : owner (list)
{
    // A double click opens the editor, a single click does not, and losing the focus commits the
    // text instead of discarding it.
    setEditable (false, true, false);
}

void EditableLabelCellComponent::setCell (int newRow, int newColumnId, int newMaxLength)
{
    row = newRow;
    columnId = newColumnId;
    maxLength = newMaxLength;
}

std::optional<juce::String> EditableLabelCellComponent::closeEditorKeepingText()
{
    auto* open = getCurrentTextEditor();
    if (open == nullptr)
        return std::nullopt;

    // The text is read first because hideEditor destroys the editor. With true it discards the
    // contents, so textWasEdited does not run and only the caller learns of the change.
    const auto typed = open->getText();
    const bool changed = typed != getText();
    hideEditor (true);
    return changed ? std::optional<juce::String> (typed) : std::nullopt;
}

std::unique_ptr<juce::TextEditor::InputFilter> EditableLabelCellComponent::makeFilter (int limit)
{
    if (limit <= 0)
        return nullptr;

    // Under a language other than "en", a limit of 200 takes this branch; a limit of 10 does not,
    // as 10 > 10 is false, and gets the cell set in any language.
    if (getRunLanguage() != "en" && limit > longestSingleLine)
        return std::make_unique<CharacterRestrictionFilter> (juce::String(), limit, true);
    return std::make_unique<CharacterRestrictionFilter> (PatchCharacterSets::cellSet(), limit, false);
}

juce::TextEditor* EditableLabelCellComponent::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setFont (getFont());
    // Only the colours the label was given are carried over; the others stay the editor's own (the
    // look and feel need not know a label's colours while editing).
    const std::pair<int, int> editingColours[] {
        { juce::Label::textWhenEditingColourId, juce::TextEditor::textColourId },
        { juce::Label::backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId },
        { juce::Label::outlineWhenEditingColourId, juce::TextEditor::outlineColourId },
    };
    for (const auto& [labelId, editorId] : editingColours)
        if (isColourSpecified (labelId))
            textEditor->setColour (editorId, findColour (labelId));
    if (maxLength > longestSingleLine)
        textEditor->setMultiLine (true, true);
    return textEditor;
}

void EditableLabelCellComponent::editorShown (juce::TextEditor* shown)
{
    if (shown == nullptr)
        return;
    // The editor takes ownership of the released filter; a limit of 0 gives null and sets no
    // filter.
    if (auto filter = makeFilter (maxLength))
        shown->setInputFilter (filter.release(), true);
}

void EditableLabelCellComponent::textWasEdited()
{
    owner.cellTextEdited (columnId, row, getText());
}

void EditableLabelCellComponent::textEditorReturnKeyPressed (juce::TextEditor& pressed)
{
    if (maxLength <= longestSingleLine)
    {
        juce::Label::textEditorReturnKeyPressed (pressed);
        return;
    }

    // The comment's editor starts a new line at the caret; over a selection Return does nothing.
    if (pressed.getHighlightedRegion().isEmpty())
        pressed.insertTextAtCaret ("\n");
}

void EditableLabelCellComponent::textEditorTextChanged (juce::TextEditor& changed)
{
    juce::Label::textEditorTextChanged (changed);

    // A change that reaches an editor nobody types into (the focus went elsewhere) is committed.
    if (! hasKeyboardFocus (true) && ! isCurrentlyBlockedByAnotherModalComponent())
        hideEditor (false);
}

void EditableLabelCellComponent::inputAttemptWhenModal()
{
    // Called directly because the Return handler would insert a line break in a long text and
    // leave the editor open.
    if (isBeingEdited())
        hideEditor (false);
}

juce::Component* EditableLabelCellComponent::rowComponent() const
{
    return owner.getComponentForRowNumber (row);
}

// The event is moved into the row's coordinates: x = 5 in a cell that starts 100 pixels into the
// row becomes 105. Without a row component it is dropped.
void EditableLabelCellComponent::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseEnter (e.getEventRelativeTo (target));
}

void EditableLabelCellComponent::mouseExit (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseExit (e.getEventRelativeTo (target));
}

void EditableLabelCellComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDown (e.getEventRelativeTo (target));
}

void EditableLabelCellComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDrag (e.getEventRelativeTo (target));
}

void EditableLabelCellComponent::mouseUp (const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseUp (e.getEventRelativeTo (target));
}
