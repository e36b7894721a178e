#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text-editor input filter for names and comments: keeps only the allowed characters of the new
// input, and holds the text to a maximum length, counted in characters (the input is cut) or in
// bytes of the text's Shift-JIS form (input that would exceed it is refused whole). Text that the
// input replaces (the selection) is not counted.
class CharacterRestrictionFilter : public juce::TextEditor::InputFilter
{
public:
    // An empty `allowedCharacters` allows every character; a `maxLength` below 1 sets no limit.
    CharacterRestrictionFilter (const juce::String& allowedCharacters, int maxLength, bool countShiftJisBytes);

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    // The same rules on plain values: the editor's whole text and the selected part of it that the
    // input replaces.
    juce::String filter (const juce::String& currentText, juce::Range<int> selection, const juce::String& newInput) const;

private:
    const juce::String allowedCharacters;
    const int maxLength;
    const bool countShiftJisBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharacterRestrictionFilter)
};
