/*
 * Filters an editor's new text through a static helper that can also be called without any editor.
 */
#include "library/BlockCharsEditorFilter.h"

juce::String BlockCharsEditorFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return removeBlockedCharacters (newInput);
}

juce::String BlockCharsEditorFilter::removeBlockedCharacters (const juce::String& text)
{
    return text.removeCharacters (blockedCharacters);
}
