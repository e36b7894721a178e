/*
 * Decides how much of an editor's new input may go in. filterNewText only collects the editor's
 * text and selection; filter drops characters that are not allowed and then applies one of two
 * length rules.
 */
#include "library/CharacterRestrictionFilter.h"

#include "link/TextHelpers.h"


CharacterRestrictionFilter::CharacterRestrictionFilter (const juce::String& allowed, int maximum, bool shiftJisBytes)
    : allowedCharacters (allowed), maxLength (maximum), countShiftJisBytes (shiftJisBytes)
{
}

juce::String CharacterRestrictionFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    return filter (editor.getText(), editor.getHighlightedRegion(), newInput);
}

juce::String CharacterRestrictionFilter::filter (const juce::String& currentText, juce::Range<int> selection,
                                                 const juce::String& newInput) const
{
    auto text = allowedCharacters.isEmpty() ? newInput : newInput.retainCharacters (allowedCharacters);

    if (maxLength < 1)
        return text;

    const auto length = currentText.length();
    // Clipping the selection to the text keeps the subtraction below from going negative.
    const auto selected = selection.getIntersectionWith ({ 0, length });

    if (countShiftJisBytes)
    {
        // What the editor would hold: its text without the replaced part, plus the input.
        const auto kept = currentText.substring (0, selected.getStart()) + currentText.substring (selected.getEnd());
        const auto shiftJis = convertShiftJis ((kept + text).toStdString(), false);
        return shiftJis.size() > static_cast<size_t> (maxLength) ? juce::String() : text;
    }

    // With a limit of 10 and 8 characters of which 3 are selected, 5 stay and 5 more fit. A text
    // already over the limit leaves room for none.
    const auto room = juce::jmax (0, maxLength - (length - selected.getLength()));
    return text.substring (0, room);
}
